/*
 * Turns a filter text such as "Qty>=5 AND NOT Done" into a list of conditions, and that list into
 * an SQL condition with bound parameters. parse checks each column name and value against the
 * table definition and throws a StoreError quoting the whole filter at the first part it cannot
 * accept. sql then writes the kept conditions in order, so the typed values reach the statement
 * only as parameters and not as SQL text.
 */
#include "store/FilterExpr.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "store/Database.h"
#include "store/DateTime.h"
#include "store/Errors.h"

namespace store {

namespace {

[[noreturn]] void refuse(std::string_view text, const std::string& why) {
    throw StoreError("Фильтр «" + std::string(text) + "» не принят: " + why);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// The whole text must be a number within 32 bits, though the result is 64 bits wide; "12x" and
// "3000000000" both give false.
bool parseInteger(std::string_view s, std::int64_t& out) {
    if (s.empty()) return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [p, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && p == last && out >= std::numeric_limits<std::int32_t>::min() &&
           out <= std::numeric_limits<std::int32_t>::max();
}

// "d.m.yyyy": three decimal numbers separated by full stops.
bool parseDate(std::string_view s, double& out) {
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        std::size_t end = i < 2 ? s.find('.') : s.size();
        if (end == std::string_view::npos) return false;
        std::string_view num = s.substr(0, end);
        // Four digits at most also keep the number within what stoi can return without throwing.
        if (num.empty() || num.size() > 4) return false;
        for (char c : num)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        parts[i] = std::stoi(std::string(num));
        s.remove_prefix(i < 2 ? end + 1 : end);
    }
    if (!IsValidDate(parts[2], parts[1], parts[0])) return false;
    out = EncodeDate(parts[2], parts[1], parts[0]);
    return true;
}

const ColumnDef* findColumn(const TableDef& table, std::string_view name) {
    for (const ColumnDef& c : table.columns)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace

// A blank filter gives an expression without conditions. With dayCounts, DateTime columns are
// compared with a whole number of days instead of a calendar date.
FilterExpr FilterExpr::parse(std::string_view text, const TableDef& table, bool dayCounts) {
    FilterExpr expr;
    if (trim(text).empty()) return expr;

    std::string_view rest = text;
    while (true) {
        std::size_t cut = rest.find(" AND ");
        std::string_view part = trim(rest.substr(0, cut));
        if (part.empty()) refuse(text, "пустое условие");

        bool negated = false;
        std::string_view boolName = part;
        if (boolName.substr(0, 4) == "NOT ") {
            negated = true;
            boolName = trim(boolName.substr(4));
        }
        // The whole part is tried as a Boolean column first, since such a condition has no
        // comparison sign. Anything else, NOT included, goes on to be read as a comparison.
        if (const ColumnDef* b = findColumn(table, boolName); b && b->type == FieldType::Boolean) {
            expr.parts.push_back({b->name, negated ? Op::IsFalse : Op::IsTrue, {}});
        } else {
            std::size_t opAt = part.find_first_of("=<>");
            if (opAt == std::string_view::npos) refuse(text, "в условии «" + std::string(part) + "» нет знака сравнения");
            std::string_view name = trim(part.substr(0, opAt));
            Op op;
            std::size_t opLen = 1;
            // Two-character signs are tried before "=". A lone "<" or ">", and "<>", match none of
            // the branches and are refused.
            if (part.substr(opAt, 2) == ">=") op = Op::Ge, opLen = 2;
            else if (part.substr(opAt, 2) == "<=") op = Op::Le, opLen = 2;
            else if (part[opAt] == '=') op = Op::Eq;
            else refuse(text, "неизвестный знак сравнения в условии «" + std::string(part) + "»");
            std::string_view valueText = trim(part.substr(opAt + opLen));

            const ColumnDef* c = findColumn(table, name);
            if (!c) refuse(text, "нет поля «" + std::string(name) + "»");
            Part p{c->name, op, {}};
            if (c->type == FieldType::Integer) {
                std::int64_t v;
                if (!parseInteger(valueText, v)) refuse(text, "«" + std::string(valueText) + "» не является целым числом");
                p.value = v;
            } else if (c->type == FieldType::DateTime) {
                if (dayCounts) {
                    std::int64_t v;
                    if (!parseInteger(valueText, v))
                        refuse(text, "«" + std::string(valueText) + "» не является числом дней");
                    p.value = static_cast<double>(v);
                } else {
                    double d;
                    if (!parseDate(valueText, d)) refuse(text, "«" + std::string(valueText) + "» не является существующей датой ДД.ММ.ГГГГ");
                    p.value = d;
                }
            } else {
                refuse(text, "поле «" + std::string(name) + "» не сравнивается");
            }
            expr.parts.push_back(std::move(p));
        }
        if (cut == std::string_view::npos) break;
        // Skips the 5 characters of " AND ". If nothing follows, the next round finds an empty
        // part and refuses the filter.
        rest = rest.substr(cut + 5);
    }
    return expr;
}

// Appends to params and does not clear it, so values the caller put there earlier stay in front.
// Without conditions the result is "1", true for every row, so it can stand in a WHERE clause as
// it is.
std::string FilterExpr::sql(const std::string& alias, std::vector<Value>& params) const {
    if (parts.empty()) return "1";
    std::string out;
    std::string prefix = alias.empty() ? std::string() : alias + ".";
    for (const Part& p : parts) {
        if (!out.empty()) out += " AND ";
        // An empty column reads as 0, so it compares as 0 too.
        out += "coalesce(" + prefix + quotedName(p.column) + ", 0)";
        switch (p.op) {
        case Op::Eq: out += " = ?"; break;
        case Op::Ge: out += " >= ?"; break;
        case Op::Le: out += " <= ?"; break;
        case Op::IsTrue: out += " <> 0"; break;
        case Op::IsFalse: out += " = 0"; break;
        }
        // Only comparisons wrote a "?" above, so only they add a value; the two must stay in step
        // or later values would bind to the wrong placeholders.
        if (p.op == Op::Eq || p.op == Op::Ge || p.op == Op::Le) params.push_back(p.value);
    }
    return out;
}

}  // namespace store
