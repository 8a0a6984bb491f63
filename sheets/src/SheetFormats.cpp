/*
 * Writes table rows as CSV or as an Excel workbook, and reads CSV text back into typed values. On
 * the way out, rows go one at a time to a SheetWriter, which puts out the header when it is made
 * and has to be finished at the end; a file target is checked first, and a workbook is built in a
 * temporary file and then copied. On the way in, a bounded read gives the bytes, parseCsv splits
 * them into views of fields, and parseCell turns one field into a value. File and layout errors
 * throw SheetError, bad values std::invalid_argument.
 */
#include "sheets/SheetFormats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <streambuf>
#include <system_error>

#include "sheets/TableDump.h"
#include "handheld/Cp1251.h"
#include "handheld/Export.h"
#include "store/DateTime.h"
#include "store/ValueCheck.h"
#include "store/TableScan.h"

namespace sheets {

namespace fs = std::filesystem;
using store::FieldType;
using store::Value;

// The match is exact, case included; an unknown name gives nullopt, which the caller has to
// report.
std::optional<SheetFormat> sheetFormatNamed(std::string_view name) {
    if (name == "csv") return SheetFormat::Csv;
    if (name == "excel-csv") return SheetFormat::ExcelCsv;
    if (name == "xlsx") return SheetFormat::Xlsx;
    return std::nullopt;
}

// What a spreadsheet takes for the start of a formula, or a text it trims away, after any
// apostrophes: an apostrophe before such a text (and before one already so escaped) keeps it text.
bool startsAsFormula(std::string_view text) {
    while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
    // A text of nothing but apostrophes is empty by now and counts as no formula, so it is written
    // without a further apostrophe.
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// Undoes what appendExcelField adds: one apostrophe goes, and only where the text behind it would
// have been guarded. So '=1 becomes =1 and ''=1 becomes '=1, while 'abc keeps its apostrophe.
std::string withoutFormulaGuard(std::string text) {
    if (!text.empty() && text.front() == '\'' && startsAsFormula(text)) text.erase(0, 1);
    return text;
}

// Gives the day count to write for a date-time, cut to the second and nudged up where needed. A
// workbook keeps the number as about 16 decimal digits; if these round to just below the second, a
// reader that cuts instead of rounding shows the second before.
double workbookDateTime(double v) {
    const store::CalendarDate d = store::DecodeDate(v);
    const store::ClockTime t = store::DecodeTime(v);
    double w = store::ComposeDateTime(store::EncodeDate(d.year, d.month, d.day),
                                      store::EncodeTime(t.hour, t.minute, t.second, 0));
    if (w < 0) return w;  // no workbook date: written as text
    // The written digits m with k of them after the point must make m / 10^k >= day + second / 86400.
    const long long day = static_cast<long long>(std::trunc(w));
    // The second within the day, 0 to 86399; together with day it is the exact moment in whole
    // numbers, free of the rounding in w.
    const long long second = (t.hour * 60LL + t.minute) * 60 + t.second;
    // Each try moves w to the next double up; the bound of 64 keeps the loop finite.
    for (int tries = 0; tries < 64; ++tries, w = std::nextafter(w, std::numeric_limits<double>::infinity())) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.16G", w);
        const std::string_view text(buf);
        // An exponent cannot be read by the digit loop below, so w stays as it is. One second past
        // midnight of day 0, 1.157...E-05, ends here.
        if (text.find('E') != std::string_view::npos) break;
        // Both sides of the comparison are multiplied by 86400 and 10^k, so it is done in whole
        // numbers. For 45000.5, noon: m = 450005 and k = 1, m * 86400 = 38880432000, and target =
        // (45000 * 86400 + 43200) * 10 is the same, so w is taken. Sixteen digits times 86400 do
        // not fit 64 bits, hence __int128.
        __int128 m = 0, target = static_cast<__int128>(day) * 86400 + second;
        bool fraction = false;
        for (char c : text) {
            if (c == '.') {
                fraction = true;
                continue;
            }
            m = m * 10 + (c - '0');
            // For each digit after the point target grows tenfold, as m does, which keeps the two
            // on one scale.
            if (fraction) target *= 10;
        }
        if (m * 86400 >= target) break;
    }
    return w;
}

double dateTimeFromWorkbook(double serial) {
    const double day = std::floor(serial);
    const double second = std::round((serial - day) * 86400.0);
    return day + second / 86400.0;
}

namespace {

// The UTF-8 byte-order mark: CsvWriter puts it before the header of an Excel CSV, so that Excel
// reads the text as UTF-8, and parseCsv skips it.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
// booleanCell takes both words in either case, so a saved file can be loaded again; a change here
// needs one there.
constexpr const char* kYes = "Да";
constexpr const char* kNo = "Нет";
// The first day a spreadsheet shows as itself: before it the 1900 date system counts a day that
// never was (29 February 1900), and it has no dates before 1900 at all.
constexpr double kFirstSheetDate = 61.0;
constexpr std::size_t kSheetTextLimit = 32767;  // characters a workbook cell holds
// In characters: XlsxWriter::finish clamps the widest text plus 2 to this range.
constexpr double kMinColumnWidth = 6, kMaxColumnWidth = 60;

}  // namespace

std::string shortest(double v) {
    if (std::isnan(v)) return "nan";  // whatever its sign and payload, as the dump writes it and load reads it
    // The longest result, such as -2.2250738585072014e-308, has 24 characters, so to_chars cannot
    // run out of room and ec is not looked at.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, end);
}

namespace {

// A null or a text gives 0, so callers deal with both before they ask for a number.
double numberOf(const Value& v) {
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    return 0.0;
}

}  // namespace

// DD.MM.YYYY HH:MM:SS or YYYY-MM-DD HH:MM:SS, cut to the second.
std::string dateTimeText(double v, bool dayFirst) {
    store::CalendarDate d = store::DecodeDate(v);
    store::ClockTime t = store::DecodeTime(v);
    char buf[48];
    int n = dayFirst ? std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", d.day, d.month, d.year,
                                     t.hour, t.minute, t.second)
                     : std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                                     t.hour, t.minute, t.second);
    return std::string(buf, static_cast<std::size_t>(n));
}

