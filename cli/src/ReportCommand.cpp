/*
 * Runs one report over a store and writes it as CSV or PDF. isReportCommand finds the command
 * word, and runReportCommand leads through parse, which collects raw text, to run, which looks up
 * the report's definition and has optionsOf check the options against it. Only then is the store
 * opened, read-only; once the result is computed the store is closed, and the output is written
 * from the result. Failures are thrown, and runReportCommand turns them into a message and the
 * exit code.
 */
#include "cli/ReportCommand.h"

#include <charconv>
#include <filesystem>
#include <exception>
#include <limits>
#include <optional>

#include "Arguments.h"
#include "cli/Converter.h"
#include "reports/PdfModule.h"
#include "reports/Reports.h"
#include "sheets/SheetFormats.h"
#include "store/BuildTraits.h"
#include "store/Errors.h"
#include "store/Schema.h"
#include "store/Store.h"

namespace cli {

// Shown for --help. The text repeats by hand what optionsOf and the ReportDef flags enforce, so a
// new option or limit has to be added in both places.
const char* const kReportHelp =
    R"(Usage:
  desksunduk-convert report [--store FILE | --data-dir DIR] KIND [options]
                            [--format csv|pdf] [--output FILE]

Sums the store's rows into one of seven reports. Every sum is in the row's own currency and the
rows are grouped by it; a name whose row does not exist is empty; an empty column counts as 0.

Reports (KIND) and their CSV columns:
  revenue    period,currency_id,currency,lines,qty,cost,profit
             revenue lines by period (YYYY-MM, or YYYY-MM-DD with --by day) and currency
  products   product_id,product,currency_id,currency,lines,qty,cost,profit
             revenue lines by product and currency, largest cost first
  stock      store_id,store,currency_id,currency,products,qty,value
             stock rows by store and the product's currency; value = sum of QTY x PRICE1;
             a stock row whose product does not exist counts under currency -1, value 0
  customers  customer_id,customer,currency_id,currency,requests,open,realcost,cost,profit
             requests by customer and currency; open = requests not closed
  reorder    store_id,store,product_id,product,stock,sold,per_day,cover_days,to_order
             per store and product sold in the last D days (counted back from the newest
             revenue line): stock = StoresState QTY, sold = ReqPos QTY, per_day = sold / D,
             cover_days = stock / per_day (empty when nothing sold), to_order = the whole
             units that make the stock last C days (never negative); shortest cover first
  pricelist  category_id,category,product_id,product,price,currency_id,currency
             products by category name and name, with PRICE1 and its currency; products
             whose PRICE1 is 0 or empty are left out and counted in the printed report
  movement   date,kind,store_id,store,product_id,product,qty_before,qty_after,change,sold,
             unexplained
             the stock history: per import (kind импорт) or restore (kind восстановление)
             and per store and product whose quantity it changed, the quantity before and
             after it (a new stock row counts from 0, one that went away as going to 0),
             change = after - before,
             sold = the ReqPos QTY of that store and product dated after the previous import
             and up to this one, unexplained = change + sold: goods received when positive,
             a loss when negative; sold and unexplained are empty for the first import the
             store remembers. date is the import's, YYYY-MM-DD HH:MM:SS local time

Options:
  --by day|month   revenue: the period (default month)
  --top N          products: only the first N rows
  --store-id N     revenue, products, stock, reorder, movement: only the rows of store N;
                   pricelist: the store named in the title
  --product-id N   movement: only product N
  --from DATE      revenue, products, customers: from this day on (the line's or request's DATE);
                   movement: the imports from this day on
  --to DATE        ... up to and including this day; DATE is YYYY-MM-DD or DD.MM.YYYY
  --days D         reorder: the days of sales counted (default 30, 1 to 3650)
  --cover C        reorder: the days the stock should last (default 14, 1 to 3650)
  --category-id N  pricelist: only the products of category N
  --in-currency ID every report with money: a total in currency ID too, amount x RATE(row's
                   currency) / RATE(ID), RATE being what one unit is worth in the base
                   currency; the CSV adds the columns rate and <amount>_converted, the PDF the
                   total, the rates used and the rows left out: a row whose currency does
                   not exist or has rate 0 is never converted nor counted.
                   pricelist: the prices converted, to the cent
  --format csv     CSV as dump writes it (default), to standard output or to --output
  --format pdf     a printable A4 report with title, options, chart, table and totals;
                   needs --output
  --output FILE    write there instead of standard output; FILE is replaced only when whole,
                   a symbolic link is followed and kept, and a folder, a pipe or device, a
                   file the user may not write or a file of the store (its journal too) is
                   refused and kept

The store is only read. An empty report is the header row alone (exit 0); a bad option or date
is a usage error (exit 2).
)";

