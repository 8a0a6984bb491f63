// Workbooks loaded back: hand-made .xlsx and .ods parts as spreadsheet programs write them, our
// own workbooks, and files that are no workbook at all.
#include <gtest/gtest.h>
#include <zip.h>

#include <sstream>

#include "sheets/SheetFormats.h"
#include "sheets/SheetLoad.h"
#include "sheets/TableDump.h"
#include "sheets/WorkbookRead.h"
#include "store/DateTime.h"
#include "testing/TestSupport.h"

namespace {

using namespace testing_support;
using sheets::CellKind;
using sheets::SheetError;
using sheets::SheetFormat;
using store::BuildTraits;
using store::Value;
using I = std::int64_t;

using Parts = std::vector<std::pair<std::string, std::string>>;

// Builds a ZIP archive in memory with libzip, one entry per pair in the order given, and returns
// its bytes. Content is not copied when an entry is added, so `parts` has to outlive the
// `zip_close` call, which holds here because it is the caller's argument.
std::string zipOf(const Parts& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // `zip_open_from_source` takes over the source and `zip_close` drops that reference. The extra
    // one taken here keeps the buffer alive so that the finished bytes can still be read from it.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : parts) {
        // The last argument 0 tells libzip not to free the memory, which still belongs to the
        // string in `parts`.
        zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    }
    // Entries are compressed and written into the buffer only now. Before this call it holds no
    // archive to read.
    zip_close(archive);
    zip_source_open(buffer);
    // Seeking to the end and asking for the position gives the archive's length. The second seek
    // goes back to the start, as the read would otherwise begin at the end and give nothing.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(buffer);
    // Drops the reference taken by `zip_source_keep`; it is the last one, so the buffer goes with
    // it.
    zip_source_free(buffer);
    return bytes;
}

// A workbook as Excel saves it: shared strings (one of them rich), an inline string, empty cells
// left out, a date in a built-in and a custom format, a truth value, an error and a formula's text.
Parts excelParts(const std::string& sheetRows) {
    // Several parts are laid out so that a short cut in the reader shows. The relationships stand
    // in another order than the sheets, so the first sheet is found only by its id rId7, and its
    // target is an absolute path while the other's is relative. `cellStyleXfs` also has an `xf`;
    // counting it would shift every `s` index by one. Format 165 has a quoted "d", which is
    // literal text and makes no date. The phonetic run `rPh` is no part of the string.
    return {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
         "</Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"Цены\" sheetId=\"1\" r:id=\"rId7\"/><sheet name=\"Второй\" sheetId=\"2\" r:id=\"rId8\"/>"
         "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
         "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
         "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
         "</Relationships>"},
        {"xl/sharedStrings.xml",
         "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<si><t>ID</t></si><si><t>NAME</t></si><si><t>PRICE1</t></si><si><t>NOTES</t></si>"
         "<si><r><t>Чай </t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">зелёный</t></r><rPh><t>ちゃ</t></rPh></si>"
         "<si><t>0012</t></si></sst>"},
        {"xl/styles.xml",
         "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/><numFmt numFmtId=\"165\" formatCode=\"0.00&quot;d&quot;\"/></numFmts>"
         "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>"},
        {"xl/worksheets/sheet1.xml",
         "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
             sheetRows + "</sheetData></worksheet>"},
        {"xl/worksheets/sheet2.xml",
         "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>not this one</t></is></c></row></sheetData></worksheet>"},
    };
}

// Cells must be placed by their `r` names, not by counting: row 3 and cell C4 are absent. B2
// points to shared string 4, the rich one, and B4 to 5, "0012", whose zeros must stay. C2 has
// style 3, the format with the quoted "d", and must stay the number 4303.25. B5 gives its
// formula's stored result, 3x.
const std::string kExcelRows =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
    "<c r=\"D1\" t=\"s\"><v>3</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>4</v></c><c r=\"C2\" s=\"3\"><v>4303.25</v></c></row>"
    "<row r=\"4\"><c r=\"A4\"><v>2</v></c><c r=\"B4\" t=\"s\"><v>5</v></c><c r=\"D4\" t=\"inlineStr\"><is><t>строка\nвторая</t></is></c></row>"
    "<row r=\"5\"><c r=\"A5\"><v>3</v></c><c r=\"B5\" t=\"str\"><f>A5&amp;\"x\"</f><v>3x</v></c><c r=\"C5\"><v>0.100000001490116</v></c></row>";