namespace {

// Counts UTF-8 characters by leaving out continuation bytes (10xxxxxx): "Да" is 4 bytes and 2
// characters.
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// ---- CSV ----

// A spreadsheet's default import ticks Tab, comma and semicolon as separators together: a field
// holding any of them is quoted.
constexpr const char* kExcelSpecial = ";,\t\"\r\n";

void appendExcelField(std::string& line, FieldType type, const Value& value) {
    if (store::isNull(value)) return;
    // Treated as a float, the value passes by the Boolean and DateTime branches, which would turn
    // it into a word or a date it does not stand for.
    if (store::misfitOf(type, value)) type = FieldType::Float;  // written as it is (see appendCsvField)
    if (const auto* s = std::get_if<std::string>(&value)) {
        // The apostrophe is added before quoting, so it ends up inside the quotes: =A1;B1 is
        // written as "'=A1;B1".
        if (startsAsFormula(*s)) appendCsvText(line, "'" + *s, kExcelSpecial);
        else appendCsvText(line, *s, kExcelSpecial);
        return;
    }
    const double v = numberOf(value);
    if (type == FieldType::Boolean) {
        line += v != 0 ? kYes : kNo;
    } else if (type == FieldType::DateTime && std::isfinite(v)) {
        line += dateTimeText(v, true);
    } else if (const auto* i = std::get_if<std::int64_t>(&value)) {
        // Taken from the integer itself and not from v, as a double cannot tell all integers past
        // 2^53 apart.
        line += std::to_string(*i);
    } else {
        std::string text = shortest(v);
        // The decimal comma is itself a special character here, so 1.5 goes out as "1,5" in
        // quotes. floatCell turns the comma back into a point.
        std::replace(text.begin(), text.end(), '.', ',');
        appendCsvText(line, text, kExcelSpecial);
    }
}

// Writes both CSV dialects: ExcelCsv has the mark, semicolons, CR LF and guarded texts; any other
// format gets commas, LF and the fields of the table dump. The stream is not owned and must
// outlive the writer.
class CsvWriter : public SheetWriter {
public:
    CsvWriter(std::ostream& out, std::vector<SheetColumn> columns, SheetFormat format)
        : out_(out), columns_(std::move(columns)), excel_(format == SheetFormat::ExcelCsv) {
        // The mark counts only as the first bytes of the file, so it goes out before the header.
        if (excel_) out_ << kUtf8Mark;
        line_.clear();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i) line_ += separator();
            if (excel_) appendCsvText(line_, columns_[i].name, kExcelSpecial);
            else appendCsvField(line_, FieldType::Text, Value{columns_[i].name});
        }
        endLine();
    }
    // values has to hold at least one value per column, in the order of the columns given at
    // construction; this is not checked.
    void row(const std::vector<Value>& values) override {
        line_.clear();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i) line_ += separator();
            if (excel_) appendExcelField(line_, columns_[i].type, values[i]);
            else appendCsvField(line_, columns_[i].type, values[i]);
        }
        endLine();
    }
    // A failed stream stays failed, so this one check after the flush also catches a write that
    // went wrong in an earlier row.
    void finish() override {
        out_.flush();
        if (!out_) throw SheetError("Текст CSV не удаётся записать. Проверьте, что на диске есть место, и повторите.");
    }

private:
    char separator() const { return excel_ ? ';' : ','; }
    void endLine() {
        line_ += excel_ ? "\r\n" : "\n";
        out_ << line_;
    }

    std::ostream& out_;
    std::vector<SheetColumn> columns_;
    bool excel_;
    // Kept between rows so that its memory is used again.
    std::string line_;
};

// ---- xlsx ----

// What went wrong in libxlsxwriter, in our words; its own text follows where ours says little.
std::string workbookFault(lxw_error e) {
    switch (e) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return "не хватает памяти. Закройте другие программы и повторите.";
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return "не удаётся записать временный файл книги. Проверьте, что на диске есть место, и повторите.";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return "не удаётся записать. Проверьте, что на диске есть место, и повторите.";
    // The library's own text is the one clue left for an error without words of ours.
    default: return std::string("книга Excel не записана (") + lxw_strerror(e) + ")";
    }
}

