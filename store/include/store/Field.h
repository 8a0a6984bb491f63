#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "store/Schema.h"
#include "store/Value.h"

namespace store {

class Table;

// How a lookup column finds its value: KeyField of this table is looked up in the
// ID column of LookupDataSet (as it stands, filter included) and ResultField shown.
struct LookupDef {
    Table* LookupDataSet = nullptr;
    std::string KeyField;     // column of the own table, for example "CATEGORY1_ID"
    std::string ResultField;  // column of the lookup table; may itself be a lookup
};

// One column of a table, read and written on the table's current row.
class Field {
public:
    Field(Table& table, int index, std::string name, FieldType type, int size, bool lookup);

    const std::string& FieldName() const { return name_; }
    FieldType DataType() const { return type_; }
    int Size() const { return size_; }       // characters of a Text column, 0 otherwise
    int Index() const { return index_; }     // position in the table's field list
    bool IsLookup() const { return lookup_; }
    const LookupDef& Lookup() const { return lookupDef_; }
    void SetLookup(LookupDef def) { lookupDef_ = std::move(def); }
    Table& DataSet() const { return *table_; }

    // Reads: an empty value gives 0, 0.0, "", 30.12.1899 (0.0) or false.
    bool IsNull() const;
    std::int32_t AsInteger() const;
    double AsFloat() const;
    std::string AsString() const;  // numbers in C form, date-times as dd.mm.yyyy hh:mm:ss
    double AsDateTime() const;
    bool AsBoolean() const;
    const Value& AsValue() const;

    // Writes put the table into edit mode when it browses; lookup columns are read-only. A value
    // that does not fit the column (store::misfitOf: a zero byte in a text, a text in a number
    // column ...) is refused with StoreError naming the column, and the field keeps what it held.
    void SetAsInteger(std::int32_t v);
    void SetAsFloat(double v);
    // Text and Memo keep only what Windows-1251 holds (any other character becomes '?'), Text cut
    // to Size(); numbers and dates are parsed.
    void SetAsString(std::string_view text);
    // Text from the handheld's Windows-1251 bytes: as SetAsString of their UTF-8, without checking
    // what the code page holds (all of it) and cut by bytes (one a character).
    void SetAsCp1251(std::string_view bytes);
    void SetAsDateTime(double v);
    void SetAsBoolean(bool v);
    void SetValue(Value v);
    void Clear();

private:
    void checkWritable() const;  // lookup columns are read-only

    Table* table_;
    int index_;
    std::string name_;
    FieldType type_;
    int size_;
    bool lookup_;
    LookupDef lookupDef_;
};

// Every ID and reference is a 32-bit signed integer: throws StoreError naming the column when v
// is a number (or the text of one) outside that range, which would read back as another number.
void checkIntegerRange(std::string_view column, const Value& v);

// Reals go to the handheld as 4-byte singles: true for a finite value that rounds to a finite
// single, which a grid takes as typed (1e39 would become an infinity on the handheld).
bool fitsReal(double v);

// Text as a column of the type keeps it: Text and Memo only what Windows-1251 holds (any other
// character becomes '?'), Text cut to width characters when width > 0; other types unchanged.
void keepAsStored(std::string& text, FieldType type, int width);

// Cuts UTF-8 text to at most maxChars characters, never inside a character.
std::string_view cutToCharacters(std::string_view text, int maxChars);

}  // namespace store
