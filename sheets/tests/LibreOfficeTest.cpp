// Our spreadsheet files through LibreOffice Calc itself (headless, its own profile per test): what
// it reads from them and what it saves comes back as the rows we hold, in every table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "sheets/SheetFormats.h"
#include "sheets/SheetLoad.h"
#include "sheets/TableDump.h"
#include "testing/TestSupport.h"

namespace {

using namespace testing_support;
using sheets::SheetFormat;
using store::BuildTraits;
using store::FieldType;
using store::TableId;
using store::Value;
using I = std::int64_t;

// The CSV filter: separators, text delimiter, UTF-8; the rest as given.
const char* const kCsvFilter = "Text - txt - csv (StarCalc)";
// What a double click on a CSV file shows: Tab, comma and semicolon ticked, Russian language.
const char* const kDefaultImport = "44/59/9,34,76,1,,1049,false,false,,,false,,false";

bool haveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

class LibreOffice : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        if (!haveSoffice()) GTEST_SKIP() << "LibreOffice Calc (soffice) is not installed";
        fs::create_directories(dir.path() / "store");
        dm = openStore(*GetParam(), dir.path() / "store");
        fillSample(*dm);
        // Date-times at seconds whose 16 digits fall below them, and values at the edges of what a
        // cell keeps: singles, a real beyond a single's digits, texts with a line break.
        addRow(dm->Requests, {I{10}, I{2147483647}, dateTime(1994, 2, 18, 21, 25, 48), I{0}, 0.1,
                              static_cast<double>(1.0f / 3), 1e21, static_cast<double>(123456.789f), I{-2147483648LL},
                              "«кавычки» \"двойные\"; точка с запятой, запятая\nвторая строка"});
        addRow(dm->Requests, {I{11}, Value{}, dateTime(9999, 12, 31, 23, 59, 59), Value{},
                              static_cast<double>(3.4028235e38f), -2.5, std::numeric_limits<double>::quiet_NaN(), Value{},
                              Value{}, Value{}});
        addRow(dm->Requests, {I{12}, I{0}, dateTime(1899, 12, 30, 6, 0, 0), I{1}, static_cast<double>(1e-30f), 4303.25,
                              Value{}, Value{}, I{0}, "а\tб"});
        for (int s = 0; s < 86400; s += 1237)
            addRow(dm->ReqPos, {I{1}, I{1}, I{s}, 4303.25, static_cast<double>(s / 7.0f),
                                dateTime(2001, 3, 12, s / 3600, s / 60 % 60, s % 60), I{s}, I{0}});
        fs::create_directories(dir.path() / "ours");
        before = dumpAll(*dm);
    }

    store::Table& table(std::size_t i) { return dm->table(static_cast<TableId>(i)); }

    // Every table into ours/, as NAME.xlsx or NAME.csv.
    std::vector<fs::path> writeAll(SheetFormat format) {
        std::vector<fs::path> files;
        for (std::size_t i = 0; i < store::kTableCount; ++i) {
            store::Table& t = table(i);
            files.push_back(dir.path() / "ours" / (t.Name() + (format == SheetFormat::Xlsx ? ".xlsx" : ".csv")));
            sheets::WriteTableFile(t, sheets::storedFields(t), format, files.back());
        }
        return files;
    }

    // Converts the files with LibreOffice into folder (made anew); the converted files in order.
    std::vector<fs::path> convert(const std::vector<fs::path>& files, const std::string& to, const std::string& folder,
                                  const std::string& infilter = {}, const std::string& environment = {}) {
        const fs::path out = dir.path() / folder;
        fs::create_directories(out);
        std::string cmd = environment + " timeout 240 soffice --headless --norestore -env:UserInstallation=file://" +
                          (dir.path() / "profile").string() + (infilter.empty() ? "" : " '--infilter=" + infilter + "'") +
                          " --convert-to '" + to + "' --outdir '" + out.string() + "'";
        for (const fs::path& f : files) cmd += " '" + f.string() + "'";
        cmd += " > '" + (dir.path() / "soffice.log").string() + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << readFile(dir.path() / "soffice.log");
        const std::string suffix = to.substr(0, to.find(':'));
        std::vector<fs::path> converted;
        for (const fs::path& f : files) {
            converted.push_back(out / (f.stem().string() + "." + suffix));
            EXPECT_TRUE(fs::exists(converted.back())) << converted.back() << "\n" << readFile(dir.path() / "soffice.log");
        }
        return converted;
    }

    // Loads each file into its table (in order of the tables), replacing what it held.
    void loadAll(const std::vector<fs::path>& files) {
        for (std::size_t i = 0; i < store::kTableCount; ++i)
            sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, table(i).Def().id, files[i], true));
    }

    TempDir dir;
    std::unique_ptr<store::TDM> dm;
    std::string before;
};