// Holds one libxlsxwriter workbook with a single sheet. The sheet and both formats belong to the
// workbook and go with it. The header takes row 0, values follow from row 1, and the widths
// gathered on the way are set in finish().
class XlsxWriter : public SheetWriter {
public:
    XlsxWriter(const fs::path& file, const std::string& sheetName, std::vector<SheetColumn> columns)
        : file_(file.string()), columns_(std::move(columns)), widths_(columns_.size(), 0) {
        // Rows go to the file as they come instead of piling up in memory; texts are then kept in
        // their cells instead of one shared table, which every reader takes as well.
        lxw_workbook_options options{};
        // In this mode a row is flushed once a later one is begun, so rows must be written from
        // top to bottom; the header therefore comes first and row_ only grows.
        options.constant_memory = LXW_TRUE;
        book_ = workbook_new_opt(file_.c_str(), &options);
        if (!book_) throw SheetError(cannotCreateText(file_));
        sheet_ = workbook_add_worksheet(book_, sheetName.c_str());
        if (!sheet_) fail("лист «" + sheetName + "» не удаётся добавить в книгу");
        header_ = workbook_add_format(book_);
        format_set_bold(header_);
        // A workbook date is a plain number; without this format the cell would show a day count
        // such as 45000.5.
        date_ = workbook_add_format(book_);
        format_set_num_format(date_, "dd.mm.yyyy hh:mm:ss");
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            check(worksheet_write_string(sheet_, 0, col(c), columns_[c].name.c_str(), header_), c);
            note(c, characters(columns_[c].name));
        }
        // Keeps the header in sight while the rows are scrolled.
        worksheet_freeze_panes(sheet_, 1, 0);
    }
    ~XlsxWriter() override {
        if (book_) lxw_workbook_free(book_);  // unfinished: nothing is written
    }

    void row(const std::vector<Value>& values) override {
        // Rows count from 0 and the header has taken one, so LXW_ROW_MAX - 1 rows of values fit.
        if (row_ >= LXW_ROW_MAX)
            fail("строк больше, чем вмещает лист книги Excel (" + std::to_string(LXW_ROW_MAX) +
                 "). Сохраните в файл .csv.");
        for (std::size_t c = 0; c < columns_.size(); ++c) cell(c, values[c]);
        ++row_;
    }

    // Has to be called once, after the last row: closing writes the file and gives up the
    // workbook, and no row can follow.
    void finish() override {
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            // The widths are known only now that all rows have passed. A column of 3 characters
            // would get 5 and is raised to 6; one of 100 is held at 60.
            double width = std::clamp(static_cast<double>(widths_[c]) + 2, kMinColumnWidth, kMaxColumnWidth);
            worksheet_set_column(sheet_, col(c), col(c), width, nullptr);
        }
        lxw_error e = workbook_close(book_);
        // workbook_close frees the workbook even when it fails, so the pointer is cleared before
        // the throws below; otherwise the destructor would free it a second time.
        book_ = nullptr;
        if (e == LXW_ERROR_CREATING_XLSX_FILE) throw SheetError(cannotCreateText(file_));
        if (e != LXW_NO_ERROR) fail(workbookFault(e));
    }

private:
    static lxw_col_t col(std::size_t c) { return static_cast<lxw_col_t>(c); }

    [[noreturn]] void fail(const std::string& what) const { throw SheetError(fileText(file_) + ": " + what); }

    // The cell's place as a spreadsheet shows it: the sheet's line, counting the header.
    [[noreturn]] void failAt(std::size_t c, const std::string& what) const {
        throw SheetError(placeText(file_, static_cast<int>(row_) + 1, c + 1, columns_[c].name) + ": " + what);
    }

    void check(lxw_error e, std::size_t c) const {
        if (e != LXW_NO_ERROR) failAt(c, workbookFault(e));
    }

    void note(std::size_t c, std::size_t width) { widths_[c] = std::max(widths_[c], width); }

    void text(std::size_t c, const std::string& s) {
        // The limit is in characters, not bytes, so a Russian text may take twice as many bytes
        // and still fit.
        if (characters(s) > kSheetTextLimit)
            failAt(c, "текст длиннее " + std::to_string(kSheetTextLimit) +
                          " знаков не помещается в ячейку книги Excel. Сохраните в файл .csv.");
        check(worksheet_write_string(sheet_, row_, col(c), s.c_str(), nullptr), c);
        // The column is made as wide as the longest line of the text, not the whole of it:
        // "ab\nabcd" counts as 4.
        std::size_t longest = 0, start = 0;
        // With <= an empty text, or an empty last line, still gets its turn; after that start is
        // size + 1 and the loop ends.
        while (start <= s.size()) {
            std::size_t end = s.find('\n', start);
            if (end == std::string::npos) end = s.size();
            longest = std::max(longest, characters(std::string_view(s).substr(start, end - start)));
            start = end + 1;
        }
        note(c, longest);
    }

    void cell(std::size_t c, const Value& value) {
        // A null leaves the cell out of the sheet altogether.
        if (store::isNull(value)) return;
        if (const auto* s = std::get_if<std::string>(&value)) {
            text(c, *s);
            return;
        }
        // A value its column cannot hold is written as it is (see appendCsvField).
        const FieldType type = store::misfitOf(columns_[c].type, value) ? FieldType::Float : columns_[c].type;
        const double v = numberOf(value);
        if (type == FieldType::Boolean) {
            check(worksheet_write_boolean(sheet_, row_, col(c), v != 0, nullptr), c);
            note(c, 5);
        } else if (!std::isfinite(v)) {
            text(c, shortest(v));  // a workbook has no such numbers
        } else if (type == FieldType::DateTime) {
            if (v < kFirstSheetDate) {
                // Day first, as the date_ format shows real dates, so that a column with both
                // reads alike.
                text(c, dateTimeText(v, true));
            } else {
                check(worksheet_write_number(sheet_, row_, col(c), workbookDateTime(v), date_), c);
                // The length of dd.mm.yyyy hh:mm:ss.
                note(c, 19);
            }
        } else {
            check(worksheet_write_number(sheet_, row_, col(c), v, nullptr), c);
            note(c, shortest(v).size());
        }
    }

    std::string file_;
    std::vector<SheetColumn> columns_;
    // The widest content seen in each column so far, in characters, the header included.
    std::vector<std::size_t> widths_;
    // Owned until finish() hands it to workbook_close; null after that.
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* header_ = nullptr;
    lxw_format* date_ = nullptr;
    // The next row to write, counted from 0.
    lxw_row_t row_ = 1;
};

