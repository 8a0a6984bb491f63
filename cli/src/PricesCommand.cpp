/*
 * Changes product prices in bulk from a command line, or lists the changes in a dry run.
 * isPricesCommand looks only for the command word; runPricesCommand goes through parse, which
 * keeps values as raw text, to run, which has changeOf check them before the store is opened. run
 * makes a complete plan first, then prints or applies it, and closes the data module at the end.
 * Failures travel as exceptions to runPricesCommand, which turns them into a message and an exit
 * code; a failed compaction is reported by run itself.
 */
#include "cli/PricesCommand.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>

#include "Arguments.h"
#include "cli/Converter.h"
#include "prices/Prices.h"
#include "sheets/TableDump.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Errors.h"
#include "store/Store.h"

namespace cli {

const char* const kPricesHelp =
    R"(Usage:
  desksunduk-convert prices [--store FILE | --data-dir DIR] HOW [--category-id N]
                            [--price 1|2|both] [--round 0.01|0.1|1|10|90|99]
                            [--currency-id ID] [--dry-run]

Changes the prices of the products, all of them or those of one category, in one go, as
"Изменить цены..." of the window does: the store is copied first ("... prices", see
desksunduk-convert backups), so that "desksunduk-convert restore NAME" undoes it, and
every row is written in one transaction.

HOW, exactly one of:
  --percent P      price x (1 + P / 100); P may be negative, down to -100
  --add X          price + X
  --set X          every price becomes X
  --multiply K     price x K
  --markup M       PRICE1 = PRICE2 x (1 + M / 100) (the price from the cost)

Options:
  --category-id N  only the products of category N (CATEGORY1_ID)
  --price 1|2|both the price changed: PRICE1 (the default), PRICE2 (the cost) or both
  --round R        0.01 (the default), 0.1, 1 or 10: halves away from zero; 90 or 99: the
                   nearest price ending in .90 or .99 (at least 0.90 or 0.99; 0 stays 0).
                   Prices are rounded in decimal, then stored as the nearest value the
                   handheld's single holds, so that 19.99 exports as 19.99.
  --currency-id ID converts the rows into currency ID first, by the rates of the Currencies
                   table: price x RATE(row's currency) / RATE(ID); both prices of a row go to
                   ID, and CURRENCY2_ID with them when it was CURRENCY1_ID. Rows whose
                   currency does not exist or has rate 0 are left as they are and counted.
  --dry-run        prints what would change and changes nothing

Output: with --dry-run a CSV line per product that changes
(id,product,price1,new_price1,price2,new_price2,currency,new_currency), then always
"N of M products changed" (M: the products asked for), and what was left as it is.
A price that would turn negative or not fit the handheld's single, and a currency to
convert into that does not exist or has no rate, stop the command with nothing changed
(exit 2). The store must exist.
)";

namespace {

struct PricesInvocation {
    std::optional<std::string> storeFile, dataDir, categoryId, price, round, currencyId;
    // A list instead of a single value, so that changeOf can tell none from several: --add 1 --add
    // 2 leaves two entries and is refused just like --add 1 --set 5.
    std::vector<std::pair<prices::Method, std::string>> how;
    std::vector<std::string> operands;  // "prices"
    bool help = false, dryRun = false;
};

PricesInvocation parse(const std::vector<std::string>& args) {
    PricesInvocation inv;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Matches both --round and --round=0.1. The '=' is part of the prefix test, so --price
        // does not catch a longer name such as --prices.
        auto is = [&](const std::string& name) { return a == name || a.rfind(name + "=", 0) == 0; };
        auto value = [&](const std::string& name) {
            std::string v;
            // Called only after is(name) matched, so a longer argument has '=' right after the
            // name. Otherwise the next argument is the value, and ++i keeps the loop from reading
            // it again. It is taken even when it begins with a dash, which lets --percent -10
            // work.
            if (a.size() > name.size()) v = a.substr(name.size() + 1);
            else if (i + 1 < args.size()) v = args[++i];
            if (v.empty()) throw UsageError{name + " needs a value"};
            return v;
        };
        auto take = [&](const std::string& name, std::optional<std::string>& into) {
            if (into) throw UsageError{name + " given twice"};
            into = value(name);
        };
        // A lone dash and an empty argument count as operands, and so does everything after --.
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            inv.operands.push_back(a);
            continue;
        }
        const std::pair<const char*, prices::Method> methods[] = {{"--percent", prices::Method::Percent},
                                                                  {"--add", prices::Method::Add},
                                                                  {"--set", prices::Method::Set},
                                                                  {"--multiply", prices::Method::Multiply},
                                                                  {"--markup", prices::Method::Markup}};
        auto method = std::find_if(std::begin(methods), std::end(methods), [&](const auto& m) { return is(m.first); });
        if (a == "--") optionsEnd = true;
        else if (a == "--help" || a == "-h") inv.help = true;
        else if (a == "--dry-run") inv.dryRun = true;
        else if (method != std::end(methods)) inv.how.emplace_back(method->second, value(method->first));
        else if (is("--store")) take("--store", inv.storeFile);
        else if (is("--data-dir")) take("--data-dir", inv.dataDir);
        else if (is("--category-id")) take("--category-id", inv.categoryId);
        else if (is("--price")) take("--price", inv.price);
        else if (is("--round")) take("--round", inv.round);
        else if (is("--currency-id")) take("--currency-id", inv.currencyId);
        else throw UsageError{"unknown option " + a};
    }
    return inv;
}

