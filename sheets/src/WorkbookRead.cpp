/*
 * Reads the first sheet of an .xlsx or .ods book held in memory into a Workbook of numbered rows
 * and typed cells. parseWorkbook opens the ZIP through Container, tells the format by the entries
 * inside and calls readXlsx or readOds. Both run expat over the parts with parseXml, whose
 * handlers gather one cell at a time and pass it to SheetBuilder, the one place where order and
 * size limits of the sheet are checked. An .xlsx needs its shared strings and styles read before
 * the sheet, because cells refer to them by index. Input that is refused ends in a SheetError
 * naming the file.
 */
#include "sheets/WorkbookRead.h"

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "sheets/FileTexts.h"
#include "sheets/SheetFormats.h"
#include "store/DateTime.h"

namespace sheets {

const char* const kLoadedFormatsText =
    "загрузить можно текст CSV (.csv), книгу Excel (.xlsx) или книгу LibreOffice (.ods); "
    "сохраните таблицу в одном из этих форматов";

namespace {

// A part of the container is read whole; a part that unpacks to more than a file to load may
// hold is refused before it fills the memory.
constexpr std::uint64_t kMaxPartBytes = kMaxCsvFileBytes;
// The texts of a sheet's cells together: as much as a CSV file to load may hold.
constexpr std::size_t kMaxSheetTextBytes = kMaxCsvFileBytes;
constexpr int kLastRow = 1 << 24;  // well past the 1048576 rows of a spreadsheet's sheet

// Never returns, so callers may use an optional or a pointer straight after the check that ends
// here.
[[noreturn]] void refuse(const std::string& fileName, const std::string& what) {
    throw SheetError(fileText(fileName) + ": " + what);
}

// ---- the container ----

class Container {
public:
    // The bytes are not copied: the 0 tells libzip that the buffer stays the caller's, so it has
    // to outlive the Container.
    Container(std::string_view bytes, const std::string& fileName) : fileName_(fileName) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) {
            archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
            // An opened archive takes over the source. After a failed open it still belongs to
            // this code and has to be freed here.
            if (!archive_) zip_source_free(source);
        }
        if (!archive_) {
            // The message may live inside the error object, so it is copied before zip_error_fini
            // releases it. The destructor does not run when a constructor throws, hence the
            // cleanup by hand.
            const std::string reason = zip_error_strerror(&error);
            zip_error_fini(&error);
            refuse(fileName_, "архив ZIP повреждён или не дочитан (" + reason + "); " + kLoadedFormatsText);
        }
        zip_error_fini(&error);
    }
    // Discard closes the archive without trying to write anything back.
    ~Container() { zip_discard(archive_); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    bool has(const std::string& name) const { return zip_name_locate(archive_, name.c_str(), 0) >= 0; }

    // An absent entry gives nullopt and the caller decides whether that matters. An entry that is
    // there but cannot be unpacked throws instead.
    std::optional<std::string> read(const std::string& name) const {
        const zip_int64_t index = zip_name_locate(archive_, name.c_str(), 0);
        if (index < 0) return std::nullopt;
        zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
        if (!file) damaged(name);
        std::string out;
        char buf[1 << 16];
        while (true) {
            const zip_int64_t n = zip_fread(file, buf, sizeof buf);
            if (n < 0) {
                zip_fclose(file);
                damaged(name);
            }
            if (n == 0) break;
            // The limit is applied to the bytes really unpacked, not to a size the archive
            // declares, and before the append, so the text never grows past it. The file handle is
            // a raw one, so each throwing path closes it first.
            if (out.size() + static_cast<std::uint64_t>(n) > kMaxPartBytes) {
                zip_fclose(file);
                refuse(fileName_, "часть " + shownValue(name) + " распаковывается больше чем в " +
                                      std::to_string(kMaxPartBytes / (1024 * 1024)) + " МиБ; загрузка столько не берёт");
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        zip_fclose(file);
        return out;
    }

private:
    [[noreturn]] void damaged(const std::string& name) const {
        refuse(fileName_, "часть " + shownValue(name) + " архива не читается (" + zip_strerror(archive_) + "); файл повреждён");
    }

    std::string fileName_;
    zip_t* archive_ = nullptr;
};

// ---- XML ----

// Element and attribute names arrive as "namespace|local"; the parts are told apart by their
// local names, whatever prefix a writer gave them.
std::string_view localName(const char* name) {
    const char* bar = std::strrchr(name, '|');
    return bar ? std::string_view(bar + 1) : std::string_view(name);
}

// Expat passes names and values in turn, ending with a null. The returned pointer is expat's own
// and holds only during the callback, so handlers copy what they keep. Null means the attribute is
// absent.
const char* attribute(const char** attributes, std::string_view local) {
    for (int i = 0; attributes[i]; i += 2)
        if (localName(attributes[i]) == local) return attributes[i + 1];
    return nullptr;
}

// One run of characters may arrive in several text() calls, so a handler has to append and may
// treat the text as complete only at the closing tag.
struct XmlHandler {
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const char** attributes) = 0;
    virtual void end(std::string_view name) = 0;
    virtual void text(std::string_view) {}
};

// Parses one part with expat; a document type declaration (and with it any entity of its own) is
// refused, as no workbook part has one. An exception from the handler stops the parse and passes on.
void parseXml(const std::string& xml, XmlHandler& handler, const std::string& fileName, const std::string& part) {
    // Carries state through expat's C callbacks. A C++ exception must not unwind through the C
    // library, so each callback that runs handler code catches it, stores it in fault and stops
    // the parser. It is thrown again once XML_Parse has returned.
    struct Context {
        XmlHandler& handler;
        XML_Parser parser;
        std::exception_ptr fault;
        bool doctype = false;
    };
    // The '|' makes expat join a namespace and a local name with that character. localName relies
    // on the same separator, so the two must change together.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreateNS(nullptr, '|'),
                                                                                  XML_ParserFree);
    if (!parser) refuse(fileName, "не хватает памяти, чтобы прочитать книгу");
    Context context{handler, parser.get(), nullptr};
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* c = static_cast<Context*>(data);
            try {
                c->handler.start(localName(name), attributes);
            } catch (...) {
                c->fault = std::current_exception();
                XML_StopParser(c->parser, XML_FALSE);
            }
        },
        [](void* data, const XML_Char* name) {
            auto* c = static_cast<Context*>(data);
            try {
                c->handler.end(localName(name));
            } catch (...) {
                c->fault = std::current_exception();
                XML_StopParser(c->parser, XML_FALSE);
            }
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int len) {
        auto* c = static_cast<Context*>(data);
        try {
            c->handler.text(std::string_view(s, static_cast<std::size_t>(len)));
        } catch (...) {
            c->fault = std::current_exception();
            XML_StopParser(c->parser, XML_FALSE);
        }
    });
    XML_SetStartDoctypeDeclHandler(parser.get(), [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* c = static_cast<Context*>(data);
        c->doctype = true;
        XML_StopParser(c->parser, XML_FALSE);
    });
    // Parsed in pieces, as a length beyond INT_MAX cannot be handed over at once.
    constexpr std::size_t kPiece = 1 << 20;
    std::size_t offset = 0;
    XML_Status status = XML_STATUS_OK;
    // The body runs at least once, so an empty part still gets its final call and expat reports
    // the missing root element. A part of 2.5 MiB goes in as 1, 1 and 0.5 MiB, with the last flag
    // set on the third piece.
    do {
        const std::size_t n = std::min(kPiece, xml.size() - offset);
        const bool last = offset + n == xml.size();
        status = XML_Parse(parser.get(), xml.data() + offset, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        offset += n;
        if (last) break;
    } while (status == XML_STATUS_OK);
    // Stopping the parser also makes the status an error, so the real causes are checked first.
    // Otherwise a handler's refusal or a DOCTYPE would be reported as broken XML.
    if (context.fault) std::rethrow_exception(context.fault);
    if (context.doctype) refuse(fileName, "часть " + shownValue(part) + " объявляет тип документа (DOCTYPE), которого в книге не бывает");
    if (status != XML_STATUS_OK)
        refuse(fileName, "часть " + shownValue(part) + " не является правильным XML (строка " +
                             std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                             XML_ErrorString(XML_GetErrorCode(parser.get())) + "); файл повреждён");
}