// Keeps the order of fields, which writeRows relies on: value c of a row belongs to column c.
std::vector<SheetColumn> columnsOf(const std::vector<const store::Field*>& fields) {
    std::vector<SheetColumn> columns;
    for (const store::Field* f : fields) columns.push_back({f->FieldName(), f->DataType()});
    return columns;
}

// Feeds the writer from one of two sources: the stored rows through a TableScan, or the rows as
// the table's view presents them. It does not finish the writer; that is left to the caller.
void writeRows(store::Table& table, const std::vector<const store::Field*>& fields, TableRows from,
               SheetWriter& writer) {
    std::vector<Value> values(fields.size());
    // A scanned row is indexed by field here, and it is taken to hold the stored columns alone, so
    // a field past them is refused before the first row is read.
    if (from == TableRows::Stored) {
        for (const store::Field* f : fields)
            if (f->Index() >= table.StoredFieldCount()) throw SheetError(f->FieldName() + ": not a stored column");
        // True when fields are exactly the stored columns in table order, field c at index c. One
        // column missing or two swapped makes it false, and the values are picked one by one.
        bool everyColumn = static_cast<int>(fields.size()) == table.StoredFieldCount();
        for (std::size_t c = 0; c < fields.size(); ++c) everyColumn = everyColumn && fields[c]->Index() == int(c);
        store::TableScan scan(table);
        while (scan.next()) {
            if (everyColumn) {  // the row as read, without a copy of its texts
                writer.row(scan.values());
                continue;
            }
            for (std::size_t c = 0; c < fields.size(); ++c) values[c] = scan.values()[fields[c]->Index()];
            writer.row(values);
        }
        return;
    }
    // The count is taken once, so the view must keep its rows while the writer runs. Columns past
    // the stored ones are not refused in this branch.
    const int rows = table.ViewRowCount();
    for (int r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < fields.size(); ++c) values[c] = table.ViewValue(r, fields[c]->Index());
        writer.row(values);
    }
}

}  // namespace

// The header is written to out before this returns. Every format but ExcelCsv gives plain CSV, so
// a caller has to sort out Xlsx first, as WriteTable does.
std::unique_ptr<SheetWriter> csvSheetWriter(std::ostream& out, std::vector<SheetColumn> columns,
                                            SheetFormat format) {
    return std::make_unique<CsvWriter>(out, std::move(columns), format);
}

std::unique_ptr<SheetWriter> xlsxSheetWriter(const fs::path& file, const std::string& sheetName,
                                             std::vector<SheetColumn> columns) {
    return std::make_unique<XlsxWriter>(file, sheetName, std::move(columns));
}

// Relies on the stored columns standing first in Fields(). The pointers are the table's own and
// last no longer than its fields.
std::vector<const store::Field*> storedFields(const store::Table& table) {
    std::vector<const store::Field*> fields;
    for (int i = 0; i < table.StoredFieldCount(); ++i) fields.push_back(table.Fields()[i].get());
    return fields;
}

void WriteTable(store::Table& table, const std::vector<const store::Field*>& fields, SheetFormat format,
                std::ostream& out, TableRows rows) {
    // Refused before a writer is made, so nothing has gone to out.
    if (format == SheetFormat::Xlsx) throw SheetError("Книга Excel записывается только в файл: укажите его.");
    auto writer = csvSheetWriter(out, columnsOf(fields), format);
    writeRows(table, fields, rows, *writer);
    writer->finish();
}

namespace {

// Hands what a stream is given straight on to the file being written, which gathers it.
class SinkBuffer : public std::streambuf {
public:
    // Keeps a reference, so the sink must outlive the buffer. No put area is set, which is why
    // every write arrives at xsputn or overflow.
    explicit SinkBuffer(const handheld::ByteSink& sink) : sink_(sink) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        sink_(reinterpret_cast<const std::uint8_t*>(s), static_cast<std::size_t>(n));
        return n;
    }
    int_type overflow(int_type c) override {
        // End-of-file as the argument means there is no character to write; any value but eof
        // reports success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        xsputn(&ch, 1);
        return c;
    }

private:
    const handheld::ByteSink& sink_;
};

// The system's words for why, without the path the writer puts before them.
std::string systemReason(const std::string& reason) {
    // Cuts at the last ": ", so one within the path does no harm: "a: b.csv: No space left on
    // device" gives "No space left on device". A reason without it is returned whole.
    const std::size_t colon = reason.rfind(": ");
    return colon == std::string::npos ? reason : reason.substr(colon + 2);
}

// What the writer would refuse, in the user's words and before any work is done for it.
void refuseTarget(const fs::path& file) {
    struct stat st {};
    // stat follows links, so the checks below look at what a link points to. Other failures of
    // stat also pass here and come up when the file is written.
    if (::stat(file.c_str(), &st) != 0) return;  // made anew (a dangling link: where it points)
    const std::string name = fileText(file.string());
    if (S_ISDIR(st.st_mode)) throw SheetError(name + ": это папка, а не файл. Выберите файл.");
    if (!S_ISREG(st.st_mode))
        throw SheetError(name + ": это не обычный файл (канал или устройство), он оставлен как был. Выберите файл.");
    if (::access(file.c_str(), W_OK) != 0)
        throw SheetError(name + ": в этот файл писать запрещено, он оставлен без изменений. Разрешите запись в "
                                "него или выберите другой файл.");
}