namespace {

struct ReportInvocation {
    std::optional<std::string> storeFile, dataDir, output, by, top, storeId, from, to, format, days, cover, categoryId,
        inCurrency, productId;
    std::vector<std::string> operands;  // "report" and KIND
    bool help = false;
};

// Sorts the arguments into options and operands without judging values: --top abc gets through
// here and is refused in optionsOf. Options may stand before, between or after the operands.
ReportInvocation parse(const std::vector<std::string>& args) {
    ReportInvocation inv;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Accepts --store FILE and --store=FILE. Asking for the exact name, or the name with '=',
        // keeps --store from also catching --store-id=3.
        auto is = [&](const std::string& name) { return a == name || a.rfind(name + "=", 0) == 0; };
        auto take = [&](const std::string& name, std::optional<std::string>& into) {
            if (into) throw UsageError{name + " given twice"};
            std::string v;
            // is(name) has matched already, so a longer argument carries its value after '=', and
            // --from= yields an empty one, refused below. In the other form ++i uses up the next
            // argument, dash or not, so --store-id -1 reads as -1.
            if (a.size() > name.size()) v = a.substr(name.size() + 1);
            else if (i + 1 < args.size()) v = args[++i];
            if (v.empty()) throw UsageError{name + " needs a value"};
            into = v;
        };
        // After -- even --top is an operand. A lone dash or an empty argument is one too, and
        // counts against the two that run expects.
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            inv.operands.push_back(a);
            continue;
        }
        if (a == "--") optionsEnd = true;
        else if (a == "--help" || a == "-h") inv.help = true;
        else if (is("--store")) take("--store", inv.storeFile);
        else if (is("--data-dir")) take("--data-dir", inv.dataDir);
        else if (is("--output")) take("--output", inv.output);
        else if (is("--format")) take("--format", inv.format);
        else if (is("--by")) take("--by", inv.by);
        else if (is("--top")) take("--top", inv.top);
        else if (is("--store-id")) take("--store-id", inv.storeId);
        else if (is("--from")) take("--from", inv.from);
        else if (is("--to")) take("--to", inv.to);
        else if (is("--days")) take("--days", inv.days);
        else if (is("--cover")) take("--cover", inv.cover);
        else if (is("--category-id")) take("--category-id", inv.categoryId);
        else if (is("--product-id")) take("--product-id", inv.productId);
        else if (is("--in-currency")) take("--in-currency", inv.inCurrency);
        else throw UsageError{"unknown option " + a};
    }
    return inv;
}

// Reads a whole number from least to most, both included. The result is cast to 32 bits, so
// callers must keep both bounds within that range; those here pass 1 or the smallest 32-bit value
// as least.
std::int32_t parseInt(const std::string& option, const std::string& text, std::int64_t least,
                      std::int64_t most = std::numeric_limits<std::int32_t>::max()) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars skips no blanks and takes no plus sign, and the end test refuses leftovers, so
    // 5x, +5 and 5.0 all fail. 3000000000 parses in 64 bits and fails on most. The message follows
    // the bounds: an upper limit below the 32-bit maximum names the range, otherwise a least above
    // 0 asks for a positive number, as for --top 0.
    if (ec != std::errc() || end != text.data() + text.size() || v < least || v > most)
        throw UsageError{option + " needs " +
                         (most < std::numeric_limits<std::int32_t>::max()
                              ? "a whole number from " + std::to_string(least) + " to " + std::to_string(most)
                              : least > 0 ? std::string("a positive whole number") : std::string("a whole number")) +
                         ", not '" + text + "'"};
    return static_cast<std::int32_t>(v);
}

