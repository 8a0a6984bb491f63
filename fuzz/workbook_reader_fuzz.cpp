// Feeds arbitrary bytes to the workbook reader of the spreadsheet loads. The first byte chooses
// the table (bits 0-2), the build (bit 3: DeskSunduk's data folder, else the KD embedded store),
// --replace (bit 4) and how the rest is taken (bits 5-6): as the file itself (a ZIP archive as it
// stands), or as the parts of an .xlsx (split at NUL bytes into the package's relationships, the
// workbook, its relationships, the shared strings, the styles and the first sheet) or as the
// content of an .ods, which the harness packs itself so that the fuzzer works on the XML rather
// than on checksums. Beyond "no crash", it checks what a load relies on: a refusal is a SheetError
// with a short message; rows come in order, none empty and within the bounds; and a load planned
// from the workbook changes no row.
//
// Built with -DWORKBOOK_READER_SEEDS it is instead the seed writer:
//   workbook_reader_fuzz_seeds <folder>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheets/SheetFormats.h"
#include "sheets/SheetLoad.h"
#include "sheets/WorkbookRead.h"
#include "store/DataModule.h"
#include "store/Store.h"

namespace {

namespace fs = std::filesystem;
using Parts = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive of the parts, stored without compression.
std::string zipOf(const Parts& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : parts) {
        zip_source_t* s = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    zip_close(archive);
    std::string bytes;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
        zip_source_seek(buffer, 0, SEEK_SET);
        zip_source_read(buffer, bytes.data(), bytes.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return bytes;
}

const char* const kXlsxParts[] = {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                  "xl/sharedStrings.xml", "xl/styles.xml", "xl/worksheets/sheet1.xml"};

Parts xlsxParts(std::string_view bytes) {
    Parts parts{{"[Content_Types].xml", "<Types/>"}};
    for (const char* name : kXlsxParts) {
        const std::size_t end = std::min(bytes.find('\0'), bytes.size());
        parts.emplace_back(name, std::string(bytes.substr(0, end)));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return parts;
}

Parts odsParts(std::string_view bytes) {
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", std::string(bytes)}};
}

#ifndef WORKBOOK_READER_SEEDS

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::size_t kLongestMessage = 2048;

struct Stores {
    fs::path folder;
    std::unique_ptr<store::TDM> kd, sunduk;

    Stores() {
        std::string pattern = (fs::temp_directory_path() / "workbook-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        kd = open(store::BuildTraits::KD(), folder / "s.mdb");
        sunduk = open(store::BuildTraits::Sunduk(), folder / "Data");
    }
    // The folder goes with the stores: at exit the stores close first, then their files go.
    ~Stores() {
        kd.reset();
        sunduk.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static std::unique_ptr<store::TDM> open(const store::BuildTraits& traits, const fs::path& location) {
        auto dm = std::make_unique<store::TDM>(traits, store::makeStore(traits, location));
        dm->DMCreate();
        for (int i = 1; i <= 3; ++i) {
            dm->Products.Append();
            dm->ProductsID->SetAsInteger(i);
            dm->ProductsNAME->SetAsString("Товар");
            dm->Products.Post();
        }
        return dm;
    }
    static Stores& instance() {
        static Stores stores;
        return stores;
    }
};

#endif  // WORKBOOK_READER_SEEDS

}  // namespace

#ifndef WORKBOOK_READER_SEEDS

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t control = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string bytes;
    switch ((control >> 5) & 3) {
    case 1: bytes = zipOf(xlsxParts(rest)); break;
    case 2: bytes = zipOf(odsParts(rest)); break;
    default: bytes.assign(rest); break;
    }
    bool read = false;
    try {
        const sheets::Workbook book = sheets::parseWorkbook(bytes, "fuzz.xlsx");
        read = true;
        check(book.rows.size() <= sheets::kMaxSheetRows);
        int last = 0;
        std::size_t cells = 0;
        for (const sheets::SheetRow& row : book.rows) {
            check(row.number > last && !row.cells.empty() && row.cells.size() <= sheets::kMaxSheetColumns);
            check(row.cells.back().kind != sheets::CellKind::Empty);
            last = row.number;
            cells += row.cells.size();
        }
        check(cells <= sheets::kMaxSheetCells);
    } catch (const sheets::SheetError& e) {
        check(std::strlen(e.what()) < kLongestMessage);
    }
    if (!sheets::startsAsZip(bytes)) return 0;

    Stores& stores = Stores::instance();
    store::TDM& dm = (control & 8) ? *stores.sunduk : *stores.kd;
    const auto id = static_cast<store::TableId>((control & 7) % store::kTableCount);
    const fs::path file = stores.folder / "fuzz.xlsx";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        check(static_cast<bool>(out));
    }
    const std::int64_t rows = store::StoredRowCount(dm, id);
    try {
        const sheets::LoadPlan plan = sheets::PlanLoad(dm, id, file, (control & 16) != 0);
        check(read);
        check(plan.added <= 65535 && plan.updated <= 65535);
    } catch (const sheets::SheetError& e) {
        check(std::strlen(e.what()) < kLongestMessage);
    }
    check(store::StoredRowCount(dm, id) == rows);
    return 0;
}

#else

// Writes workbooks of both kinds, whole and as parts, into the folder given as the argument.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string rels =
        "<Relationships><Relationship Id=\"r1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string workbook =
        "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"Лист\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string workbookRels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>";
    const std::string strings = "<sst><si><t>ID</t></si><si><t>NAME</t></si><si><r><t>Чай_x000D_</t></r></si></sst>";
    const std::string styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy hh:mm:ss\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const std::string sheet =
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>PRICE1</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t>DATE</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>2</v></c><c r=\"C2\"><v>4303.25</v></c>"
        "<c r=\"D2\" s=\"1\"><v>34383.89291666667</v></c></row>"
        "<row r=\"5\"><c r=\"B5\" t=\"b\"><v>1</v></c><c r=\"C5\" t=\"e\"><v>#N/A</v></c><c r=\"D5\" t=\"d\"><v>2001-03-12T08:05:09</v></c></row>"
        "</sheetData></worksheet>";
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"Лист1\"><table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>ID</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>NAME</text:p>"
        "</table:table-cell></table:table-row><table:table-row table:number-rows-repeated=\"3\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"7\"/><table:table-cell "
        "table:number-columns-repeated=\"2\" office:value-type=\"string\"><text:p>a<text:s text:c=\"3\"/>b</text:p>"
        "<office:annotation><text:p>x</text:p></office:annotation></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"date\" office:date-value=\"2001-03-12T08:05:09.5\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/></table:table-row>"
        "</table:table></office:spreadsheet></office:body></office:document-content>";
    const std::string joined = rels + '\0' + workbook + '\0' + workbookRels + '\0' + strings + '\0' + styles + '\0' + sheet;
    struct Seed {
        std::uint8_t control;  // table | 8 DeskSunduk | 16 replace | 32 xlsx parts | 64 ods content
        std::string bytes;
    };
    Parts whole = xlsxParts(joined);
    const Seed seeds[] = {
        {32 | 0, joined},
        {32 | 6 | 8, joined},
        {64 | 1, content},
        {64 | 7 | 8 | 16, content},
        {0, zipOf(whole)},
        {8 | 2, zipOf(odsParts(content))},
    };
    int n = 0;
    for (const Seed& s : seeds) {
        std::ofstream out(std::string(argv[1]) + "/seed" + std::to_string(n++), std::ios::binary);
        out.put(static_cast<char>(s.control));
        out.write(s.bytes.data(), static_cast<std::streamsize>(s.bytes.size()));
    }
    return 0;
}

#endif