// A temporary file of our own in the system's temporary folder, removed with this object.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& suffix) {
        std::string pattern = (fs::temp_directory_path() / ("desksunduk-XXXXXX" + suffix)).string();
        // mkstemps creates the file and puts the chosen name into pattern in place of XXXXXX. It
        // needs the length of the suffix to find those letters. The descriptor is closed at once,
        // since the file is later opened by its name.
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
        if (fd < 0) throw SheetError(cannotCreateText(pattern, std::generic_category().message(errno)));
        ::close(fd);
        path_ = pattern;
    }
    ~TemporaryFile() {
        // With an error code remove does not throw, which a destructor must not do; a file that
        // cannot be removed is left.
        std::error_code ec;
        fs::remove(path_, ec);
    }
    // A copy would remove the same file twice, the first time while the other object still needs
    // it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

void WriteWholeFile(const fs::path& file, const std::function<void(std::ostream&)>& write) {
    refuseTarget(file);
    bool made = false;
    std::string reason;
    const int result = handheld::writeWholeFile(
        file.string(),
        [&](const handheld::ByteSink& sink) {
            // Set once the writer asks for content. If it fails without having come this far, the
            // file could not be created; after that, it could not be written.
            made = true;
            // The buffer and the stream live for this call alone, so write must not keep the
            // stream.
            SinkBuffer buffer(sink);
            std::ostream out(&buffer);
            write(out);
        },
        &reason);
    if (result != 0)
        throw SheetError(made ? cannotWriteText(file.string(), systemReason(reason))
                              : cannotCreateText(file.string(), systemReason(reason)));
}

// For content that can be made only under a file name: make fills a temporary file, which is then
// copied to the target. If make throws, the target has not been touched.
void WriteWholeFileFromTemporary(const fs::path& file, const std::string& suffix,
                                 const std::function<void(const fs::path& temporary)>& make) {
    // WriteWholeFile checks again, but by then the work of make would have been done in vain.
    refuseTarget(file);
    TemporaryFile temporary(suffix);
    try {
        make(temporary.path());
    } catch (const std::exception& e) {
        // Errors about the temporary file are told about the file the user named.
        const std::string what = e.what(), shown = fileText(temporary.path().string());
        // rfind with position 0 asks whether the text starts with shown. Only this opening is
        // swapped, so the rest of the message stays; it works because the messages about files
        // begin with fileText.
        if (what.rfind(shown, 0) == 0) throw SheetError(fileText(file.string()) + what.substr(shown.size()));
        throw;
    }
    std::ifstream in(temporary.path(), std::ios::binary);
    WriteWholeFile(file, [&](std::ostream& out) {
        // The last block is usually short, and read() then reports failure although it has
        // delivered bytes; gcount() keeps them. A file of 100000 bytes comes as 65536 and then
        // 34464.
        char buf[1 << 16];
        while (in.read(buf, sizeof buf) || in.gcount() > 0) out.write(buf, in.gcount());
        // bad() is a true read error; the end of the file sets other flags and is the normal way
        // out of the loop.
        if (in.bad()) throw SheetError(cannotWriteText(file.string(), "не удаётся прочитать временный файл " +
                                                                          temporary.path().string()));
    });
}

// rows is given a writer that already has its header; it hands over the rows and leaves finish()
// to this function. sheetName matters for a workbook and is ignored for CSV.
void WriteSheetFile(const fs::path& file, SheetFormat format, const std::string& sheetName,
                    std::vector<SheetColumn> columns, const std::function<void(SheetWriter&)>& rows) {
    if (format == SheetFormat::Xlsx) {
        // libxlsxwriter writes only to a file name of its own.
        WriteWholeFileFromTemporary(file, ".xlsx", [&](const fs::path& temporary) {
            auto writer = xlsxSheetWriter(temporary, sheetName, std::move(columns));
            rows(*writer);
            writer->finish();
        });
        return;
    }
    WriteWholeFile(file, [&](std::ostream& out) {
        auto writer = csvSheetWriter(out, std::move(columns), format);
        rows(*writer);
        writer->finish();
    });
}

void WriteTableFile(store::Table& table, const std::vector<const store::Field*>& fields, SheetFormat format,
                    const fs::path& file, TableRows rows) {
    WriteSheetFile(file, format, table.Name(), columnsOf(fields),
                   [&](SheetWriter& writer) { writeRows(table, fields, rows, writer); });
}

// ---- reading ----

namespace {

// Length of the well-formed UTF-8 sequence of two to four bytes at s[i], or 0 when none starts
// there (overlong forms, surrogates and code points past U+10FFFF are not UTF-8).
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    // The lead byte tells the length and holds the top bits of the code point. A continuation
    // byte, or one from 0xF8 up, starts nothing and gives 0.
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut short by the end of the text. i must be below s.size(), or the subtraction
    // would wrap around.
    if (len > s.size() - i) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        // Every further byte adds six bits: for D0 94, 0x10 becomes 0x400 and then 0x414, the
        // letter Д.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by length: the smallest code point that needs so many bytes. C0 AF gives 0x2F, below
    // 0x80, and is refused as overlong.
    static const std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Offset of the first byte that is not part of well-formed UTF-8, or npos for UTF-8 text.
std::size_t firstNonUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t len = utf8SequenceAt(s, i);
        if (len == 0) return i;
        i += len;
    }
    return std::string_view::npos;
}

// Asked once firstNonUtf8 has found a bad byte, to tell mixed text from Windows-1251. It tries
// every position, as a bad byte may lie before a good sequence.
bool holdsUtf8Sequence(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0xC0 && utf8SequenceAt(s, i) > 0) return true;
    return false;
}