// Puts the rows into the first table, "Лист1". The second table holds a lone "no", which would
// show up in a result if the reader took the wrong sheet or went on past the first.
std::string odsContent(const std::string& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
           "<table:table table:name=\"Лист1\">" +
           rows + "</table:table><table:table table:name=\"Лист2\"><table:table-row><table:table-cell "
                  "office:value-type=\"string\"><text:p>no</text:p></table:table-cell></table:table-row>"
                  "</table:table></office:spreadsheet></office:body></office:document-content>";
}

// The OpenDocument format wants `mimetype` as the archive's first entry, so the order of this list
// matters.
Parts odsParts(const std::string& rows) {
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", odsContent(rows)}};
}

// ODS cells have no names, so positions come from counting, repeats included. The 1048570 repeated
// rows are empty and must not count against the row limit, since a data row follows them. The
// covered cell takes up the third column, which puts the last text under NOTES. The note inside
// the second cell is not its text, and the price comes from `office:value`, not from the formatted
// "4 303,25 ₽".
const std::string kOdsRows =
    "<table:table-column table:number-columns-repeated=\"4\"/>"
    "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>ID</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>NAME</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>PRICE1</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>NOTES</text:p></table:table-cell></table:table-row>"
    "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"><text:p>1</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>Чай <text:span>зелёный</text:span></text:p>"
    "<office:annotation><text:p>заметка</text:p></office:annotation></table:table-cell>"
    "<table:table-cell office:value-type=\"currency\" office:value=\"4303.25\"><text:p>4 303,25 ₽</text:p></table:table-cell>"
    "<table:table-cell table:number-columns-repeated=\"1020\"/></table:table-row>"
    "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
    "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
    "<table:table-cell office:value-type=\"string\"><text:p>0012</text:p></table:table-cell><table:covered-table-cell/>"
    "<table:table-cell office:value-type=\"string\"><text:p>строка</text:p><text:p>вторая<text:s text:c=\"2\"/>и<text:tab/>т</text:p>"
    "</table:table-cell></table:table-row>";

// Runs each test once per build, on a store of its own opened in a fresh temporary directory and
// filled with the sample rows. Tests can therefore replace whole tables without disturbing one
// another.
class Workbooks : public ::testing::TestWithParam<const BuildTraits*> {
protected:
    void SetUp() override {
        dm = openStore(*GetParam(), dir.path());
        fillSample(*dm);
    }
    // The stream is a temporary, so it is flushed and closed at the end of its statement and the
    // file is complete when the path is returned. Binary mode keeps archive bytes from being
    // changed as line ends.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir.path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string dump(store::Table& t) {
        std::ostringstream out;
        sheets::DumpTable(t, out);
        return out.str();
    }
    // Plans and applies a load into Products, then returns the table as CSV, with the four columns
    // the test sheets use. As the whole table is written, a row left from before the load would
    // break the comparison.
    std::string loaded(const fs::path& file) {
        sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, store::TableId::Products, file, true));
        std::ostringstream out;
        sheets::WriteTable(dm->Products, {dm->ProductsID, dm->ProductsNAME, dm->ProductsPRICE1, dm->ProductsNOTES},
                           SheetFormat::Csv, out);
        return out.str();
    }
    // Returns the message with which planning refuses the file, or "loaded" when it does not
    // refuse. Nothing is applied. On a refusal the dump taken beforehand must still match, so a
    // plan that fails may not have touched the store. Only `SheetError` counts as a refusal;
    // another exception fails the test.
    std::string refusal(const fs::path& file, store::TableId table = store::TableId::Requests) {
        const std::string before = dumpAll(*dm);
        try {
            sheets::PlanLoad(*dm, table, file, false);
        } catch (const SheetError& e) {
            EXPECT_EQ(dumpAll(*dm), before);
            return e.what();
        }
        return "loaded";
    }

    // Members are destroyed in reverse order, so `dm` closes its store before `dir` goes. Swapping
    // the two declarations would take the directory away from under an open store.
    TempDir dir;
    std::unique_ptr<store::TDM> dm;
};