// ---- the sheet being read ----

// Gathers the cells of a sheet in order, within the bounds a load takes.
class SheetBuilder {
public:
    SheetBuilder(Workbook& book, const std::string& fileName) : book_(book), fileName_(fileName) {}

    // Takes rows counted from 1 and columns counted from 0. Rows must not go back, and columns
    // must grow within a row. Empty cells are dropped before any check, so they neither create a
    // row nor count towards a limit.
    void cell(int row, std::size_t column, SheetCell&& cell) {
        if (cell.kind == CellKind::Empty) return;
        if (column >= kMaxSheetColumns)
            refuse(fileName_, "лист «" + book_.sheetName + "», ячейка " + cellName(row, column) +
                                  ": значения дальше столбца " + std::to_string(kMaxSheetColumns) +
                                  " загрузка не берёт; в таблице столько столбцов не бывает");
        // A row is added only when its first filled cell arrives. Blank rows leave no entry, so a
        // row is known by its number and not by its index in the vector.
        if (book_.rows.empty() || book_.rows.back().number != row) {
            if (!book_.rows.empty() && row < book_.rows.back().number)
                refuse(fileName_, "лист «" + book_.sheetName + "»: строки идут не по порядку; файл повреждён");
            if (book_.rows.size() >= kMaxSheetRows)
                refuse(fileName_, "лист «" + book_.sheetName + "»: строк больше " + std::to_string(kMaxSheetRows) +
                                      ", а в таблице может быть не больше 65535 (столько записей вмещает файл КПК)");
            book_.rows.push_back(SheetRow{row, {}});
        }
        std::vector<SheetCell>& cells = book_.rows.back().cells;
        if (column < cells.size())
            refuse(fileName_, "лист «" + book_.sheetName + "», ячейка " + cellName(row, column) +
                                  ": ячейка встречается дважды или не по порядку; файл повреждён");
        // Cells skipped on the way count too, because they take memory. With A and B filled, a
        // cell in E (column 4) adds 4 + 1 - 2 = 3: two blanks and itself.
        const std::size_t added = column + 1 - cells.size();
        if (cellCount_ + added > kMaxSheetCells)
            refuse(fileName_, "лист «" + book_.sheetName + "»: ячеек больше " + std::to_string(kMaxSheetCells) +
                                  ", загрузка столько не берёт; разделите лист на части");
        cellCount_ += added;
        // A cell may repeat a text (a shared string, an .ods cell or row repeated): the texts are
        // bounded by bytes too, as a CSV file is.
        textBytes_ += cell.text.size();
        if (textBytes_ > kMaxSheetTextBytes)
            refuse(fileName_, "лист «" + book_.sheetName + "»: текста в ячейках больше " +
                                  std::to_string(kMaxSheetTextBytes / (1024 * 1024)) +
                                  " МиБ, загрузка столько не берёт; разделите лист на части");
        // Fills the gap with default cells, so that the pushed cell lands exactly at index column.
        // The duplicate check above guarantees that resize never cuts filled cells off.
        cells.resize(column);
        cells.push_back(std::move(cell));
    }

private:
    Workbook& book_;
    // Held by reference, like the book: both have to outlive the builder.
    const std::string& fileName_;
    std::size_t cellCount_ = 0, textBytes_ = 0;
};