// The line of a byte as the CSV reader counts lines: LF, CR LF and CR each end one.
int lineOf(std::string_view s, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++line;
    }
    return line;
}

// A file is read in one code page from its first byte to its last: one that is UTF-8 as a whole
// (what has no byte past 0x7F is both), or Windows-1251 when not one UTF-8 character is in it.
// Anything else mixes the two, or is neither, and reading it either way would garble some text
// without a word.
void refuseMixedText(std::string_view bytes, std::size_t bad, const std::string& fileName) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(bytes[bad]));
    throw SheetError(fileText(fileName) + ": строка " + std::to_string(lineOf(bytes, bad)) + ": байт " + hex +
                     " не является UTF-8 (смещение " + std::to_string(bad) +
                     " от начала файла); сохраните файл в UTF-8 или в Windows-1251 целиком");
}

// ',' or ';', whichever the header line holds more of outside quotes.
char separatorOf(std::string_view text) {
    // Only the header line counts, since the loop stops at the first line end outside quotes.
    // "a;b,c;d" has two semicolons to one comma and gives ';'; a tie, also none of either, gives
    // ','. A doubled quote switches quoted twice and so changes nothing.
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r')) break;
        else if (!quoted && c == ',') ++commas;
        else if (!quoted && c == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

}  // namespace

// Has to run before the write, since the functions that write files are given no store to compare
// with.
void refuseFileOfStore(const store::Store& store, const fs::path& file) {
    if (store::isFileOfStore(store, file))
        throw SheetError(fileText(file.string()) +
                         ": это файл базы данных, он оставлен без изменений. Выберите другой файл.");
}

SheetFormat savedSheetFormat(const fs::path& file) {
    std::string suffix = file.extension().string();
    // The parameter is unsigned because tolower is undefined for negative char values, which bytes
    // past 0x7F may be.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    if (suffix == ".xlsx") return SheetFormat::Xlsx;
    // A .csv name means the Excel dialect; plain CSV cannot be chosen by name here.
    if (suffix == ".csv") return SheetFormat::ExcelCsv;
    throw SheetError(fileText(file.string()) + ": сохранить можно в файл .xlsx или .csv.");
}

std::string placeText(const std::string& fileName, int line, std::size_t column, const std::string& columnName) {
    std::string s = fileText(fileName) + ": строка " + std::to_string(line) + ", столбец " + std::to_string(column);
    if (!columnName.empty()) s += " (" + columnName + ")";
    return s;
}

// Splits the text into records whose fields are views, not copies. They point into file.text, or
// into file.unquoted where doubled quotes had to be undone; both are held by shared pointers, so a
// copied CsvFile keeps its views valid.
CsvFile parseCsv(std::string bytes, const std::string& fileName) {
    CsvFile file;
    // The byte-order mark is itself a UTF-8 character: a marked file is UTF-8 or refused.
    std::size_t start = 0;
    if (const std::size_t bad = firstNonUtf8(bytes); bad != std::string_view::npos) {
        if (holdsUtf8Sequence(bytes)) refuseMixedText(bytes, bad, fileName);
        bytes = handheld::cp1251ToUtf8(bytes);
        file.cp1251 = true;
    } else if (std::string_view(bytes).substr(0, 3) == kUtf8Mark) {
        // Left in place, the mark would become part of the first column's name.
        start = 3;
    }
    // The text is moved to its final place before a view of it is taken; moving it later could
    // leave the views dangling.
    file.text = std::make_shared<const std::string>(std::move(bytes));
    // A deque does not move its elements when it grows at the end, so views of earlier fields stay
    // valid.
    file.unquoted = std::make_shared<std::deque<std::string>>();
    const std::string_view text = std::string_view(*file.text).substr(start);
    file.separator = separatorOf(text);
    const char sep = file.separator;

    std::size_t i = 0;
    const std::size_t n = text.size();
    // Counts the file's lines, not the records: blank lines and line ends within quotes count too,
    // so messages name the line an editor shows.
    int line = 1;
    auto atLineEnd = [&](std::size_t p) { return p >= n || text[p] == '\r' || text[p] == '\n'; };
    std::size_t width = 0;  // fields of the record before: room for as many in the next
    while (i < n) {
        CsvRecord record;
        record.fields.reserve(width);
        record.lines.reserve(width);
        // Tells a line that holds just "" from a blank one: the first is a record with one empty
        // field, the second is dropped.
        bool quotedAny = false;
        while (true) {
            // The line where the field begins. A quoted field may run over several lines, and line
            // moves on with it.
            const int fieldLine = line;
            std::string_view field;
            if (i < n && text[i] == '"') {
                quotedAny = true;
                ++i;
                // The field is the text between its quotes, unless a quote in it is written twice:
                // then it is that text with one of each pair, kept beside.
                const std::size_t begin = i;
                std::string* kept = nullptr;
                while (true) {
                    if (i >= n)
                        throw SheetError(placeText(fileName, fieldLine, record.fields.size() + 1) +
                                         ": поле в кавычках не закрыто");
                    const char c = text[i];
                    if (c == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            // The first doubled quote starts a copy with the text before it. For
                            // "a""b" kept is a, then a", and the b that follows makes it a"b.
                            if (!kept) kept = &file.unquoted->emplace_back(text.substr(begin, i - begin));
                            *kept += '"';
                            i += 2;
                            continue;
                        }
                        if (!kept) field = text.substr(begin, i - begin);
                        ++i;
                        break;
                    }
                    // A CR before LF is left to the LF, so the pair counts once.
                    if (c == '\n' || (c == '\r' && (i + 1 >= n || text[i + 1] != '\n'))) ++line;
                    if (kept) *kept += c;
                    ++i;
                }
                if (kept) field = *kept;
                if (!(i >= n || text[i] == sep || atLineEnd(i)))
                    throw SheetError(placeText(fileName, line, record.fields.size() + 1) + ": текст после закрывающей кавычки");
            } else {
                const std::size_t begin = i;
                while (i < n && text[i] != sep && !atLineEnd(i)) ++i;
                field = text.substr(begin, i - begin);
            }
            record.fields.push_back(field);
            record.lines.push_back(fieldLine);
            if (i < n && text[i] == sep) {
                // After a separator another field is read even at the end of the text, so "a,"
                // gives two fields, the second empty.
                ++i;
                continue;
            }
            break;
        }
        if (i < n) {  // one line end: CR LF, LF or CR
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            ++i;
            ++line;
        }
        width = record.fields.size();
        // A line of bare separators is not blank, since it has more than one field.
        const bool blank = !quotedAny && record.fields.size() == 1 && record.fields[0].empty();
        if (!blank) file.records.push_back(std::move(record));
    }
    return file;
}