std::int32_t parseDay(const std::string& option, const std::string& text) {
    std::optional<std::int32_t> day = reports::parseReportDay(text);
    if (!day) throw UsageError{option + " needs a date YYYY-MM-DD or DD.MM.YYYY, not '" + text + "'"};
    return *day;
}

// Fills ReportOptions from the options given, after checking by the flags of def that the chosen
// report uses them. Options not given keep the defaults of ReportOptions. One that does not belong
// to the report is refused rather than ignored, so an unfiltered report cannot pass for a filtered
// one.
reports::ReportOptions optionsOf(const ReportInvocation& inv, const reports::ReportDef& def) {
    // Always throws, so the lines after each call run only when the report has the feature. The
    // kinds are named by hand and have to match the flags in the report definitions.
    auto refuse = [&](const char* option, const char* kinds) {
        throw UsageError{std::string(option) + " applies to " + kinds + " only, not to " + def.name};
    };
    reports::ReportOptions o;
    o.kind = def.kind;
    if (inv.by) {
        // The fit with the report is tested before the value: stock with --by week is told that
        // --by does not apply, not that week is wrong.
        if (!def.hasGrouping) refuse("--by", "revenue");
        if (*inv.by != "day" && *inv.by != "month") throw UsageError{"--by needs day or month, not '" + *inv.by + "'"};
        o.byDay = *inv.by == "day";
    }
    if (inv.top) {
        if (!def.hasTop) refuse("--top", "products");
        o.top = parseInt("--top", *inv.top, 1);
    }
    if (inv.storeId) {
        if (!def.hasStore) refuse("--store-id", "revenue, products, stock, reorder, pricelist and movement");
        // The smallest 32-bit value as least lets negative IDs through, in contrast to --top,
        // which starts at 1.
        o.storeId = parseInt("--store-id", *inv.storeId, std::numeric_limits<std::int32_t>::min());
    }
    if (inv.from || inv.to) {
        if (!def.hasDates) refuse(inv.from ? "--from" : "--to", "revenue, products, customers and movement");
        if (inv.from) o.fromDay = parseDay("--from", *inv.from);
        if (inv.to) o.toDay = parseDay("--to", *inv.to);
    }
    if (inv.days || inv.cover) {
        if (!def.hasReorder) refuse(inv.days ? "--days" : "--cover", "reorder");
        if (inv.days) o.days = parseInt("--days", *inv.days, 1, reports::kMaxReorderDays);
        if (inv.cover) o.cover = parseInt("--cover", *inv.cover, 1, reports::kMaxReorderDays);
    }
    if (inv.categoryId) {
        if (!def.hasCategory) refuse("--category-id", "pricelist");
        o.categoryId = parseInt("--category-id", *inv.categoryId, std::numeric_limits<std::int32_t>::min());
    }
    if (inv.productId) {
        if (!def.hasProduct) refuse("--product-id", "movement");
        o.productId = parseInt("--product-id", *inv.productId, std::numeric_limits<std::int32_t>::min());
    }
    if (inv.inCurrency) {
        if (!def.hasInCurrency()) refuse("--in-currency", "the reports with money (all but reorder)");
        o.inCurrency = parseInt("--in-currency", *inv.inCurrency, std::numeric_limits<std::int32_t>::min());
    }
    return o;
}

// Reports only read: a missing store is refused, a read-only one will do, nothing is written.
std::unique_ptr<store::Store> openStore(const ReportInvocation& inv) {
    // The kind of store follows from the option: --data-dir takes the Sunduk traits with that
    // folder, anything else the KD traits with the --store file or the default name. The store is
    // returned open, and run closes it.
    const store::BuildTraits& traits = inv.dataDir ? store::BuildTraits::Sunduk() : store::BuildTraits::KD();
    const std::string location = inv.dataDir ? *inv.dataDir : inv.storeFile.value_or(store::EmbeddedStore::kDefaultFile);
    std::unique_ptr<store::Store> s = store::makeStore(traits, location, store::OpenMode::ReadOnly);
    s->Open();
    return s;
}