// from_chars takes neither a leading plus nor blanks, so they are cut off first. The whole text
// must then be a number: " +12.5 " gives 12.5, while "12abc", an empty text, "inf" and "nan" give
// false. On false, out may already have been changed.
bool parseNumber(std::string_view text, double& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// YYYY-MM-DD with an optional THH:MM:SS and fraction, as both formats write a date-time value;
// the day count of the 1900 date system, rounded to the second.
std::optional<double> isoDateTime(std::string_view t) {
    // Reads exactly the given count of digits and removes them from the front of t. On failure t
    // stays as it was, so the part not yet read is always what t holds.
    auto number = [&](std::size_t digits, int& out) {
        if (t.size() < digits) return false;
        out = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        t.remove_prefix(digits);
        return true;
    };
    auto take = [&](char c) {
        if (t.empty() || t.front() != c) return false;
        t.remove_prefix(1);
        return true;
    };
    int y, m, d, h = 0, mi = 0, s = 0;
    if (!(number(4, y) && take('-') && number(2, m) && take('-') && number(2, d))) return std::nullopt;
    double fraction = 0;
    if (take('T')) {
        if (!(number(2, h) && take(':') && number(2, mi))) return std::nullopt;
        if (take(':') && !number(2, s)) return std::nullopt;
        if (!t.empty() && t.front() == '.') {
            // The digits are put after a "0" so that parseNumber can read them. For ".25Z", f
            // becomes "0.25" and its size less one, 3, is removed from t, leaving "Z".
            std::string f = "0";
            f += t.substr(0, t.find_first_not_of("0123456789", 1));
            t.remove_prefix(f.size() - 1);
            if (!parseNumber(f, fraction)) return std::nullopt;
        }
        // A closing Z is accepted and shifts nothing. An offset such as +03:00 stays in t and
        // makes the check below reject the text.
        take('Z');
    }
    if (!t.empty() || !store::IsValidDate(y, m, d) || h > 23 || mi > 59 || s > 59) return std::nullopt;
    const double day = store::EncodeDate(y, m, d);
    if (day < 0) return std::nullopt;
    // The time is added as a part of the day: 12:00:00 is 43200 / 86400 = 0.5.
    return dateTimeFromWorkbook(day + ((h * 60.0 + mi) * 60.0 + s + fraction) / 86400.0);
}

// ---- xlsx ----

std::string directoryOf(const std::string& part) {
    // The slash is kept, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and a
    // part at the top gives an empty text.
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target, relative to the folder of the part it belongs to, as a name in the
// container.
std::string resolvedPart(const std::string& base, const std::string& target) {
    // A target with a leading slash counts from the container's top, any other from the base
    // part's folder. For base "xl/worksheets/sheet1.xml", target "../styles.xml" gives
    // "xl/worksheets/../styles.xml" and, after the loop, "xl/styles.xml".
    std::string path = target.size() && target[0] == '/' ? target.substr(1) : directoryOf(base) + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string piece = path.substr(start, end - start);
        if (piece == "..") {
            // A ".." at the top has nothing to remove and is dropped, so the result never starts
            // with one.
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// The relationships of a part: type and target by ID.
struct Relationship {
    std::string type, target;
};

std::map<std::string, Relationship> relationshipsOf(const Container& zip, const std::string& part,
                                                    const std::string& fileName) {
    // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels". An empty part name
    // stands for the package itself and gives "_rels/.rels".
    const std::string name = directoryOf(part) + "_rels/" + part.substr(directoryOf(part).size()) + ".rels";
    std::map<std::string, Relationship> out;
    const std::optional<std::string> xml = zip.read(name);
    // A part without a relationships file simply has none. It is for the caller to refuse if it
    // misses one it needs.
    if (!xml) return out;
    struct Handler : XmlHandler {
        std::map<std::string, Relationship>& out;
        std::string part;
        explicit Handler(std::map<std::string, Relationship>& o, std::string p) : out(o), part(std::move(p)) {}
        void start(std::string_view name, const char** a) override {
            if (name != "Relationship") return;
            const char* id = attribute(a, "Id");
            const char* type = attribute(a, "Type");
            const char* target = attribute(a, "Target");
            const char* mode = attribute(a, "TargetMode");
            // An external target is an address outside the container, not an entry name, so it is
            // left out. If an ID occurs twice, the later one replaces the earlier.
            if (id && type && target && !(mode && std::strcmp(mode, "External") == 0))
                out[id] = Relationship{type, resolvedPart(part, target)};
        }
        void end(std::string_view) override {}
    } handler(out, part);
    parseXml(*xml, handler, fileName, name);
    return out;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Characters XML cannot carry as they are (a carriage return) stand in an xlsx text as _xHHHH_,
// and a text's own "_x" as _x005F_x.
std::string unescapedText(std::string text) {
    if (text.find("_x") == std::string::npos) return text;
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape takes seven characters: "_x", four hex digits and "_". So "_x000D_" becomes a
        // carriage return, while in "_x005F_x0041_" only the first seven turn into "_" and the
        // rest is copied, giving "_x0041_".
        if (text.compare(i, 2, "_x") == 0 && i + 6 < text.size() && text[i + 6] == '_') {
            int cp = 0;
            bool ok = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) ok = ok && hex(text[k]) >= 0, cp = cp * 16 + std::max(hex(text[k]), 0);
            // Half of a surrogate pair has no UTF-8 form of its own, so such an escape stays as
            // written, as does one with a character that is not a hex digit.
            if (ok && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                // Encodes the code point as UTF-8 in one, two or three bytes. 0x416 takes two:
                // 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 = 0x96. Four hex digits cannot reach a
                // four-byte form.
                if (cp < 0x80) {
                    out += static_cast<char>(cp);
                } else if (cp < 0x800) {
                    out += static_cast<char>(0xC0 | (cp >> 6));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (cp >> 12));
                    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (cp & 0x3F));
                }
                // Six here and one from the loop's own step pass over the whole escape. The
                // decoded character is therefore never examined as the start of another.
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The texts of <si> (shared strings) or <is> (a cell's own): the <t> of the item or of its runs,
// without the phonetic guides.
class RichText {
public:
    // phonetic_ is a depth and not a flag, and a <t> opened while it is above zero is not
    // collected.
    void start(std::string_view name) {
        if (name == "rPh") ++phonetic_;
        else if (name == "t" && !phonetic_) inText_ = true;
    }
    void end(std::string_view name) {
        if (name == "rPh") --phonetic_;
        else if (name == "t") inText_ = false;
    }
    void text(std::string_view s) {
        if (inText_) text_ += s;
    }
    // Hands over the text and resets the state, so handlers also call it just to clear what is
    // left from an earlier item. Escapes are undone here and not in text(), because expat may
    // split one between two calls.
    std::string take() {
        std::string t = unescapedText(std::move(text_));
        text_.clear();
        inText_ = false;
        phonetic_ = 0;
        return t;
    }

private:
    std::string text_;
    bool inText_ = false;
    int phonetic_ = 0;
};

std::vector<std::string> sharedStrings(const Container& zip, const std::string& part, const std::string& fileName) {
    std::vector<std::string> out;
    const std::optional<std::string> xml = zip.read(part);
    // A book without this part yields an empty list. A cell that then refers to a shared string is
    // refused in XlsxSheet::cell.
    if (!xml) return out;
    struct Handler : XmlHandler {
        std::vector<std::string>& out;
        RichText rich;
        bool inItem = false;
        std::size_t bytes = 0;
        explicit Handler(std::vector<std::string>& o) : out(o) {}
        void start(std::string_view name, const char**) override {
            if (name == "si") inItem = true, rich.take();
            else if (inItem) rich.start(name);
        }
        void end(std::string_view name) override {
            if (name == "si") {
                // Each item is stored, even an empty one: cells refer to these strings by
                // position, and a skipped item would shift all those after it.
                out.push_back(rich.take());
                inItem = false;
            } else if (inItem) {
                rich.end(name);
            }
        }
        void text(std::string_view s) override {
            if (inItem) rich.text(s);
        }
    } handler(out);
    parseXml(*xml, handler, fileName, part);
    return out;
}

// Whether a number format shows a date or a time: a day, month, year, hour or second code outside
// quotes, escapes and brackets (colours, conditions; [h] of elapsed hours counts).
bool isDateFormatCode(std::string_view code) {
    // By these rules "dd.mm.yyyy" and "[h]:mm" are dates, while "[Red]0.00" and "0.0\" days\"" are
    // not: the letters in the last two stand only inside brackets or quotes.
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            if (c == '"') quoted = false;
            continue;
        }
        // A backslash, an underscore and an asterisk each take the next character with them, so in
        // "\d" the d is a literal and must not count as a day.
        if (c == '"') quoted = true;
        else if (c == '\\' || c == '_' || c == '*') ++i;
        else if (c == '[') {
            const std::size_t close = code.find(']', i);
            if (close == std::string_view::npos) return false;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            // Brackets count only when nothing but hour, minute or second letters is inside, which
            // keeps a colour name with an h or an s in it from passing as a time.
            if (!inside.empty() && std::strchr("hHmMsS", inside.front()) && inside.find_first_not_of("hHmMsS") == std::string_view::npos)
                return true;
            i = close;
        } else if (std::strchr("dDmMyYhHsS", c)) {
            return true;
        }
    }
    return false;
}

// The number formats 14 to 22 and 45 to 47 are the built-in dates and times of the format. A book
// may use them by ID without defining them, so they have to be known by number.
bool isBuiltInDateFormat(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// For each cell style (the s of a cell), whether it shows a date.
std::vector<bool> dateStyles(const Container& zip, const std::string& part, const std::string& fileName) {
    std::vector<bool> out;
    const std::optional<std::string> xml = zip.read(part);
    if (!xml) return out;
    struct Handler : XmlHandler {
        std::vector<bool>& out;
        std::map<int, bool> custom;
        int depth = 0, cellXfs = 0;
        explicit Handler(std::vector<bool>& o) : out(o) {}
        // Gives -1 for a missing or unreadable number, which is no built-in date format.
        static int number(const char* s) {
            int v = -1;
            if (s) std::from_chars(s, s + std::strlen(s), v);
            return v;
        }
        void start(std::string_view name, const char** a) override {
            if (name == "numFmt") {
                const char* code = attribute(a, "formatCode");
                custom[number(attribute(a, "numFmtId"))] = code && isDateFormatCode(code);
            } else if (name == "cellXfs") {
                ++cellXfs;
            } else if (name == "xf" && cellXfs) {
                // Only the xf elements inside cellXfs are what a cell's s points at. Those of
                // other lists would shift the positions. A format defined in the book wins over
                // the built-in meaning of its ID, which works because the numFmt elements come
                // before cellXfs.
                const int id = number(attribute(a, "numFmtId"));
                const auto c = custom.find(id);
                out.push_back(c != custom.end() ? c->second : isBuiltInDateFormat(id));
            }
        }
        void end(std::string_view name) override {
            if (name == "cellXfs") --cellXfs;
        }
    } handler(out);
    parseXml(*xml, handler, fileName, part);
    return out;
}

// "B7" into column 1 and row 7; false when the reference is not one.
bool cellReference(const char* r, std::size_t& column, int& row) {
    // The letters are digits of base 26 with A as 1: for "AB12", c is 1 * 26 + 2 = 28, so the
    // column is 27 counted from 0, and the row is 12. Over four letters or eight digits the loops
    // stop early, the rest fails the check, and the row always fits an int. column and row are
    // written only on success.
    std::size_t c = 0;
    const char* p = r;
    int letters = 0;
    while (*p >= 'A' && *p <= 'Z' && letters < 4) c = c * 26 + static_cast<std::size_t>(*p++ - 'A' + 1), ++letters;
    if (!letters) return false;
    long long n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 8) n = n * 10 + (*p++ - '0'), ++digits;
    if (*p || !digits || n < 1) return false;
    column = c - 1;
    row = static_cast<int>(n);
    return true;
}

// Turns the sheet's XML events into cells. start() gathers the attributes of a <c>, text() its
// content, and only the closing tag makes the SheetCell, when all of it is known. row_ counts from
// 1, and column_ counts from 0. The strings, styles and names are held by reference and must
// outlive the parse.
class XlsxSheet : public XmlHandler {
public:
    XlsxSheet(SheetBuilder& builder, const std::vector<std::string>& strings, const std::vector<bool>& dates,
              const std::string& fileName, const std::string& sheetName)
        : builder_(builder), strings_(strings), dates_(dates), fileName_(fileName), sheetName_(sheetName) {}

    void start(std::string_view name, const char** a) override {
        if (name == "row") {
            const char* r = attribute(a, "r");
            int n = 0;
            // The row number is optional. If it is absent, unreadable or not above the current
            // one, the row is taken as the next: after row 5, a row without r is row 6.
            if (r && std::from_chars(r, r + std::strlen(r), n).ec == std::errc() && n > row_) {
                if (n > kLastRow) fail(shownValue(r), "номер строки больше, чем бывает в листе");
                row_ = n;
            } else {
                ++row_;
            }
            column_ = 0;
        } else if (name == "c") {
            inCell_ = true;
            const char* r = attribute(a, "r");
            std::size_t column = column_;
            int row = row_;
            // A cell without a reference stands right after the one before it, so column and row
            // start from the running position. One with a reference may skip columns but must name
            // the row it stands in.
            if (r && !cellReference(r, column, row)) fail(cellName(row_, column_), "ссылка на ячейку «" + shownValue(r) + "» неверна");
            if (row != row_) fail(shownValue(r), "ячейка стоит не в своей строке");
            column_ = column;
            const char* t = attribute(a, "t");
            type_ = t ? t : "n";
            const char* s = attribute(a, "s");
            // A cell with no s uses style 0, the first entry of the style list.
            style_ = 0;
            if (s) std::from_chars(s, s + std::strlen(s), style_);
            value_.clear();
            // The result is thrown away on purpose: the call only clears text left by an earlier
            // cell.
            rich_.take();
        } else if (inCell_ && name == "v") {
            inValue_ = true;
        } else if (inCell_ && name == "is") {
            inInline_ = true;
        } else if (inInline_) {
            rich_.start(name);
        }
    }

    void end(std::string_view name) override {
        // The closing "is" is tested before inInline_, so that it ends the inline text instead of
        // being passed on to rich_.
        if (name == "v") {
            inValue_ = false;
        } else if (name == "is") {
            inInline_ = false;
        } else if (inInline_) {
            rich_.end(name);
        } else if (name == "c" && inCell_) {
            inCell_ = false;
            // A cell without a value comes out Empty and the builder drops it, yet it still moves
            // column_ on, which the next cell without a reference depends on.
            builder_.cell(row_, column_, cell());
            ++column_;
        }
    }

    void text(std::string_view s) override {
        if (inValue_) value_ += s;
        else if (inInline_) rich_.text(s);
    }

private:
    [[noreturn]] void fail(const std::string& cell, const std::string& what) const {
        refuse(fileName_, "лист «" + sheetName_ + "», ячейка " + cell + ": " + what);
    }

    // Builds the cell from what start() and text() gathered, by the type in t. A number or date
    // cell with no value, such as one that has only a style, stays Empty. An unknown type is
    // refused rather than guessed at.
    SheetCell cell() {
        SheetCell c;
        const std::string here = cellName(row_, column_);
        if (type_ == "inlineStr") {
            c.kind = CellKind::Text;
            c.text = rich_.take();
        } else if (type_ == "s") {
            // The whole value has to be an index below the count of shared strings. An empty value
            // fails as well.
            std::size_t index = 0;
            auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), index);
            if (ec != std::errc() || end != value_.data() + value_.size() || index >= strings_.size())
                fail(here, "нет общей строки с номером «" + shownValue(value_) + "»; файл повреждён");
            c.kind = CellKind::Text;
            c.text = strings_[index];
        } else if (type_ == "str") {
            c.kind = CellKind::Text;
            // A formula's text result stands in <v> and bypasses rich_, so its escapes are undone
            // here.
            c.text = unescapedText(value_);
        } else if (type_ == "b") {
            if (value_ != "0" && value_ != "1") fail(here, "логическое значение «" + shownValue(value_) + "» неверно");
            c.kind = CellKind::Boolean;
            c.number = value_ == "1";
        } else if (type_ == "e") {
            c.kind = CellKind::Error;
            c.text = value_;
        } else if (type_ == "d") {
            if (value_.empty()) return c;
            const std::optional<double> d = isoDateTime(value_);
            if (!d) fail(here, "дата «" + shownValue(value_) + "» неверна");
            c.kind = CellKind::DateTime;
            c.number = *d;
        } else if (type_ == "n") {
            if (value_.empty()) return c;
            if (!parseNumber(value_, c.number)) fail(here, "число «" + shownValue(value_) + "» неверно");
            // A date is stored as a plain number and only the style tells it apart: 45292 in a
            // date style is a DateTime, in another a Number. A style index outside the list counts
            // as no date.
            const bool date = style_ >= 0 && static_cast<std::size_t>(style_) < dates_.size() && dates_[style_];
            c.kind = date ? CellKind::DateTime : CellKind::Number;
        } else {
            fail(here, "тип ячейки «" + shownValue(type_) + "» неизвестен");
        }
        return c;
    }

    SheetBuilder& builder_;
    const std::vector<std::string>& strings_;
    const std::vector<bool>& dates_;
    const std::string& fileName_;
    const std::string& sheetName_;
    int row_ = 0;
    std::size_t column_ = 0;
    bool inCell_ = false, inValue_ = false, inInline_ = false;
    std::string type_, value_;
    int style_ = 0;
    RichText rich_;
};

// Follows the relationships from the package to the book and from the book to its sheet, strings
// and styles, as the parts may have names other than the usual ones.
Workbook readXlsx(const Container& zip, const std::string& fileName) {
    constexpr std::string_view kDocument = "/officeDocument";
    std::string workbookPart = "xl/workbook.xml";
    // The usual name set above is used only when the package names no main part. Comparing just
    // the end of the type accepts both the transitional and the strict namespace.
    for (const auto& [id, rel] : relationshipsOf(zip, "", fileName))
        if (endsWith(rel.type, kDocument)) workbookPart = rel.target;
    const std::optional<std::string> workbookXml = zip.read(workbookPart);
    if (!workbookXml) refuse(fileName, "в архиве нет книги (" + shownValue(workbookPart) + "); " + kLoadedFormatsText);

    struct Sheets : XmlHandler {
        std::string name, id;
        bool found = false;
        void start(std::string_view element, const char** a) override {
            // Only the first sheet listed in the book is loaded. Its order here counts, not the
            // number in its part's name.
            if (element != "sheet" || found) return;
            const char* n = attribute(a, "name");
            // This is the r:id that leads to a relationship. The sheetId attribute has a different
            // local name, so the two are not mixed up.
            const char* r = attribute(a, "id");
            name = n ? n : "";
            id = r ? r : "";
            found = true;
        }
        void end(std::string_view) override {}
    } sheets;
    parseXml(*workbookXml, sheets, fileName, workbookPart);
    if (!sheets.found) refuse(fileName, "в книге нет ни одного листа");

    const auto rels = relationshipsOf(zip, workbookPart, fileName);
    std::string sheetPart, stringsPart, stylesPart;
    for (const auto& [id, rel] : rels) {
        // The sheet is found by its ID, as all sheets share one relationship type. The strings and
        // styles are found by type.
        if (id == sheets.id) sheetPart = rel.target;
        if (endsWith(rel.type, "/sharedStrings")) stringsPart = rel.target;
        if (endsWith(rel.type, "/styles")) stylesPart = rel.target;
    }
    Workbook book;
    book.sheetName = shownValue(sheets.name);  // the sheet's name is only ever shown
    const std::optional<std::string> sheetXml = sheetPart.empty() ? std::nullopt : zip.read(sheetPart);
    if (!sheetXml) refuse(fileName, "лист «" + book.sheetName + "» не найден в архиве; файл повреждён");
    // Both lists have to be complete before the sheet is parsed and stay alive until it ends,
    // because XlsxSheet keeps references to them.
    const std::vector<std::string> strings = stringsPart.empty() ? std::vector<std::string>{} : sharedStrings(zip, stringsPart, fileName);
    const std::vector<bool> dates = stylesPart.empty() ? std::vector<bool>{} : dateStyles(zip, stylesPart, fileName);
    SheetBuilder builder(book, fileName);
    XlsxSheet sheet(builder, strings, dates, fileName, book.sheetName);
    parseXml(*sheetXml, sheet, fileName, sheetPart);
    return book;
}

// ---- ods ----

// At most one past what any sheet may hold, so that adding it to a row or column number cannot
// wrap around: a count beyond that is refused by the bounds it passes all the same.
std::size_t repeatCount(const char* s) {
    // A missing, zero, negative or unreadable count means 1, so the element itself is always taken
    // once.
    std::size_t n = 1;
    if (s) {
        auto [end, ec] = std::from_chars(s, s + std::strlen(s), n);
        if (ec != std::errc() || n < 1) n = 1;
    }
    return std::min<std::size_t>(n, kMaxSheetCells + 1);
}

// Reads the first table of content.xml. In this format a repeated cell or row is written once with
// a count, so a row's cells wait in rowCells_ until the row closes and are then passed to the
// builder as often as needed. tables_ is the nesting depth, and done_ makes everything after the
// first table pass unread.
class OdsSheet : public XmlHandler {
public:
    OdsSheet(Workbook& book, SheetBuilder& builder, const std::string& fileName)
        : book_(book), builder_(builder), fileName_(fileName) {}

    void start(std::string_view name, const char** a) override {
        if (done_) return;
        if (name == "table") {
            if (tables_++ == 0) {
                const char* n = attribute(a, "name");
                book_.sheetName = shownValue(n ? n : "");  // only ever shown
            }
            return;
        }
        if (tables_ != 1) return;  // a table inside a cell's frame is not the sheet's
        if (name == "table-row") {
            rowRepeat_ = repeatCount(attribute(a, "number-rows-repeated"));
            column_ = 0;
            rowCells_.clear();
        } else if (name == "table-cell" || name == "covered-table-cell") {
            inCell_ = true;
            columnRepeat_ = repeatCount(attribute(a, "number-columns-repeated"));
            cell_ = SheetCell{};
            paragraphs_ = 0;
            text_.clear();
            const char* type = attribute(a, "value-type");
            const std::string t = type ? type : "";
            // row_ counts finished rows, so the row being read is row_ + 1, here and in the other
            // messages.
            const std::string here = cellName(row_ + 1, column_);
            if (t == "float" || t == "percentage" || t == "currency") {
                const char* v = attribute(a, "value");
                // The value comes from the attribute and not from the text shown, which depends on
                // format and language: a cell that shows "12,50" carries the value 12.5.
                if (!v || !parseNumber(v, cell_.number)) fail(here, "число «" + shownValue(v ? v : "") + "» неверно");
                cell_.kind = CellKind::Number;
            } else if (t == "date") {
                const char* v = attribute(a, "date-value");
                const std::optional<double> d = v ? isoDateTime(v) : std::nullopt;
                if (!d) fail(here, "дата «" + shownValue(v ? v : "") + "» неверна");
                cell_.kind = CellKind::DateTime;
                cell_.number = *d;
            } else if (t == "boolean") {
                const char* v = attribute(a, "boolean-value");
                cell_.kind = CellKind::Boolean;
                // Anything but "true", a missing value included, reads as false.
                cell_.number = v && std::strcmp(v, "true") == 0;
            } else if (!t.empty()) {
                cell_.kind = CellKind::Text;  // a string, or a time of day, taken as it shows
            }
            // Set when the value came from attributes. The cell's paragraphs then only repeat it
            // as shown, and end() ignores them.
            typed_ = cell_.kind != CellKind::Text && cell_.kind != CellKind::Empty;
        } else if (inCell_ && name == "annotation") {
            // A note attached to a cell has paragraphs of its own. While skipped_ is above zero
            // they stay out of the cell's text.
            ++skipped_;
        } else if (inCell_ && !skipped_) {
            if (name == "p" || name == "h") {
                // The line break goes before each paragraph but the first, so "a" and "b" give
                // "a\nb" with none at the end.
                if (paragraphs_++) text_ += '\n';
            } else if (name == "s") {
                // A run of spaces is written as one element with a count: c="3" is three spaces.
                // The count is cut to 65536 before the string is made, so a huge one cannot claim
                // memory ahead of the check in addText.
                addText(std::string(std::min<std::size_t>(repeatCount(attribute(a, "c")), 1 << 16), ' '));
            } else if (name == "tab") {
                text_ += '\t';
            } else if (name == "line-break") {
                text_ += '\n';
            }
        }
    }

    void end(std::string_view name) override {
        if (done_) return;
        if (name == "table") {
            if (--tables_ == 0) done_ = true;
            return;
        }
        if (tables_ != 1) return;
        if (name == "annotation" && skipped_) {
            --skipped_;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            inCell_ = false;
            // Text is taken for cells declared as text and for those with no type but with a
            // paragraph. A cell with an empty paragraph stays an empty Text, while one without any
            // paragraph becomes Empty.
            if (!typed_ && (cell_.kind == CellKind::Text || paragraphs_)) {
                cell_.kind = CellKind::Text;
                cell_.text = std::move(text_);
                if (cell_.text.empty() && !paragraphs_) cell_.kind = CellKind::Empty;
            }
            // Empty cells are not copied, so the long repeated blanks that fill a row to its end
            // cost nothing but the step of column_ below.
            if (cell_.kind != CellKind::Empty) {
                // Checked before the loop so that a huge count makes no copies. The min keeps the
                // unsigned subtraction from wrapping once column_ is past the limit. The builder
                // refuses the column passed here, so this call throws and the loop is not reached.
                if (columnRepeat_ > kMaxSheetColumns - std::min(column_, kMaxSheetColumns))
                    builder_.cell(row_ + 1, kMaxSheetColumns, SheetCell(cell_));  // refused there
                for (std::size_t i = 0; i < columnRepeat_; ++i) rowCells_.emplace_back(column_ + i, cell_);
            }
            // Limited to one past the column limit: enough for a later filled cell to be refused,
            // and too little for column_ to wrap around.
            column_ += std::min(columnRepeat_, kMaxSheetColumns + 1);
        } else if (name == "table-row") {
            if (rowCells_.empty()) {
                // Blank rows only move the counter, so a tail of a million of them takes no time.
                // The cap keeps the result within an int.
                row_ = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(row_) + rowRepeat_, kLastRow));
            } else {
                // Each repeat becomes a row of its own, and the builder's limits on rows, cells
                // and text end the loop by throwing when the count is too large. The cells are
                // copied because the next repeat needs them again.
                for (std::size_t r = 0; r < rowRepeat_; ++r) {
                    ++row_;
                    for (const auto& [column, cell] : rowCells_) builder_.cell(row_, column, SheetCell(cell));
                }
            }
        }
    }

    void text(std::string_view s) override {
        // Characters outside a paragraph are just the layout of the XML between elements, so
        // nothing is taken before the first paragraph of a cell.
        if (inCell_ && !skipped_ && paragraphs_) addText(s);
    }

private:
    // One cell's text is held whole before it is a cell: bounded as all the sheet's texts are.
    void addText(std::string_view s) {
        // Checked before the append. The builder sees the text only when the row closes, which
        // would be too late to keep one cell from filling the memory.
        if (text_.size() + s.size() > kMaxSheetTextBytes)
            fail(cellName(row_ + 1, column_), "текст ячейки больше " + std::to_string(kMaxSheetTextBytes / (1024 * 1024)) +
                                                  " МиБ, загрузка столько не берёт");
        text_ += s;
    }

    [[noreturn]] void fail(const std::string& cell, const std::string& what) const {
        refuse(fileName_, "лист «" + book_.sheetName + "», ячейка " + cell + ": " + what);
    }

    Workbook& book_;
    SheetBuilder& builder_;
    const std::string& fileName_;
    int tables_ = 0;
    bool done_ = false;
    int row_ = 0;  // the rows read so far
    std::size_t column_ = 0, rowRepeat_ = 1, columnRepeat_ = 1;
    bool inCell_ = false, typed_ = false;
    int skipped_ = 0, paragraphs_ = 0;
    SheetCell cell_;
    std::string text_;
    std::vector<std::pair<std::size_t, SheetCell>> rowCells_;
};