// The program name becomes the test name's suffix. GoogleTest accepts only letters, digits and
// underscores there, and the suffixes have to differ.
INSTANTIATE_TEST_SUITE_P(Stores, Workbooks, ::testing::Values(&BuildTraits::KD(), &BuildTraits::Sunduk()),
                         [](const auto& info) { return std::string(info.param->programName); });

TEST_P(Workbooks, ExcelAndLibreOfficeSheetsLoadAsTheirCellsHoldThem) {
    // The name is the file's whatever it is called: the content tells the format.
    const std::string expected =
        "ID,NAME,PRICE1,NOTES\n"
        "1,Чай зелёный,4303.25,\n"
        "2,0012,,\"строка\nвторая\"\n"
        "3,3x,0.10000000149011612,\n";
    // C5 holds 0.100000001490116, the 15 digits of the single-precision number nearest 0.1. The
    // expected 0.10000000149011612 is that single-precision value in full, so the price is brought
    // back to it and not kept as the 15 digits read.
    EXPECT_EQ(loaded(write("excel.csv", zipOf(excelParts(kExcelRows)))), expected);
    // This load goes into the same store as the one before. The row with ID 3 is missing from the
    // expected text because the second load replaces the first.
    EXPECT_EQ(loaded(write("calc.xlsx", zipOf(odsParts(kOdsRows)))),
              "ID,NAME,PRICE1,NOTES\n"
              "1,Чай зелёный,4303.25,\n"
              "2,0012,,\"строка\nвторая  и\tт\"\n");
}

TEST_P(Workbooks, DatesAndTruthValuesAreTakenFromTheirCells) {
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>DATE</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>FCLOSED</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t>NOTES</t></is></c></row>"
        // 16 digits of 21:25:48, one short of the second, and a date a program wrote as text
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" s=\"1\"><v>34383.89291666666</v></c><c r=\"C2\" t=\"b\"><v>1</v></c>"
        "<c r=\"D2\" s=\"2\"><v>34383.5</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\" t=\"d\"><v>2001-03-12T08:05:09.999</v></c><c r=\"C3\" t=\"inlineStr\"><is><t>ЛОЖЬ</t></is></c></row>";
    // Style 1 is the built-in date format and style 2 the custom one with a time. D2 goes into a
    // text column, so 34383.5 has to arrive as a written date, 18.02.1994 12:00:00, and not as
    // digits. C3 gives its truth value as the Russian word for false.
    const fs::path book = write("requests.xlsx", zipOf(excelParts(rows)));
    sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, store::TableId::Requests, book, true));
    std::ostringstream out;
    sheets::WriteTable(dm->Requests, {dm->RequestsID, dm->RequestsDATE, dm->RequestsFCLOSED, dm->RequestsNOTES},
                       SheetFormat::Csv, out);
    // Times are rounded to the nearest second, not cut: 08:05:09.999 becomes 08:05:10, and the
    // serial number just below 21:25:48 becomes 21:25:48, where cutting would give 21:25:47.
    EXPECT_EQ(out.str(),
              "ID,DATE,FCLOSED,NOTES\n"
              "1,1994-02-18 21:25:48,1,18.02.1994 12:00:00\n"
              "2,2001-03-12 08:05:10,0,\n");
    const std::string ods =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>ID</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>DATE</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\"><text:p>FCLOSED</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"1994-02-18T21:25:47.9999999\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/></table:table-row>";
    // An ODS date is ISO text, and its fraction is rounded in the same way: 47.9999999 seconds
    // become 48. The load replaces the two rows that came from the .xlsx file.
    sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, store::TableId::Requests, write("r.ods", zipOf(odsParts(ods))), true));
    std::ostringstream back;
    sheets::WriteTable(dm->Requests, {dm->RequestsID, dm->RequestsDATE, dm->RequestsFCLOSED}, SheetFormat::Csv, back);
    EXPECT_EQ(back.str(), "ID,DATE,FCLOSED\n1,1994-02-18 21:25:48,0\n");
}