// A number as people write it here: 7.5 or 7,5.
double parseNumber(const std::string& option, std::string text) {
    // from_chars reads only a dot, whatever the locale. A text with both signs, such as 1,234.5,
    // turns into 1.234.5, stops at the second dot and is refused below.
    std::replace(text.begin(), text.end(), ',', '.');
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up, so 7.5% fails. from_chars also accepts inf and nan, which
    // isfinite shuts out before they reach a price.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        throw UsageError{option + " needs a number, not '" + text + "'"};
    return v;
}

std::int32_t parseId(const std::string& option, const std::string& text) {
    // Read in 64 bits and then compared with the 32-bit limits, so 3000000000 is refused instead
    // of being cut by the cast. Negative IDs pass.
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        throw UsageError{option + " needs a whole number, not '" + text + "'"};
    return static_cast<std::int32_t>(v);
}

// Turns the raw text into a PriceChange and throws UsageError at the first thing that does not
// fit. Fields whose option was not given keep the defaults of PriceChange.
prices::PriceChange changeOf(const PricesInvocation& inv) {
    if (inv.operands.size() != 1) throw UsageError{"prices takes no operands"};
    if (inv.storeFile && inv.dataDir) throw UsageError{"give either --store or --data-dir, not both"};
    if (inv.how.size() != 1) throw UsageError{"prices needs one of --percent, --add, --set, --multiply, --markup"};
    prices::PriceChange c;
    c.method = inv.how[0].first;
    // Indexed by the number of the Method, so the order here has to follow the enumerators of
    // prices::Method; otherwise messages would name the wrong option.
    const char* names[] = {"--percent", "--add", "--set", "--multiply", "--markup"};
    const std::string option = names[static_cast<int>(c.method)];
    c.amount = parseNumber(option, inv.how[0].second);
    // At -100 the factor 1 + P / 100 is 0; anything lower would make it negative. --add has no
    // bound here, as whether it gives a negative price depends on the row.
    if (c.method == prices::Method::Percent && c.amount < -100) throw UsageError{"--percent goes down to -100"};
    if ((c.method == prices::Method::Set || c.method == prices::Method::Multiply) && c.amount < 0)
        throw UsageError{option + " needs a number of 0 or more"};
    if (inv.price) {
        if (*inv.price == "1") c.which = prices::Which::Price;
        else if (*inv.price == "2") c.which = prices::Which::Cost;
        else if (*inv.price == "both") c.which = prices::Which::Both;
        else throw UsageError{"--price needs 1, 2 or both, not '" + *inv.price + "'"};
        if (c.method == prices::Method::Markup && c.which != prices::Which::Price)
            throw UsageError{"--markup sets PRICE1 only"};
    }
    if (inv.round) {
        const std::optional<prices::Rounding> r = prices::roundingNamed(*inv.round);
        if (!r) throw UsageError{"--round needs 0.01, 0.1, 1, 10, 90 or 99, not '" + *inv.round + "'"};
        c.rounding = *r;
    }
    if (inv.currencyId) c.currencyId = parseId("--currency-id", *inv.currencyId);
    return c;
}