CsvFile readCsvFile(const fs::path& file) { return parseCsv(readLoadedFile(file), file.string()); }

std::string readLoadedFile(const fs::path& file) {
    const std::string name = file.string();
    auto refuse = [&](const std::string& what) { throw SheetError(fileText(name) + ": " + what); };
    // Without O_NONBLOCK a pipe of that name would hold the open until some writer came along.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) refuse("не удаётся открыть (" + std::generic_category().message(errno) + ")");
    // Closes the descriptor on every way out, the throws of refuse included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) refuse("не удаётся открыть (" + std::generic_category().message(errno) + ")");
    if (S_ISDIR(st.st_mode)) refuse("это папка, а не файл");
    // A pipe or a device may never end (/dev/zero): only what has a size of its own is read.
    if (!S_ISREG(st.st_mode)) refuse("это не обычный файл (канал или устройство); загрузить можно только файл CSV, .xlsx или .ods");
    const auto tooLarge = [&] {
        refuse("больше " + std::to_string(kMaxCsvFileBytes / (1024 * 1024)) +
               " МиБ, а загрузка берёт не больше (это полная таблица из 65535 строк по 4 КиБ); разделите файл на части");
    };
    // Checked before the reserve below, which would otherwise ask for as much memory as the file
    // claims.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxCsvFileBytes) tooLarge();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[1 << 16];
    while (true) {  // also a file that grows while it is read stops at the bound
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse("не удаётся прочитать (" + std::generic_category().message(errno) + ")");
        if (n == 0) break;
        // Checked before the append, so bytes does not grow past the bound.
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxCsvFileBytes) tooLarge();
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    return bytes;
}

// ---- values ----

namespace {

// The place of the value is not known here, so the message has none; a caller that knows the line
// and column has to add it.
[[noreturn]] void bad(std::string_view text, const char* what) {
    throw std::invalid_argument("значение «" + shownValue(text) + "» " + what);
}

// Takes off plain spaces and tabs alone; no-break spaces within numbers are dealt with by
// withoutGroupSpaces.
std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Digit groups may be parted by spaces, as Russian spreadsheets show them.
std::string withoutGroupSpaces(std::string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == ' ') continue;
        if (t.substr(i, 2) == "\xC2\xA0") {  // no-break space
            // The character has two bytes: this steps over the first and the loop over the second.
            ++i;
            continue;
        }
        if (t.substr(i, 3) == "\xE2\x80\xAF") {  // narrow no-break space
            i += 2;
            continue;
        }
        out += t[i];
    }
    return out;
}

