/*
 * Turns stored field values into CSV text, appending to a line that the caller owns.
 * appendCsvField chooses the form from the column's type together with the kind of value held,
 * then passes it to the number, date-time or text helpers. DumpTable builds no lines here: it
 * hands the table and its stored fields to WriteTable in the CSV format.
 */
#include "sheets/TableDump.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "sheets/SheetFormats.h"
#include "store/DateTime.h"
#include "store/ValueCheck.h"

namespace sheets {

namespace {

void appendNumber(std::string& line, double v) {
    if (std::isnan(v)) {  // whatever its sign and payload; -0 is written "-0"
        line += "nan";
        return;
    }
    char buf[32];
    // Without a precision, to_chars gives the shortest digits that read back to the same double,
    // whatever the locale: 0.1 stays "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, end);
}

void appendNumber(std::string& line, std::int64_t v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, end);
}

void appendText(std::string& line, const std::string& text) { appendCsvText(line, text, ",\"\r\n"); }

void appendDateTime(std::string& line, double v) {
    store::CalendarDate d = store::DecodeDate(v);
    store::ClockTime t = store::DecodeTime(v);
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour,
                          t.minute, t.second);
    line.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

void appendCsvText(std::string& line, std::string_view text, const char* special) {
    // Text with none of the special characters goes out bare. Otherwise it is wrapped in quotes
    // and its own quotes are doubled: a"b becomes "a""b".
    if (text.find_first_of(special) == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void appendCsvField(std::string& line, store::FieldType type, const store::Value& value) {
    // A value its column cannot hold (a store edited by other means) is written as it is, not as
    // a date or a truth value it is not.
    if (store::misfitOf(type, value)) type = store::FieldType::Float;
    // A misfit integer still keeps its integer form. A value of no kind tested here appends
    // nothing, which leaves the field empty.
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (type == store::FieldType::Boolean) line += *i != 0 ? '1' : '0';
        else if (type == store::FieldType::DateTime) appendDateTime(line, static_cast<double>(*i));
        else appendNumber(line, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        if (type == store::FieldType::Boolean) line += *d != 0 ? '1' : '0';
        else if (type == store::FieldType::DateTime && !std::isnan(*d)) appendDateTime(line, *d);
        else appendNumber(line, *d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        appendText(line, *s);
    }
}

void DumpTable(store::Table& table, std::ostream& out) {
    WriteTable(table, storedFields(table), SheetFormat::Csv, out);
}

}  // namespace sheets