INSTANTIATE_TEST_SUITE_P(Stores, LibreOffice, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

// What Calc shows of our workbook, saved as CSV, is cell by cell the value we hold: numbers to the
// single the handheld keeps, date-times to the second, texts as they are.
TEST_P(LibreOffice, OurWorkbookShowsTheValuesWeHold) {
    const std::vector<fs::path> shown = convert(writeAll(SheetFormat::Xlsx), std::string("csv:") + kCsvFilter + ":44,34,76", "shown");
    for (std::size_t i = 0; i < shown.size(); ++i) {
        store::Table& t = table(i);
        std::ostringstream dump;
        sheets::DumpTable(t, dump);
        const sheets::CsvFile ours = sheets::parseCsv(dump.str(), "dump");
        const sheets::CsvFile calc = sheets::parseCsv(readFile(shown[i]), shown[i].string());
        ASSERT_EQ(calc.records.size(), ours.records.size()) << t.Name();
        const std::vector<const store::Field*> fields = sheets::storedFields(t);
        for (std::size_t r = 0; r < ours.records.size(); ++r) {
            ASSERT_EQ(calc.records[r].fields.size(), ours.records[r].fields.size()) << t.Name() << " row " << r;
            for (std::size_t c = 0; c < fields.size(); ++c) {
                const std::string a(ours.records[r].fields[c]);
                const std::string b(calc.records[r].fields[c]);
                const std::string where = t.Name() + " row " + std::to_string(r) + " " + fields[c]->FieldName() + ": " + a + " / " + b;
                if (r == 0) {
                    EXPECT_EQ(a, b) << where;
                    continue;
                }
                const FieldType type = fields[c]->DataType();
                const Value va = sheets::parseCell(a, type), vb = sheets::parseCell(b, type);
                if (type == FieldType::Float && !store::isNull(va) && !store::isNull(vb)) {
                    const double x = std::get<double>(va), y = std::get<double>(vb);
                    EXPECT_TRUE((std::isnan(x) && std::isnan(y)) || static_cast<float>(x) == static_cast<float>(y)) << where;
                } else if (type == FieldType::Text || type == FieldType::Memo) {
                    std::string kept = a;  // Calc drops a carriage return inside a cell
                    kept.erase(std::remove(kept.begin(), kept.end(), '\r'), kept.end());
                    EXPECT_EQ(kept, b) << where;
                } else {
                    EXPECT_EQ(va, vb) << where;
                }
            }
        }
    }
}

// Saved again by Calc as .ods and as .xlsx, our workbooks load back to the rows they were made of.
TEST_P(LibreOffice, CalcsOwnWorkbooksLoadBack) {
    const std::vector<fs::path> ods = convert(writeAll(SheetFormat::Xlsx), "ods", "ods");
    loadAll(ods);
    EXPECT_EQ(dumpAll(*dm), before);
    loadAll(convert(ods, "xlsx:Calc MS Excel 2007 XML", "xlsx"));
    // Calc's own xlsx export drops a tab inside a text (it is in its .ods).
    auto withoutTabs = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '\t'), s.end());
        return s;
    };
    EXPECT_EQ(withoutTabs(dumpAll(*dm)), withoutTabs(before));
}

// Calc under a Russian locale saves CSV with ';', decimal commas and ИСТИНА/ЛОЖЬ; it loads back.
TEST_P(LibreOffice, RussianCalcsCsvLoadsBack) {
    const std::vector<fs::path> csv = convert(writeAll(SheetFormat::Xlsx), std::string("csv:") + kCsvFilter + ":59,34,76",
                                              "russian", {}, "LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8");
    EXPECT_NE(readFile(csv[static_cast<std::size_t>(TableId::Requests)]).find("ЛОЖЬ"), std::string::npos);
    loadAll(csv);
    EXPECT_EQ(dumpAll(*dm), before);
}

// Excel's CSV opened as a double click opens it (every separator ticked) keeps its columns: saved
// by Calc as a workbook, it loads back to the same rows.
TEST_P(LibreOffice, ExcelCsvKeepsItsColumnsInTheDefaultImport) {
    loadAll(convert(writeAll(SheetFormat::ExcelCsv), "xlsx:Calc MS Excel 2007 XML", "default", std::string(kCsvFilter) + ":" + kDefaultImport));
    EXPECT_EQ(dumpAll(*dm), before);
}

// A name that would be a formula stays the text it is, even where Calc evaluates formulas.
TEST_P(LibreOffice, FormulasInTextsAreNotEvaluated) {
    dm->Customers.EmptyTable();
    const std::vector<std::string> names{"=1+1", "=HYPERLINK(\"http://x\";\"y\")", "+2*3", "-4+1", "@SUM(1;2)"};
    for (std::size_t i = 0; i < names.size(); ++i) addRow(dm->Customers, {I(i + 1), names[i], Value{}});
    const fs::path ours = dir.path() / "ours" / "Customers.csv";
    sheets::WriteTableFile(dm->Customers, sheets::storedFields(dm->Customers), SheetFormat::ExcelCsv, ours);
    // Given only the first options, the headless import evaluates formulas.
    const fs::path shown = convert({ours}, std::string("csv:") + kCsvFilter + ":44,34,76", "evaluated",
                                   std::string(kCsvFilter) + ":59,34,76")[0];
    const sheets::CsvFile calc = sheets::parseCsv(readFile(shown), shown.string());
    ASSERT_EQ(calc.records.size(), names.size() + 1) << readFile(shown);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(calc.records[i + 1].fields[1], "'" + names[i]);
}

}  // namespace