Value integerCell(std::string_view text) {
    std::string t = withoutGroupSpaces(text);
    std::string_view v = t;
    // from_chars does not accept a leading plus.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    std::int64_t i = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
    // The whole text must be used up, so 12.5, where reading stops at the point, is no integer. A
    // number too large for 64 bits is let through here to get the message about the range instead.
    if (v.empty() || p != v.data() + v.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        bad(text, "не является целым числом");
    if (ec == std::errc::result_out_of_range || i < std::numeric_limits<std::int32_t>::min() ||
        i > std::numeric_limits<std::int32_t>::max())
        bad(text, "вне диапазона 32-битных целых чисел");
    return i;
}

Value floatCell(std::string_view text) {
    // The dump writes every NaN so; any other spelling is more likely a typing slip.
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    constexpr const char* kOutOfRange =
        "вне диапазона чисел, которые хранит КПК (одинарной точности: от -3.4028235e38 до 3.4028235e38)";
    std::string t = withoutGroupSpaces(text);
    // A comma is the decimal sign, so 1,5 is 1.5 and 1,234 is 1.234. With a point as well, as in
    // 1,234.5, the text is refused. Two commas become two points, and the number then fails to
    // parse.
    if (t.find(',') != std::string::npos) {
        if (t.find('.') != std::string::npos) bad(text, "не является числом");
        std::replace(t.begin(), t.end(), ',', '.');
    }
    std::string_view v = t;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double d = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
    if (v.empty() || p != v.data() + v.size()) bad(text, "не является числом");
    // from_chars itself accepts spellings such as NaN and -nan, so they are turned away here.
    if (std::isnan(d)) bad(text, "не является числом (nan пишется только так: nan)");
    if (ec != std::errc() || !store::fitsReal(d)) bad(text, kOutOfRange);
    return d;
}

// Reads minDigits to maxDigits digits.
bool digits(std::string_view& t, int minDigits, int maxDigits, int& out) {
    // Takes digits off the front of t as it goes, up to maxDigits. On failure t may already be
    // shorter, so a caller that wants to try another form needs a copy.
    int n = 0;
    out = 0;
    while (n < maxDigits && !t.empty() && t.front() >= '0' && t.front() <= '9') {
        out = out * 10 + (t.front() - '0');
        t.remove_prefix(1);
        ++n;
    }
    return n >= minDigits;
}

bool take(std::string_view& t, char c) {
    if (t.empty() || t.front() != c) return false;
    t.remove_prefix(1);
    return true;
}

Value dateTimeCell(std::string_view text) {
    constexpr const char* kWhat = "не является датой (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ, можно со временем ЧЧ:ММ[:СС])";
    std::string_view t = text;
    int y = 0, m = 0, d = 0;
    // A copy is read ahead to learn the order: a dash after the first number means year first, as
    // in 2024-03-05; otherwise day first with points, as in 5.3.2024. The real parse then starts
    // again from t.
    std::string_view probe = t;
    int first = 0;
    if (!digits(probe, 1, 4, first)) bad(text, kWhat);
    if (!probe.empty() && probe.front() == '-') {
        if (!(digits(t, 4, 4, y) && take(t, '-') && digits(t, 1, 2, m) && take(t, '-') && digits(t, 1, 2, d)))
            bad(text, kWhat);
    } else {
        // The year needs four digits, so 05.03.24 is refused and no century has to be assumed.
        if (!(digits(t, 1, 2, d) && take(t, '.') && digits(t, 1, 2, m) && take(t, '.') && digits(t, 4, 4, y)))
            bad(text, kWhat);
    }
    // A date without a time stands for midnight.
    int h = 0, mi = 0, s = 0;
    if (!t.empty()) {
        if (!(take(t, ' ') || take(t, 'T'))) bad(text, kWhat);
        while (take(t, ' ')) {
        }
        if (!(digits(t, 1, 2, h) && take(t, ':') && digits(t, 2, 2, mi))) bad(text, kWhat);
        // Seconds may be left out, but a second colon must be followed by two digits.
        if (take(t, ':') && !digits(t, 2, 2, s)) bad(text, kWhat);
        if (!t.empty()) bad(text, kWhat);
    }
    // The right form may still name no real moment: 24:00 gets this far and is refused here.
    if (!store::IsValidDate(y, m, d) || h > 23 || mi > 59 || s > 59)
        bad(text, "не является существующими датой и временем");
    return store::ComposeDateTime(store::EncodeDate(y, m, d), store::EncodeTime(h, mi, s, 0));
}

// Lower case of ASCII and Russian letters in UTF-8; nothing else changes.
std::string lowered(std::string_view t) {
    std::string out(t);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xD0 && i + 1 < out.size()) {
            unsigned char c2 = static_cast<unsigned char>(out[i + 1]);
            // In UTF-8 а..п follow А..П by 0x20 under the same lead byte, while р..я and ё lie
            // under D1: Д, D0 94, becomes D0 B4, and Р, D0 A0, becomes D1 80. The length never
            // changes, so the text is altered in place.
            if (c2 >= 0x90 && c2 <= 0x9F) out[i + 1] = static_cast<char>(c2 + 0x20);          // А..П
            else if (c2 >= 0xA0 && c2 <= 0xAF) out[i] = '\xD1', out[i + 1] = static_cast<char>(c2 - 0x20);  // Р..Я
            else if (c2 == 0x81) out[i] = '\xD1', out[i + 1] = '\x91';                    // Ё
            ++i;
        }
    }
    return out;
}

Value booleanCell(std::string_view text) {
    const std::string t = lowered(text);
    if (t == "1" || t == "true" || t == "да" || t == "истина") return std::int64_t{1};
    if (t == "0" || t == "false" || t == "нет" || t == "ложь") return std::int64_t{0};
    bad(text, "не является логическим значением (1/0, Да/Нет, ИСТИНА/ЛОЖЬ, TRUE/FALSE)");
}

}  // namespace

std::string shownValue(std::string_view text) {
    const std::string_view kept = store::cutToCharacters(text, kShownValueCharacters);
    std::string shown;
    for (char c : kept) {
        if (c == '\0') shown += "\\0";  // a NUL would end the message where it stands
        else shown += c;
    }
    // Compares lengths within the source text, as shown may have grown from the NULs written out.
    if (kept.size() < text.size()) shown += "…";
    return shown;
}

// An empty field is null for every type. Texts are taken with their spaces; for the other types
// surrounding spaces and tabs are dropped first, so a field of spaces is null too. A value that
// does not fit throws std::invalid_argument.
Value parseCell(std::string_view text, FieldType type) {
    if (type == FieldType::Text || type == FieldType::Memo) {
        if (text.empty()) return {};
        // The handheld's texts end at a NUL: what follows would be read as the next fields.
        if (text.find('\0') != std::string_view::npos)
            throw std::invalid_argument("текст содержит нулевой байт (NUL), которого в тексте КПК быть не может; "
                                        "уберите его из файла");
        return std::string(text);
    }
    const std::string_view t = trimmed(text);
    if (t.empty()) return {};
    switch (type) {
    case FieldType::Integer: return integerCell(t);
    case FieldType::Float: return floatCell(t);
    case FieldType::DateTime: return dateTimeCell(t);
    case FieldType::Boolean: return booleanCell(t);
    default: return {};
    }
}

}  // namespace sheets