int run(const ReportInvocation& inv, std::ostream& out, std::ostream& err) {
    if (inv.operands.size() != 2)
        throw UsageError{"report takes one KIND: revenue, products, stock, customers, reorder, pricelist or movement"};
    const reports::ReportDef* def = reports::findReport(inv.operands[1]);
    if (!def)
        throw UsageError{"unknown report " + inv.operands[1] + " (revenue, products, stock, customers, reorder, pricelist or movement)"};
    if (inv.storeFile && inv.dataDir) throw UsageError{"give either --store or --data-dir, not both"};
    const std::string format = inv.format.value_or("csv");
    if (format != "csv" && format != "pdf") throw UsageError{"--format needs csv or pdf, not '" + format + "'"};
    // A PDF is not sent to the output stream, only to a named file.
    if (format == "pdf" && !inv.output) throw UsageError{"--format pdf needs --output FILE"};
    // The options are checked in full before openStore, so a wrong option is reported even when
    // the store does not exist.
    const reports::ReportOptions options = optionsOf(inv, *def);

    std::unique_ptr<store::Store> s = openStore(inv);
    if (!s->openingNote().empty()) err << kProgram << ": " << s->openingNote() << '\n';
    // Asked before the report is computed and while the store is still open: an --output that
    // names a file of the store stops the command before anything is written.
    if (inv.output) sheets::refuseFileOfStore(*s, *inv.output);
    const reports::ReportResult result = RunReport(*s, options);
    if (format == "pdf") {
        const std::vector<std::string> lines = reports::OptionLines(result, result.storeName);
        // result and lines hold all that the PDF needs, so the store is released before the file
        // is written.
        s->Close(false);
        const reports::PrintedReport printed = reports::MakePrintedReport(result, lines);
        // The PDF module writes by name; the file itself is written as the dump writes its files.
        sheets::WriteWholeFileFromTemporary(*inv.output, ".pdf", [&](const std::filesystem::path& temporary) {
            reports::WriteReportPdfFile(printed, temporary.string());
        });
        return kExitOk;
    }
    s->Close(false);
    if (inv.output) {
        sheets::WriteWholeFile(*inv.output, [&](std::ostream& file) { reports::WriteReportCsv(result, file); });
    } else {
        reports::WriteReportCsv(result, out);
        // A full disk behind a redirected output may show only at the flush; the throw then gives
        // kExitError instead of a cut-off CSV with kExitOk.
        out.flush();
        if (!out) throw std::runtime_error("cannot write to standard output");
    }
    return kExitOk;
}

}  // namespace

// Looks for the first operand only. With --store report stock the word report is the value of
// --store, so the first operand is stock and the answer is false. Other options are stepped over
// as single arguments: --top 5 report stops at 5 and is false too, while --top=5 report is true.
bool isReportCommand(const std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--store" || a == "--data-dir") ++i;  // its value
        else if (a == "--") return i + 1 < args.size() && args[i + 1] == "report";
        else if (a.empty() || a[0] != '-') return a == "report";
    }
    return false;
}

int runReportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        ReportInvocation inv = parse(args);
        // Help needs no KIND and no store, as those are demanded in run. The arguments are still
        // parsed first, so --help with an unknown option ends as a usage error.
        if (inv.help) {
            out << kReportHelp;
            return kExitOk;
        }
        return run(inv, out, err);
    } catch (const UsageError& e) {
        err << kProgram << ": " << e.message << "\nTry '" << kProgram << " report --help'.\n";
        return kExitError;
    } catch (const std::exception& e) {
        err << kProgram << ": " << e.what() << '\n';
        return kExitError;
    }
}

}  // namespace cli
