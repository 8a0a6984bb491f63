#include "handheld/RecordLayouts.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "handheld/Cp1251.h"
#include "store/DateTime.h"
#include "store/Field.h"
#include "store/Table.h"
#include "store/TableLoad.h"
#include "store/TableScan.h"
#include "store/ValueCheck.h"

namespace handheld {

namespace {

using store::Field;
using store::TDM;
using store::Table;

// Bytes of a record other than its strings' characters (zero bytes included).
constexpr int kProductsFixedSize = 26;
constexpr int kCategoriesFixedSize = 5;
constexpr int kCurrenciesFixedSize = 9;
constexpr int kStoresStateSize = 12;
constexpr int kStoresListFixedSize = 6;
constexpr int kReqPosSize = 42;
constexpr int kRequestsFixedSize = 44;
constexpr int kCustomersFixedSize = 6;

static_assert(kProductsFixedSize + kMaxNameBytes + kMaxNotesBytes <= kRecordBufferSize,
              "the largest record must fit the record buffer");
static_assert(kRequestsFixedSize + kMaxNotesBytes <= kRecordBufferSize,
              "the largest record must fit the record buffer");

// Shared by all bytes callbacks; valid from one bytes call to the next.
std::uint8_t recordBuffer[kRecordBufferSize];

// Export texts of the current row, kept between the calls to spare an allocation per record.
std::string nameBytes, notesBytes, scratch;

void stripCarriageReturnsInto(std::string_view text, std::string& out) {
    out.clear();
    for (char ch : text)
        if (ch != '\r') out.push_back(ch);
}

// ---- export helpers -------------------------------------------------------------------------

// The record being built, counted from 0, for naming a row without an ID.
int exportIndex = 0;

[[noreturn]] void refuseRow(const Field* f, const char* why) {
    Table& t = f->DataSet();
    const std::string row = t.Def().keyed ? "ID " + store::shownValue(t.Fields()[0]->AsValue())
                                          : "запись " + std::to_string(exportIndex + 1);
    throw ExportValueError(t.Name() + ", " + row + ", поле " + f->FieldName() + ": значение " +
                           store::shownValue(f->AsValue()) + " недопустимо: " + why);
}

// A value that does not fit its column (a store edited by other means) would reach the handheld as
// some other value, or shift the fields after it: the row is refused instead.
const store::Value& checked(const Field* f) {
    const store::Value& v = f->AsValue();
    if (const char* why = store::misfitOf(f->DataType(), v)) refuseRow(f, why);
    return v;
}

// The text of a column, read in place when the store holds text (every walk reads each row twice).
std::string_view columnText(const Field* f, std::string& spare) {
    if (const auto* s = std::get_if<std::string>(&checked(f))) return *s;
    spare = f->AsString();
    return spare;
}

// A text column's Windows-1251 bytes. Simple text (nearly all) is checked by its conversion;
// any other is checked as every value is, then converted.
void exportText(const Field* f, std::string& out) {
    const auto* s = std::get_if<std::string>(&f->AsValue());
    if (s && store::utf8ToCp1251IfSimple(*s, out)) return;
    utf8ToCp1251(columnText(f, scratch), out);
}

// The NAME column as the handheld stores it: Windows-1251 bytes.
const std::string& exportName(const Field* f) {
    exportText(f, nameBytes);
    if (nameBytes.size() > static_cast<std::size_t>(kMaxNameBytes)) nameBytes.resize(kMaxNameBytes);
    return nameBytes;
}

// A NOTES column: Windows-1251, carriage returns removed, cut to what the handheld's notes buffer
// holds. One byte per character, so the cut never splits one.
const std::string& exportNotes(const Field* f) {
    exportText(f, notesBytes);
    notesBytes.erase(std::remove(notesBytes.begin(), notesBytes.end(), '\r'), notesBytes.end());
    if (notesBytes.size() > static_cast<std::size_t>(kMaxNotesBytes)) notesBytes.resize(kMaxNotesBytes);
    return notesBytes;
}

// A NaN changes width by its bits, not by a conversion, which would set the quiet bit of a
// signalling one and, narrowing, could drop its payload: a NaN from the handheld goes back as it
// came. Sign, all-ones exponent, and the single's 23 fraction bits at the top of the double's 52.
constexpr int kFractionShift = 52 - 23;

double widenNaN(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const std::uint64_t wide = (std::uint64_t{bits >> 31} << 63) | (std::uint64_t{0x7FF} << 52) |
                               (std::uint64_t{bits & 0x7FFFFFu} << kFractionShift);
    double d;
    std::memcpy(&d, &wide, sizeof d);
    return d;
}

float narrowNaN(double v) {
    std::uint64_t wide;
    std::memcpy(&wide, &v, sizeof wide);
    std::uint32_t fraction = static_cast<std::uint32_t>(wide >> kFractionShift) & 0x7FFFFFu;
    if (fraction == 0) fraction = 0x400000u;  // a payload only in the low bits: still a NaN
    const std::uint32_t bits = (static_cast<std::uint32_t>(wide >> 63) << 31) | 0x7F800000u | fraction;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Rounds to the nearest single as IEEE does, also where the language leaves the cast undefined:
// beyond the single range the value becomes an infinity.
float toSingle(double v) {
    if (std::isnan(v)) return narrowNaN(v);
    if (!store::fitsReal(v))
        return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    if (std::fabs(v) > FLT_MAX) return v > 0 ? FLT_MAX : -FLT_MAX;
    return static_cast<float>(v);
}

// A checked number: empty, a 64-bit integer (of 32 bits where the column is Integer) or a double.
double numberOf(const store::Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return 0.0;
}
std::int64_t integerOf(const store::Value& v) {
    const auto* i = std::get_if<std::int64_t>(&v);
    return i ? *i : 0;
}

void putReal(std::uint8_t*& c, const Field* f) { putFloat(c, toSingle(numberOf(checked(f)))); }
void putInteger(std::uint8_t*& c, const Field* f) { putInt32(c, static_cast<std::int32_t>(integerOf(checked(f)))); }
void putBoolean(std::uint8_t*& c, const Field* f) { putByte(c, integerOf(checked(f)) != 0 ? 1 : 0); }

// Big-endian values as putInt16 and putInt32 write them, inlined where every field of every row
// of an export goes through them.
inline void put16(std::uint8_t*& c, std::uint16_t v) {
    c[0] = static_cast<std::uint8_t>(v >> 8);
    c[1] = static_cast<std::uint8_t>(v);
    c += 2;
}
inline void put32(std::uint8_t*& c, std::uint32_t v) {
    c[0] = static_cast<std::uint8_t>(v >> 24);
    c[1] = static_cast<std::uint8_t>(v >> 16);
    c[2] = static_cast<std::uint8_t>(v >> 8);
    c[3] = static_cast<std::uint8_t>(v);
    c += 4;
}
inline void putSingle(std::uint8_t*& c, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(c, bits);
}

// Milliseconds are dropped: the time is cut to its whole second. `v` is a checked date, finite and
// of the years 1 to 9999.
void putDateTimeOf(std::uint8_t*& c, double v) {
    const store::CalendarDate d = store::DecodeDate(v);
    const store::ClockTime t = store::DecodeTime(v);
    put16(c, static_cast<std::uint16_t>(t.second));
    put16(c, static_cast<std::uint16_t>(t.minute));
    put16(c, static_cast<std::uint16_t>(t.hour));
    put16(c, static_cast<std::uint16_t>(d.day));
    put16(c, static_cast<std::uint16_t>(d.month));
    put16(c, static_cast<std::uint16_t>(d.year));
    put16(c, 0);  // weekDay
}

void putDateTime(std::uint8_t*& c, const Field* f) { putDateTimeOf(c, numberOf(checked(f))); }

// ---- import helpers -------------------------------------------------------------------------

double readReal(RecordCursor& c) {
    const float v = getFloat(c);
    return std::isnan(v) ? widenNaN(v) : static_cast<double>(v);
}

// The whole field is read before it is converted, so a short record is told as such first.
double readDateTime(RecordCursor& c) {
    const int second = getInt16(c);
    const int minute = getInt16(c);
    const int hour = getInt16(c);
    const int day = getInt16(c);
    const int month = getInt16(c);
    const int year = getInt16(c);
    getInt16(c);  // weekDay
    const double date = store::EncodeDate(year, month, day);
    return store::ComposeDateTime(date, store::EncodeTime(hour, minute, second, 0));
}

// Where a record's columns go, one after another: the fields of a new row (the import handlers)...
class FieldTarget {
public:
    explicit FieldTarget(Table& t) : t_(t) {}
    void integer(RecordCursor& c) { field()->SetAsInteger(getInt32(c)); }
    void real(RecordCursor& c) { field()->SetAsFloat(readReal(c)); }
    void dateTime(RecordCursor& c) { field()->SetAsDateTime(readDateTime(c)); }
    void boolean(RecordCursor& c) { field()->SetAsBoolean(getByte(c) != 0); }
    void text(RecordCursor& c) { field()->SetAsCp1251(getString(c)); }

private:
    Field* field() { return t_.Fields()[next_++].get(); }
    Table& t_;
    std::size_t next_ = 0;
};

// ...or a row of values as those fields would hold them, for a statement of its own. The row's
// texts keep their storage from one record to the next.
class ValueTarget {
public:
    ValueTarget(const store::TableDef& def, int textWidth, std::vector<store::Value>& row)
        : def_(def), textWidth_(static_cast<std::size_t>(textWidth)), row_(row) {}
    void integer(RecordCursor& c) { row_[next_++] = std::int64_t{getInt32(c)}; }
    void real(RecordCursor& c) { row_[next_++] = readReal(c); }
    void dateTime(RecordCursor& c) { row_[next_++] = readDateTime(c); }
    void boolean(RecordCursor& c) { row_[next_++] = std::int64_t{getByte(c) != 0 ? 1 : 0}; }
    void text(RecordCursor& c) {
        std::string_view bytes = getString(c);
        // A Text field holds the column's width of bytes, a Memo all of them.
        if (def_.columns[next_].type == store::FieldType::Text && textWidth_ > 0 && bytes.size() > textWidth_)
            bytes = bytes.substr(0, textWidth_);
        store::Value& v = row_[next_++];
        auto* text = std::get_if<std::string>(&v);
        if (!text) text = &v.emplace<std::string>();
        store::cp1251ToUtf8(bytes, *text);
    }

private:
    const store::TableDef& def_;
    std::size_t textWidth_;
    std::vector<store::Value>& row_;
    std::size_t next_ = 0;
};

// The record layouts (see the header), column by column.
template <class Target>
void readRecord(store::TableId table, RecordCursor& c, Target& o) {
    using store::TableId;
    switch (table) {
    case TableId::Products:
        o.integer(c), o.text(c), o.text(c), o.integer(c), o.real(c), o.integer(c), o.real(c), o.integer(c);
        return;
    case TableId::Categories: o.integer(c), o.text(c); return;
    case TableId::Currencies: o.integer(c), o.text(c), o.real(c); return;
    case TableId::StoresState: o.integer(c), o.integer(c), o.integer(c); return;
    case TableId::StoresList: o.integer(c), o.text(c), o.text(c); return;
    case TableId::ReqPos:
        o.integer(c), o.integer(c), o.integer(c), o.real(c), o.real(c), o.dateTime(c), o.integer(c), o.integer(c);
        return;
    case TableId::Requests:
        o.integer(c), o.integer(c), o.dateTime(c), o.boolean(c), o.real(c), o.real(c), o.real(c), o.real(c),
            o.integer(c), o.text(c);
        return;
    case TableId::Customers: o.integer(c), o.text(c), o.text(c); return;
    }
}

// Adds the new row, lets `fill` assign its columns from the record and, in the KD build, posts
// it. A failure anywhere leaves no new row behind.
template <class Fill>
void importRow(TDM& dm, Table& t, const std::uint8_t* bytes, int length, Fill fill) {
    const bool inserts = dm.traits().importInserts;
    if (inserts) {
        t.Insert();
    } else {
        try {
            t.Append();  // posts the row of the previous record first
        } catch (...) {
            t.Cancel();
            throw;
        }
    }
    try {
        RecordCursor c{bytes, bytes + (length > 0 ? length : 0)};
        fill(c);
        if (inserts) t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
}

// Moves to the first row for the first record of a pass.
void startPass(Table& t, int index) {
    if (index == 0) t.First();
}

using BuildFn = int (*)(TDM&);
using RecordPtr = const std::uint8_t*;

// Records of one file, in blocks that are never moved or grown, so what is held stays close to
// the records' own size.
class RecordBlocks {
public:
    void clear() {
        std::vector<std::unique_ptr<std::uint8_t[]>>().swap(blocks_);
        std::vector<Entry>().swap(entries_);
        inUse_ = 0;
        used_ = 0;
    }
    // Forgets the records but keeps their blocks for the next ones: memory once touched is not
    // given back and faulted in again for every file.
    void restart() {
        entries_.clear();
        inUse_ = 0;
        used_ = 0;
    }
    int count() const { return static_cast<int>(entries_.size()); }
    void add(const std::uint8_t* bytes, int size) {
        std::copy(bytes, bytes + size, roomFor(static_cast<std::size_t>(size)));
        keep(size);
    }
    // Where the next record is built in place, with room for the largest one; keep() then takes it.
    std::uint8_t* room() { return roomFor(static_cast<std::size_t>(kRecordBufferSize)); }
    void keep(int size) {
        entries_.push_back({static_cast<std::uint32_t>(inUse_ - 1), static_cast<std::uint32_t>(used_),
                            static_cast<std::uint16_t>(size)});
        used_ += static_cast<std::size_t>(size);
    }
    const std::uint8_t* at(int index) const {
        const Entry& e = entries_[static_cast<std::size_t>(index)];
        return blocks_[e.block].get() + e.offset;
    }
    int size(int index) const { return entries_[static_cast<std::size_t>(index)].size; }

private:
    std::uint8_t* roomFor(std::size_t n) {
        if (inUse_ == 0 || kBlockSize - used_ < n) {
            if (inUse_ == blocks_.size()) blocks_.emplace_back(new std::uint8_t[kBlockSize]);
            ++inUse_;
            used_ = 0;
        }
        return blocks_[inUse_ - 1].get() + used_;
    }

    static constexpr std::size_t kBlockSize = 256 * 1024;
    static_assert(kBlockSize >= static_cast<std::size_t>(kRecordBufferSize), "a record fits a block");
    struct Entry {
        std::uint32_t block, offset;  // where it starts
        std::uint16_t size;           // a record is shorter than the record buffer
    };
    static_assert(kRecordBufferSize <= 0xFFFF, "a record's size fits its entry");
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::vector<Entry> entries_;
    std::size_t inUse_ = 0;  // blocks holding records, the last one being filled
    std::size_t used_ = 0;   // bytes of it
};

// Records the size pass built, for the bytes pass of the same file, each from the row at its
// position, and the store's write count then (any write in between and they are built again).
class KeptRecords {
public:
    void start(const Table& t) {
        clear();
        table_ = &t;
        writes_ = t.db().writeGeneration();
    }
    void clear() {
        table_ = nullptr;
        records_.clear();
    }
    bool unchanged(const Table& t) const { return table_ == &t && t.Active() && writes_ == t.db().writeGeneration(); }
    int count() const { return records_.count(); }
    void add(const std::uint8_t* bytes, int size) { records_.add(bytes, size); }
    // Record `index` if it was built from the row the table stands on: with nothing written since,
    // the row at the same position. Null otherwise. Valid until the records are cleared.
    const std::uint8_t* find(Table& t, int index) const {
        if (!unchanged(t) || index < 0 || index >= count() || t.RecNo() != index) return nullptr;
        return records_.at(index);
    }
    int size(int index) const { return records_.size(index); }

private:
    const Table* table_ = nullptr;
    std::uint64_t writes_ = 0;
    RecordBlocks records_;
};

KeptRecords kept;

int keepRecord(TDM& dm, Table& t, int index, BuildFn build) {
    startPass(t, index);
    if (index == 0) kept.start(t);
    exportIndex = index;
    const int size = build(dm);
    if (kept.unchanged(t) && kept.count() == index && t.RecNo() == index) kept.add(recordBuffer, size);
    t.Next();
    return size;
}

// A kept record is handed over where it is kept, but the last one, whose storage goes with it.
const std::uint8_t* recordBytes(TDM& dm, Table& t, int index, BuildFn build) {
    startPass(t, index);
    const std::uint8_t* record = kept.find(t, index);
    if (record && index + 1 == kept.count()) {
        std::copy(record, record + kept.size(index), recordBuffer);
        record = recordBuffer;
        kept.clear();  // the file is complete
    } else if (!record) {
        exportIndex = index;
        build(dm);
        record = recordBuffer;
    }
    t.Next();
    return record;
}

// ---- records read in place -------------------------------------------------------------------

// The records of a table built straight from the store's columns, in the layouts' order (each
// record is its stored columns in field order), with the checks and conversions of the builders
// above: the same bytes and the same refusals, without the table's cursor and its row copies.
class ScannedRecords {
public:
    ScannedRecords(Table& t, store::TableScan& scan) : t_(t), def_(t.Def()), scan_(scan) {}

    // Builds record `index` from the row the scan stands on at `start`, which has room for the
    // largest record (kRecordBufferSize bytes); returns its size.
    int build(int index, std::uint8_t* start) {
        index_ = index;
        std::uint8_t* c = start;
        const std::uint8_t* end = start + kRecordBufferSize;
        for (std::size_t i = 0; i < def_.columns.size(); ++i) {
            const store::FieldType type = def_.columns[i].type;
            const int field = static_cast<int>(i);
            const store::ColumnView v = type == store::FieldType::Text || type == store::FieldType::Memo
                                            ? store::ColumnView{}
                                            : scan_.column(field);
            using Kind = store::ColumnView::Kind;
            switch (type) {
            case store::FieldType::Integer:
                // Read in place where the value plainly fits, as nearly every one does; anything
                // else goes the checked way, which names what is wrong.
                if (v.kind == Kind::Null) put32(c, 0);
                else if (v.kind == Kind::Integer && v.integer >= std::numeric_limits<std::int32_t>::min() &&
                         v.integer <= std::numeric_limits<std::int32_t>::max())
                    put32(c, static_cast<std::uint32_t>(v.integer));
                else put32(c, static_cast<std::uint32_t>(integerOf(number(field, type))));
                break;
            case store::FieldType::Float:
                if (v.kind == Kind::Null) putSingle(c, toSingle(0.0));
                else if (v.kind == Kind::Real) putSingle(c, toSingle(v.real));
                else if (v.kind == Kind::Integer) putSingle(c, toSingle(static_cast<double>(v.integer)));
                else putSingle(c, toSingle(numberOf(number(field, type))));
                break;
            case store::FieldType::Boolean:
                if (v.kind == Kind::Null || v.kind == Kind::Integer) *c++ = v.integer != 0 ? 1 : 0;
                else *c++ = integerOf(number(field, type)) != 0 ? 1 : 0;
                break;
            case store::FieldType::DateTime: putDateTimeOf(c, numberOf(number(field, type))); break;
            case store::FieldType::Text: putText(c, end, field, type, kMaxNameBytes); break;
            case store::FieldType::Memo: putText(c, end, field, type, kMaxNotesBytes); break;
            }
        }
        return static_cast<int>(c - start);
    }

private:
    // A number column's value, checked; numbers are held without an allocation.
    const store::Value& number(int field, store::FieldType type) {
        scan_.read(field, value_);
        if (const char* why = store::misfitOf(type, value_)) refuse(field, why);
        return value_;
    }

    // A text column as the handheld keeps it, and its zero byte: Windows-1251, a Memo's carriage
    // returns removed, cut to `limit` bytes (one a character, so the cut never splits one). Simple
    // text (nearly all) is checked by its conversion, straight from where the store holds it into
    // the record; any other is checked as a value, then converted.
    void putText(std::uint8_t*& c, const std::uint8_t* end, int field, store::FieldType type, int limit) {
        const store::ColumnView v = scan_.column(field);
        char* out = reinterpret_cast<char*>(c);
        std::size_t n = store::kNotSimple;
        if (v.kind == store::ColumnView::Kind::Null) n = 0;
        else if (v.kind == store::ColumnView::Kind::Text && v.text.size() <= static_cast<std::size_t>(end - c))
            n = store::utf8ToCp1251IfSimple(v.text, out);
        if (n == store::kNotSimple) {
            scan_.read(field, value_);
            if (const char* why = store::misfitOf(type, value_)) refuse(field, why);
            utf8ToCp1251(std::get<std::string>(value_), bytes_);
            if (type == store::FieldType::Memo)
                bytes_.erase(std::remove(bytes_.begin(), bytes_.end(), '\r'), bytes_.end());
            n = std::min(bytes_.size(), static_cast<std::size_t>(limit));
            std::memcpy(out, bytes_.data(), n);
        } else if (type == store::FieldType::Memo && std::memchr(out, '\r', n)) {
            n = static_cast<std::size_t>(std::remove(out, out + n, '\r') - out);
        }
        c += std::min(n, static_cast<std::size_t>(limit));
        *c++ = 0;
    }

    [[noreturn]] void refuse(int field, const char* why) {
        store::Value bad = value_, id;
        scan_.read(0, id);
        const std::string row = def_.keyed ? "ID " + store::shownValue(id) : "запись " + std::to_string(index_ + 1);
        throw ExportValueError(t_.Name() + ", " + row + ", поле " + t_.Fields()[static_cast<std::size_t>(field)]->FieldName() +
                               ": значение " + store::shownValue(bad) + " недопустимо: " + why);
    }

    Table& t_;
    const store::TableDef& def_;
    store::TableScan& scan_;
    store::Value value_;
    std::string bytes_;
    int index_ = 0;
};

}  // namespace

std::string stripCarriageReturns(std::string_view text) {
    std::string out;
    stripCarriageReturnsInto(text, out);
    return out;
}

// ---- import handlers ------------------------------------------------------------------------

void ProductsImportRecord(TDM& dm, const std::uint8_t* bytes, int length) {
    importRow(dm, dm.Products, bytes, length, [&](RecordCursor& c) {
        FieldTarget o(dm.Products);
        readRecord(store::TableId::Products, c, o);
    });
}

void CategoriesImportRecord(TDM& dm, const std::uint8_t* bytes, int length) {
    importRow(dm, dm.Categories, bytes, length, [&](RecordCursor& c) {
        FieldTarget o(dm.Categories);
        readRecord(store::TableId::Categories, c, o);
    });
}

void CurrenciesImportRecord(TDM& dm, const std::uint8_t* bytes, int length) {
    importRow(dm, dm.Currencies, bytes, length, [&](RecordCursor& c) {
        FieldTarget o(dm.Currencies);
        readRecord(store::TableId::Currencies, c, o);
    });
}

void StoresStateImportRecord(TDM& dm, const std::uint8_t* bytes, int length) {
    importRow(dm, dm.StoresState, bytes, length, [&](RecordCursor& c) {
        FieldTarget o(dm.StoresState);
        readRecord(store::TableId::StoresState, c, o);
    });
}

void StoresListImportRecord(TDM& dm, const std::uint8_t* bytes, int length) {
    importRow(dm, dm.StoresList, bytes, length, [&](RecordCursor& c) {
        FieldTarget o(dm.StoresList);
        readRecord(store::TableId::StoresList, c, o);
    });
}

void ReqPosImportRecord(TDM& dm, const std::uint8_t* bytes, int length) {
    importRow(dm, dm.ReqPos, bytes, length, [&](RecordCursor& c) {
        FieldTarget o(dm.ReqPos);
        readRecord(store::TableId::ReqPos, c, o);
    });
}

void RequestsImportRecord(TDM& dm, const std::uint8_t* bytes, int length) {
    importRow(dm, dm.Requests, bytes, length, [&](RecordCursor& c) {
        FieldTarget o(dm.Requests);
        readRecord(store::TableId::Requests, c, o);
    });
}

void CustomersImportRecord(TDM& dm, const std::uint8_t* bytes, int length) {
    importRow(dm, dm.Customers, bytes, length, [&](RecordCursor& c) {
        FieldTarget o(dm.Customers);
        readRecord(store::TableId::Customers, c, o);
    });
}

// ---- records ---------------------------------------------------------------------------------

// Each builder writes the record of the current row into the record buffer and gives its size.
int buildProducts(TDM& dm) {
    std::uint8_t* c = recordBuffer;
    putInteger(c, dm.ProductsID);
    putString(c, exportName(dm.ProductsNAME));
    putString(c, exportNotes(dm.ProductsNOTES));
    putInteger(c, dm.ProductsCATEGORY1_ID);
    putReal(c, dm.ProductsPRICE1);
    putInteger(c, dm.ProductsCURRENCY1_ID);
    putReal(c, dm.ProductsPRICE2);
    putInteger(c, dm.ProductsCURRENCY2_ID);
    return static_cast<int>(c - recordBuffer);
}

int buildCategories(TDM& dm) {
    std::uint8_t* c = recordBuffer;
    putInteger(c, dm.CategoriesID);
    putString(c, exportName(dm.CategoriesNAME));
    return static_cast<int>(c - recordBuffer);
}

int buildCurrencies(TDM& dm) {
    std::uint8_t* c = recordBuffer;
    putInteger(c, dm.CurrenciesID);
    putString(c, exportName(dm.CurrenciesNAME));
    putReal(c, dm.CurrenciesRATE);
    return static_cast<int>(c - recordBuffer);
}

int buildStoresState(TDM& dm) {
    std::uint8_t* c = recordBuffer;
    putInteger(c, dm.StoresStateSTORE_ID);
    putInteger(c, dm.StoresStatePRODUCT_ID);
    putInteger(c, dm.StoresStateQTY);
    return static_cast<int>(c - recordBuffer);
}

int buildStoresList(TDM& dm) {
    std::uint8_t* c = recordBuffer;
    putInteger(c, dm.StoresListID);
    putString(c, exportName(dm.StoresListNAME));
    putString(c, exportNotes(dm.StoresListNOTES));
    return static_cast<int>(c - recordBuffer);
}

int buildReqPos(TDM& dm) {
    std::uint8_t* c = recordBuffer;
    putInteger(c, dm.ReqPosREQUEST_ID);
    putInteger(c, dm.ReqPosSTORE_ID);
    putInteger(c, dm.ReqPosPRODUCT_ID);
    putReal(c, dm.ReqPosCOST);
    putReal(c, dm.ReqPosPROFIT);
    putDateTime(c, dm.ReqPosDATE);
    putInteger(c, dm.ReqPosQTY);
    putInteger(c, dm.ReqPosCURRENCY_ID);
    return static_cast<int>(c - recordBuffer);
}

int buildRequests(TDM& dm) {
    std::uint8_t* c = recordBuffer;
    putInteger(c, dm.RequestsID);
    putInteger(c, dm.RequestsCUSTOMER_ID);
    putDateTime(c, dm.RequestsDATE);
    putBoolean(c, dm.RequestsFCLOSED);
    putReal(c, dm.RequestsREALCOST);
    putReal(c, dm.RequestsCOST);
    putReal(c, dm.RequestsDISCOUNTPERCENT);
    putReal(c, dm.RequestsPROFIT);
    putInteger(c, dm.RequestsCURRENCY_ID);
    putString(c, exportNotes(dm.RequestsNOTES));
    return static_cast<int>(c - recordBuffer);
}

int buildCustomers(TDM& dm) {
    std::uint8_t* c = recordBuffer;
    putInteger(c, dm.CustomersID);
    putString(c, exportName(dm.CustomersNAME));
    putString(c, exportNotes(dm.CustomersNOTES));
    return static_cast<int>(c - recordBuffer);
}

// ---- size callbacks -------------------------------------------------------------------------

// A record with texts is built whole by the size pass, which must convert its texts to know its
// size, and kept for the bytes pass, which then only walks the table: each row is read and
// converted once. Both passes, their calls and moves stay as they are; the kept records are used
// only while the bytes pass stands on the very rows they were built from, and go when it ends.
// At most one file's records are kept, fewer bytes than the file itself.
int ProductsRecordSize(TDM& dm, int index) { return keepRecord(dm, dm.Products, index, buildProducts); }
int CategoriesRecordSize(TDM& dm, int index) { return keepRecord(dm, dm.Categories, index, buildCategories); }
int CurrenciesRecordSize(TDM& dm, int index) { return keepRecord(dm, dm.Currencies, index, buildCurrencies); }
int StoresStateRecordSize(TDM&, int) { return kStoresStateSize; }
int StoresListRecordSize(TDM& dm, int index) { return keepRecord(dm, dm.StoresList, index, buildStoresList); }
int ReqPosRecordSize(TDM&, int) { return kReqPosSize; }
int RequestsRecordSize(TDM& dm, int index) { return keepRecord(dm, dm.Requests, index, buildRequests); }
int CustomersRecordSize(TDM& dm, int index) { return keepRecord(dm, dm.Customers, index, buildCustomers); }

// ---- bytes callbacks ------------------------------------------------------------------------

RecordPtr ProductsRecordBytes(TDM& dm, int index) { return recordBytes(dm, dm.Products, index, buildProducts); }
RecordPtr CategoriesRecordBytes(TDM& dm, int index) { return recordBytes(dm, dm.Categories, index, buildCategories); }
RecordPtr CurrenciesRecordBytes(TDM& dm, int index) { return recordBytes(dm, dm.Currencies, index, buildCurrencies); }
RecordPtr StoresStateRecordBytes(TDM& dm, int index) {
    return recordBytes(dm, dm.StoresState, index, buildStoresState);
}
RecordPtr StoresListRecordBytes(TDM& dm, int index) { return recordBytes(dm, dm.StoresList, index, buildStoresList); }
RecordPtr ReqPosRecordBytes(TDM& dm, int index) { return recordBytes(dm, dm.ReqPos, index, buildReqPos); }
RecordPtr RequestsRecordBytes(TDM& dm, int index) { return recordBytes(dm, dm.Requests, index, buildRequests); }
RecordPtr CustomersRecordBytes(TDM& dm, int index) { return recordBytes(dm, dm.Customers, index, buildCustomers); }

// ---- the database list ----------------------------------------------------------------------

const std::array<HandheldDatabase, store::kTableCount>& handheldDatabases() {
    using store::TableId;
    static const std::array<HandheldDatabase, store::kTableCount> databases{{
        {TableId::Products, "ZN_Products", "ZN_Products.pdb", ProductsImportRecord, ProductsRecordSize,
         ProductsRecordBytes},
        {TableId::Categories, "ZN_Categories", "ZN_Categories.pdb", CategoriesImportRecord,
         CategoriesRecordSize, CategoriesRecordBytes},
        {TableId::Currencies, "ZN_Currencies", "ZN_Currencies.pdb", CurrenciesImportRecord,
         CurrenciesRecordSize, CurrenciesRecordBytes},
        {TableId::StoresState, "ZN_StoresState", "ZN_StoresState.pdb", StoresStateImportRecord,
         StoresStateRecordSize, StoresStateRecordBytes},
        {TableId::StoresList, "ZN_StoresList", "ZN_StoresList.pdb", StoresListImportRecord,
         StoresListRecordSize, StoresListRecordBytes},
        {TableId::ReqPos, "ZN_ReqPos", "ZN_ReqPos.pdb", ReqPosImportRecord, ReqPosRecordSize,
         ReqPosRecordBytes},
        {TableId::Requests, "ZN_Requests", "ZN_Requests.pdb", RequestsImportRecord, RequestsRecordSize,
         RequestsRecordBytes},
        {TableId::Customers, "ZN_Customers", "ZN_Customers.pdb", CustomersImportRecord,
         CustomersRecordSize, CustomersRecordBytes},
    }};
    return databases;
}

const HandheldDatabase& handheldDatabase(store::TableId table) {
    return handheldDatabases()[static_cast<std::size_t>(table)];
}

// ---- per-file adapters ----------------------------------------------------------------------

namespace {

[[noreturn]] void failRecord(const HandheldDatabase& db, const std::string& which, const std::exception& e) {
    std::throw_with_nested(ImportRecordError(std::string(db.databaseName) + ", " + which + ": " + e.what()));
}

// Stores the row a previous record left pending; on failure that row is dropped.
void postPending(Table& t) {
    if (t.GetState() != Table::State::Insert && t.GetState() != Table::State::Edit) return;
    try {
        t.Post();
    } catch (...) {
        t.Cancel();
        throw;
    }
}

// Imports record `index`; `pending` is the index of the record whose row is still pending, if any.
void importRecordAt(TDM& dm, const HandheldDatabase& db, const std::uint8_t* bytes, int length, int index,
                    int pending) {
    if (!dm.traits().importInserts && pending >= 0) {
        try {
            postPending(dm.table(db.table));
        } catch (const std::exception& e) {
            failRecord(db, "запись " + std::to_string(pending), e);
        }
    }
    try {
        db.importRecord(dm, bytes, length);
    } catch (const std::exception& e) {
        failRecord(db, "запись " + std::to_string(index), e);
    }
}

void finishAt(TDM& dm, const HandheldDatabase& db, const std::string& which) {
    try {
        postPending(dm.table(db.table));
    } catch (const std::exception& e) {
        failRecord(db, which, e);
    }
}

// Every keyed layout starts with its ID. A record too short to hold one sorts first, so that a
// file refusing it is read again in file order at once.
std::int64_t idOfRecord(const std::uint8_t* bytes, int length) {
    if (length < 4) return std::numeric_limits<std::int64_t>::min();
    RecordCursor c{bytes, bytes + length};
    return getInt32(c);
}

int importInFileOrder(TDM& dm, const HandheldDatabase& db, const std::string& path, std::string* reason) {
    int records = 0;
    const int result = readDatabaseFile(path, makeImportHandler(dm, db, &records), reason);
    if (result == 0) finishImport(dm, db, records);
    return result;
}

}  // namespace

RecordHandler makeImportHandler(TDM& dm, const HandheldDatabase& db, int* recordsRead) {
    if (recordsRead) *recordsRead = 0;
    // Shared, so copies of the handler go on counting the same file.
    auto next = std::make_shared<int>(0);
    return [&dm, db, recordsRead, next](const std::uint8_t* bytes, int length) {
        const int index = *next;
        importRecordAt(dm, db, bytes, length, index, index - 1);
        *next = index + 1;
        if (recordsRead) *recordsRead = *next;
    };
}

void finishImport(TDM& dm, const HandheldDatabase& db, int recordsRead) {
    finishAt(dm, db, recordsRead > 0 ? "запись " + std::to_string(recordsRead - 1) : "последняя запись");
}

// The rows go straight to the store, past the table's new-row path: the records are whole rows
// already, checked as they are decoded. Any failure, and the file is read again the table's way in
// file order, which then names the record that order refuses first with the words it always had.
int importDatabaseFile(TDM& dm, const HandheldDatabase& db, const std::string& path, std::string* reason) {
    Table& t = dm.table(db.table);
    const store::TableDef& def = store::tableDef(db.table);
    std::int32_t* counter = store::IdCounter(dm, db.table);
    const std::int32_t counterBefore = counter ? *counter : 0;
    try {
        store::RowInserter inserter(t);
        std::vector<store::Value> row(def.columns.size());
        const auto add = [&](const std::uint8_t* bytes, int length, int) {
            RecordCursor c{bytes, bytes + (length > 0 ? length : 0)};
            ValueTarget o(def, dm.traits().textWidth, row);
            readRecord(db.table, c, o);
            inserter.insert(row);
        };
        const int result =
            def.keyed ? readDatabaseFileByKey(path, idOfRecord, add, reason)
                      : readDatabaseFile(path, [&](const std::uint8_t* bytes, int length) { add(bytes, length, 0); },
                                         reason);
        if (result == 0) inserter.finish();
        return result;
    } catch (const std::exception&) {
        t.Cancel();
        t.EmptyTable();
        if (counter) *counter = counterBefore;
    }
    return importInFileOrder(dm, db, path, reason);
}

struct TableExport::Records : RecordBlocks {};

TableExport::TableExport() : records_(std::make_unique<Records>()) {}
TableExport::~TableExport() = default;

int exportDatabaseFile(TDM& dm, const HandheldDatabase& db, const std::string& path, std::string* reason) {
    return TableExport().write(dm, db, path, reason);
}

int TableExport::write(TDM& dm, const HandheldDatabase& db, const std::string& path, std::string* reason) {
    Table& t = dm.table(db.table);
    t.CheckBrowseMode();
    RecordBlocks& records = *records_;
    records.restart();
    {
        store::TableScan scan(t);
        ScannedRecords scanned(t, scan);
        while (scan.nextInPlace()) records.keep(scanned.build(records.count(), records.room()));
    }
    return writeDatabaseFile(path, db.databaseName, kDatabaseType, kDatabaseCreator, records.count(),
                             [&records](int index) { return records.size(index); },
                             [&records](int index) { return records.at(index); }, reason);
}

RecordSizeFn makeSizeFn(TDM& dm, const HandheldDatabase& db) {
    return [&dm, db](int index) { return db.recordSize(dm, index); };
}

RecordBytesFn makeBytesFn(TDM& dm, const HandheldDatabase& db) {
    return [&dm, db](int index) { return db.recordBytes(dm, index); };
}

}  // namespace handheld