// OdsSheet sets the sheet's name in the book during the parse. The builder shares that book, so
// its messages show the name too.
Workbook readOds(const Container& zip, const std::string& fileName) {
    const std::optional<std::string> content = zip.read("content.xml");
    if (!content) refuse(fileName, "в книге нет content.xml; файл повреждён");
    Workbook book;
    SheetBuilder builder(book, fileName);
    OdsSheet sheet(book, builder, fileName);
    parseXml(*content, sheet, fileName, "content.xml");
    return book;
}

}  // namespace

// The length is given explicitly and substr accepts short input, so fewer than four bytes give
// false. These are the bytes of a file entry's header, so an archive without entries, which starts
// differently, is not recognised.
bool startsAsZip(std::string_view bytes) { return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4); }

// The bytes are needed only during the call: the Workbook returned owns its texts, and the
// container is closed on the way out.
Workbook parseWorkbook(std::string_view bytes, const std::string& fileName) {
    const Container zip(bytes, fileName);
    // An OpenDocument file names its kind in this entry, so it is checked first and compared in
    // full. A text document of the same family has the entry too and is refused by what it says.
    if (const std::optional<std::string> mimetype = zip.read("mimetype")) {
        if (*mimetype == "application/vnd.oasis.opendocument.spreadsheet") return readOds(zip, fileName);
        refuse(fileName, "это не книга LibreOffice Calc (" + shownValue(*mimetype) + "); " + kLoadedFormatsText);
    }
    if (zip.has("[Content_Types].xml") && (zip.has("xl/workbook.xml") || zip.has("_rels/.rels"))) {
        // Word and PowerPoint files also have the content types and the package relationships, so
        // they get this far and are told apart by their own main part.
        if (zip.has("word/document.xml") || zip.has("ppt/presentation.xml"))
            refuse(fileName, std::string("это документ Word или PowerPoint, а не книга; ") + kLoadedFormatsText);
        return readXlsx(zip, fileName);
    }
    refuse(fileName, std::string("это архив ZIP, но не книга Excel или LibreOffice; ") + kLoadedFormatsText);
}

// The reverse of cellReference: there is no zero digit, so 1 is subtracted before each division.
// Column 27 starts as c = 28: 27 % 26 = 1 gives B, 27 / 26 = 1 leaves c = 1, which gives A in
// front, so row 12 yields "AB12".
std::string cellName(int row, std::size_t column) {
    std::string letters;
    std::size_t c = column + 1;
    while (c > 0) {
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
        c = (c - 1) / 26;
    }
    return letters + std::to_string(row);
}

// The column's name is added in brackets only when there is one, so the place ends as "B7 (name)"
// or just "B7".
std::string cellPlaceText(const std::string& fileName, const std::string& sheet, int row, std::size_t column,
                          const std::string& columnName) {
    std::string s = fileText(fileName) + ", лист «" + sheet + "», ячейка " + cellName(row, column);
    if (!columnName.empty()) s += " (" + columnName + ")";
    return s;
}

}  // namespace sheets
