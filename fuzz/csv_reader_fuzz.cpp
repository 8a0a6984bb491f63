// Feeds arbitrary bytes to the CSV reader of the spreadsheet loads, then every field it hands over
// to the value reader of each column type. Beyond "no crash", it checks what a load relies on: a
// refusal is a SheetError, every record has a line for each field and the lines never go back,
// and a value is refused only with std::invalid_argument.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "sheets/SheetFormats.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr store::FieldType kTypes[] = {store::FieldType::Integer, store::FieldType::Float,
                                       store::FieldType::Text,    store::FieldType::Memo,
                                       store::FieldType::DateTime, store::FieldType::Boolean};

}  // namespace

#ifndef CSV_READER_SEEDS

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sheets::CsvFile file;
    try {
        file = sheets::parseCsv(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.csv");
    } catch (const sheets::SheetError&) {
        return 0;
    }
    check(file.separator == ',' || file.separator == ';');
    int line = 1;
    for (const sheets::CsvRecord& r : file.records) {
        check(!r.fields.empty() && r.fields.size() == r.lines.size());
        for (int l : r.lines) {
            check(l >= line);
            line = l;
        }
        for (const std::string& f : r.fields) {
            for (store::FieldType type : kTypes) {
                try {
                    sheets::parseCell(f, type);
                } catch (const std::invalid_argument&) {
                }
            }
        }
    }
    return 0;
}

#else

// Writes a few files of every dialect into the folder given as the argument.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* seeds[] = {
        "ID,NAME,NOTES,PRICE1\n1,Чай,\"a, \"\"b\"\"\nc\",1.5\n2,,,nan\n",
        "\xEF\xBB\xBFID;DATE;FCLOSED;COST\r\n1;05.03.2024 14:30:15;Да;-2,5\r\n;2024-03-05;нет;1e+21\r\n",
        "ID;NAME;RATE\r\n7;\xC5\xE2\xF0\xEE;1,25\r\n",
        "a\r\"x\r\ny\"\r\r\nz",
    };
    int n = 0;
    for (const char* s : seeds) std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(n++) + ".csv") << s;
    return 0;
}

#endif