TEST_P(Workbooks, OurOwnWorkbooksLoadBackToTheSameRows) {
    // Values at the edges of what a cell can carry: both ends of the 32-bit range, 0.1 as a double
    // beside a third rounded to single precision, and a negative zero. The note begins with "="
    // and must come back as text, not as a formula, with its quotes and its CR LF intact.
    addRow(dm->Requests, {I{10}, I{2147483647}, dateTime(1994, 2, 20, 21, 25, 48), I{0}, 0.1, static_cast<float>(1.0 / 3),
                          1e21, -0.0, I{-2147483648LL}, "=HYPERLINK(\"x\") \"двойные\"; запятая,\r\nвторая"});
    // Empty values, the last second of the year 9999, the smallest positive double, the largest
    // float and a NaN.
    addRow(dm->Requests, {I{11}, Value{}, dateTime(9999, 12, 31, 23, 59, 59), Value{}, 5e-324,
                          static_cast<double>(3.4028235e38f), std::numeric_limits<double>::quiet_NaN(),
                          Value{}, Value{}, Value{}});
    // 30 December 1899 is day zero of the serial count, so this date-time is the bare fraction
    // 0.25. The note's leading apostrophe is part of the text and must not be taken for a
    // spreadsheet's text mark.
    addRow(dm->Requests, {I{12}, I{0}, dateTime(1899, 12, 30, 6, 0, 0), I{1}, static_cast<double>(1.401298464324817e-45f),
                          -2.5, static_cast<double>(123456.789f), Value{}, I{0}, "'=x"});
    // The step of 4327 seconds is 1:12:07, so hours, minutes and seconds all change from row to
    // row. It gives 20 rows spread over the day, the last at 82213 seconds.
    for (int s = 0; s < 86400; s += 4327)
        addRow(dm->ReqPos, {I{1}, I{1}, I{s}, 1.5, Value{}, dateTime(2001, 3, 12, s / 3600, s / 60 % 60, s % 60), I{s}, I{0}});
    const std::string before = dumpAll(*dm);
    // Each table is written and at once loaded over itself. The dumps are compared only after the
    // last one, so the check also catches a load that changes some other table.
    for (std::size_t i = 0; i < store::kTableCount; ++i) {
        store::Table& t = dm->table(static_cast<store::TableId>(i));
        const fs::path book = dir.path() / (t.Name() + ".xlsx");
        sheets::WriteTableFile(t, sheets::storedFields(t), SheetFormat::Xlsx, book);
        sheets::ApplyLoad(*dm, sheets::PlanLoad(*dm, t.Def().id, book, true));
    }
    EXPECT_EQ(dumpAll(*dm), before);
}