std::string csvText(const std::string& s) {
    std::string quoted;
    sheets::appendCsvText(quoted, s, ",\"\r\n");
    return quoted;
}

// Narrowed to a single, the value gets the shortest digits that read back to the same float: a
// stored 19.99 prints as 19.99, whereas the same float widened to double would print as
// 19.989999771118164.
std::string number(double v) {
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v)).ptr;
    return std::string(buf, end);
}

int run(const PricesInvocation& inv, std::ostream& out, std::ostream& err) {
    const prices::PriceChange change = changeOf(inv);
    std::optional<std::int32_t> category;
    if (inv.categoryId) category = parseId("--category-id", *inv.categoryId);
    // --data-dir selects the Sunduk traits and names the folder; without it the KD traits go with
    // the --store file or the default one.
    const store::BuildTraits& traits = inv.dataDir ? store::BuildTraits::Sunduk() : store::BuildTraits::KD();
    const std::string location = inv.dataDir ? *inv.dataDir : inv.storeFile.value_or(store::EmbeddedStore::kDefaultFile);
    // A dry run only reads: opened for writing, closing the store would give its free pages back.
    store::TDM dm(traits, store::makeStore(traits, location, inv.dryRun ? store::OpenMode::ReadOnly
                                                                        : store::OpenMode::MustExist));
    if (inv.dryRun) dm.OpenForReading();
    else dm.DMCreate();
    if (!dm.store().openingNote().empty()) err << kProgram << ": " << dm.store().openingNote() << '\n';
    // The PriceChange holds no category, so this filter is what narrows the products; it has to be
    // set before the plan is made.
    if (category) dm.Products.SetFilter("CATEGORY1_ID = " + std::to_string(*category));
    // If planning throws, ApplyPriceChange is not reached and no price is written.
    const prices::PricePlan plan = prices::PlanPriceChange(dm, change);
    if (inv.dryRun) {
        out << "id,product,price1,new_price1,price2,new_price2,currency,new_currency\n";
        for (const prices::PriceLine& l : plan.lines)
            out << l.id << ',' << csvText(l.name) << ',' << number(l.oldPrice) << ',' << number(l.newPrice) << ','
                << number(l.oldCost) << ',' << number(l.newCost) << ',' << csvText(l.oldCurrency) << ','
                << csvText(l.newCurrency) << '\n';
    } else {
        prices::ApplyPriceChange(dm, plan);
    }
    out << plan.changed() << " of " << plan.rows << " products " << (inv.dryRun ? "would change" : "changed") << '\n';
    if (plan.notConverted > 0)
        out << plan.notConverted << " left as they are: their currency does not exist or has no rate\n";
    if (plan.notNumbers > 0) out << plan.notNumbers << " left as they are: a price that is no number\n";
    out.flush();
    // Closing may fail to shrink the file after the prices are already written, so a
    // CompactionError is only a warning and the exit code stays kExitOk. Any other exception goes
    // on to runPricesCommand.
    try {
        dm.DMDestroy();
    } catch (const store::CompactionError& e) {
        err << kProgram << ": файл базы данных не удалось сжать: " << e.what() << '\n';
    }
    return kExitOk;
}

}  // namespace

// Finds the first operand without a full parse. The values of --store and --data-dir are skipped,
// so a store file named prices is not taken for the command. Values of other options are not: in
// --percent 10 prices the first operand is 10 and the answer is false.
bool isPricesCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--store" || a == "--data-dir") ++i;  // its value
        else if (a == "--") return i + 1 < args.size() && args[i + 1] == "prices";
        else if (a.empty() || a[0] != '-') return a == "prices";
    }
    return false;
}

int runPricesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        PricesInvocation inv = parse(args);
        // Tested after parse but before run: --help works without a HOW, while an unknown option
        // is still an error.
        if (inv.help) {
            out << kPricesHelp;
            return kExitOk;
        }
        return run(inv, out, err);
    } catch (const UsageError& e) {
        err << kProgram << ": " << e.message << "\nTry '" << kProgram << " prices --help'.\n";
        return kExitError;
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitError;
    }
}

}  // namespace cli