TEST_P(Workbooks, WhatIsNoWorkbookIsRefusedSayingWhatLoads) {
    const std::string formats = sheets::kLoadedFormatsText;
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Strings with zero bytes are built with an explicit length, since a plain literal would end
    // at the first zero. The cut workbook has an empty message, which is found in any text, so
    // only the check of the message's beginning applies to it.
    const std::vector<Case> cases{
        {"old.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(500, '\0'),
         "это книга Excel старого формата (.xls) или другой документ Office; " + formats},
        {"paper.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "это документ PDF; " + formats},
        {"photo.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "это картинка; " + formats},
        {"docs.zip", zipOf({{"readme.txt", "hi"}}), "это архив ZIP, но не книга Excel или LibreOffice; " + formats},
        {"letter.docx", zipOf({{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}, {"word/document.xml", "<w/>"}}),
         "это документ Word или PowerPoint, а не книга; " + formats},
        {"cut.xlsx", zipOf(excelParts(kExcelRows)).substr(0, 300), ""},
        {"text.odt", zipOf({{"mimetype", "application/vnd.oasis.opendocument.text"}}),
         "это не книга LibreOffice Calc (application/vnd.oasis.opendocument.text); " + formats},
        {"entities.xlsx",
         zipOf(excelParts("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><row/>")), "часть xl/worksheets/sheet1.xml "},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(write(c.name, c.bytes));
        // `rfind` from position 0 tests for a prefix: each message must begin with the file's full
        // path. The "loaded" that `refusal` returns for an accepted file fails here, even where no
        // further text is expected.
        EXPECT_EQ(message.rfind("Файл " + (dir.path() / c.name).string() + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
}

TEST_P(Workbooks, BadCellsNameTheSheetCellAndColumn) {
    struct Case {
        std::string rows;
        std::string message;
    };
    // Names columns A, B and C only, so a value in E has no field to go to.
    const std::string header =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>REQUEST_ID</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>QTY</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>DATE</t></is></c></row>";
    // Each case has one bad cell, named by its own `r` and not by its place in the file: B7 comes
    // straight after row 1. The shared strings have only six entries, so index 99 points at none.
    // AMK is column 1025, the first past the limit.
    const std::vector<Case> cases{
        {"<row r=\"7\"><c r=\"B7\"><v>2.5</v></c></row>", "лист «Цены», ячейка B7 (QTY): число 2.5 не является целым"},
        {"<row r=\"3\"><c r=\"C3\" t=\"e\"><v>#N/A</v></c></row>",
         "лист «Цены», ячейка C3 (DATE): ячейка содержит ошибку #N/A вместо значения"},
        {"<row r=\"2\"><c r=\"A2\" t=\"s\"><v>99</v></c></row>", "лист «Цены», ячейка A2: нет общей строки с номером «99»"},
        {"<row r=\"2\"><c r=\"E2\"><v>1</v></c></row>", "лист «Цены», ячейка E2: значение в столбце без имени"},
        {"<row r=\"2\"><c r=\"C2\"><v>-5</v></c></row>", "ячейка C2 (DATE): число -5 не является датой"},
        {"<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"A2\"><v>1</v></c></row>", "ячейка A2: ячейка встречается дважды"},
        {"<row r=\"2\"><c r=\"AMK2\"><v>1</v></c></row>", "ячейка AMK2: значения дальше столбца 1024"},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(write("reqpos.xlsx", zipOf(excelParts(header + c.rows))), store::TableId::ReqPos);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Here the reader has to work out the cell's name by counting: the header is row 1, the
    // repeated empty row stands for rows 2 to 6, and the bad value is in A7.
    const std::string ods =
        "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>QTY</text:p></table:table-cell></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"5\"/><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>много</text:p></table:table-cell></table:table-row>";
    EXPECT_NE(refusal(write("q.ods", zipOf(odsParts(ods))), store::TableId::ReqPos).find(
                  "лист «Лист1», ячейка A7 (QTY): значение «много» не является целым числом"),
              std::string::npos);
}

// A few bytes of a file may stand for a great deal: repeated rows and columns, one long shared
// string in many cells. Such a sheet is refused by the bounds before it takes the memory, and what
// a file names is shown cut short in the message.
TEST_P(Workbooks, SheetsThatWouldSwellAreRefusedBeforeTheyTakeTheMemory) {
    // The largest unsigned 64-bit number. Added to a position already counted it wraps round: one
    // column plus this many gives 0, so a limit checked only after such a sum would let the sheet
    // through.
    const std::string huge = "18446744073709551615";
    // Makes a text cell. `attributes` is joined on directly, so a non-empty one has to begin with
    // a space.
    auto cell = [](const std::string& attributes, const char* text) {
        return "<table:table-cell office:value-type=\"string\"" + attributes + "><text:p>" + text +
               "</text:p></table:table-cell>";
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // Starts from the usual parts with an empty sheet, then replaces the shared strings and the
    // first sheet, leaving the workbook and its relationships whole so that the reader gets as far
    // as the cells.
    Parts shared = excelParts("");
    for (auto& [name, content] : shared) {
        if (name == "xl/sharedStrings.xml")
            content = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<si><t>" + std::string(4 << 20, 'x') + "</t></si></sst>";
        if (name == "xl/worksheets/sheet1.xml") {
            std::string rows;
            // 65 cells share one string of 4 MiB, which makes 260 MiB of text. With 64 cells it
            // would be exactly 256 MiB, which is not more than the limit.
            for (int r = 1; r <= 65; ++r)
                rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
            content = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                      "<sheetData>" + rows + "</sheetData></worksheet>";
        }
    }
    // The repeated cells and rows here hold text, unlike the empty repeats in `kOdsRows`, which
    // have to load.
    const std::vector<Case> cases{
        {"columns.ods", zipOf(odsParts("<table:table-row>" + cell("", "x") + cell(" table:number-columns-repeated=\"" + huge + "\"", "y") +
                                       "</table:table-row>")),
         "значения дальше столбца 1024"},
        {"rows.ods", zipOf(odsParts("<table:table-row table:number-rows-repeated=\"" + huge + "\">" + cell("", "y") +
                                    "</table:table-row>")),
         "строк больше 65536"},
        {"shared.xlsx", zipOf(shared), "лист «Цены»: текста в ячейках больше 256 МиБ"},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(write(c.name, c.bytes));
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
    const std::string longName = std::string(100000, 'N');
    std::string content = odsContent("<table:table-row>" + cell("", "ID") + "</table:table-row><table:table-row>" +
                                     "<table:table-cell office:value-type=\"float\" office:value=\"x\"/></table:table-row>");
    // The length replaced is counted in UTF-8 bytes, as `find` and `replace` do; each Cyrillic
    // letter takes two. The name occurs once in the content, so the first match is the table's
    // name.
    content.replace(content.find("Лист1"), std::string("Лист1").size(), longName);
    const std::string message = refusal(write("named.ods", zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                                                  {"content.xml", content}})));
    // The message must still say what is wrong with the value "x" although the sheet's name has
    // 100000 characters. On failure only its first 300 bytes are printed.
    EXPECT_NE(message.find("число «x» неверно"), std::string::npos) << message.substr(0, 300);
    EXPECT_LT(message.size(), 2000u) << "the sheet's name is shown cut short";
}

// Rows count from 1 and columns from 0. Letters have no zero digit, so Z at 25 is followed by AA
// at 26. Column 1023 is the 1024th: 1·676 + 13·26 + 10 gives A, M, J.
TEST(WorkbookCells, CellNamesAreASpreadsheetsOwn) {
    EXPECT_EQ(sheets::cellName(7, 1), "B7");
    EXPECT_EQ(sheets::cellName(1, 25), "Z1");
    EXPECT_EQ(sheets::cellName(1, 26), "AA1");
    EXPECT_EQ(sheets::cellName(3, 1023), "AMJ3");
    EXPECT_EQ(sheets::cellName(1048576, 16383), "XFD1048576");
}

// A date-time goes into a workbook so that 16 digits do not put it below its second, and comes
// back as that second.
TEST(WorkbookCells, DateTimesAreWrittenNotBelowTheirSecond) {
    // Goes through every second of a day, because whether rounding falls below the second depends
    // on the particular fraction.
    for (int s = 0; s < 86400; ++s) {
        const double v = dateTime(1994, 2, 20, s / 3600, s / 60 % 60, s % 60);
        const double written = sheets::workbookDateTime(v);
        char text[40];
        // A serial number of this date has five digits before the point, so 16 significant digits
        // leave 11 after it, a step of about a microsecond.
        std::snprintf(text, sizeof text, "%.16G", written);
        const double read = std::strtod(text, nullptr);
        // The number read back may not lie below the exact second and must be less than a
        // millisecond above it. A reader that cuts fractions then still sees the right second, and
        // our own conversion returns exactly `v`.
        ASSERT_GE(read, v) << text;
        ASSERT_LT(read, v + 0.001 / 86400) << text;
        ASSERT_EQ(sheets::dateTimeFromWorkbook(std::strtod(text, nullptr)), v) << text;
    }
}

}  // namespace
