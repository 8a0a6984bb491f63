// Writes a small seed corpus for pdb_reader_fuzz: valid databases as the writer makes them
// (empty, tiny, realistic records, many records, trailing bytes) and one resource database.
// usage: pdb_reader_fuzz_seeds <folder>
#include "handheld/Export.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Record = std::vector<std::uint8_t>;

// Builds one record front to back: each put call advances c past what it wrote, so the order of
// the calls is the record's layout.
Record productRecord(int id, const std::string& name, const std::string& notes)
{
  // The put functions do not check for room, so this sum must match the calls below: two integers
  // and a float, two strings each with a zero byte, seven 16-bit values, one byte. "Coffee" with
  // empty notes gives 12 + 7 + 1 + 14 + 1 = 35.
  Record r(4 + 4 + 4 + name.size() + 1 + notes.size() + 1 + 14 + 1);
  std::uint8_t* c = r.data();
  handheld::putInt32(c, id);
  handheld::putInt32(c, id % 3);
  handheld::putFloat(c, 0.1f * static_cast<float>(id));
  handheld::putString(c, name);
  handheld::putString(c, notes);
  for (std::uint16_t v : {0, 30, 12, 18, 9, 2001, 0}) {
    handheld::putInt16(c, v);
  }
  handheld::putByte(c, 1);
  return r;
}

// The fixed time replaces the clock, so the header dates stay the same from run to run. The
// pointers handed out point into `records`, which outlives the call.
bool write(const std::string& path, const std::vector<Record>& records)
{
  std::string reason;
  const int result = handheld::writeDatabaseFileAt(
      1000814400, path, "ZN_Products", "DATA", "Zndk", static_cast<int>(records.size()),
      [&](int i) { return static_cast<int>(records[static_cast<std::size_t>(i)].size()); },
      [&](int i) { return records[static_cast<std::size_t>(i)].data(); }, &reason);
  if (result != 0) {
    std::fprintf(stderr, "%s\n", reason.c_str());
  }
  return result == 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = write(folder + "/empty.pdb", {});
  // Parentheses matter: Record(10, 1) is ten bytes of value 1, while braces would give the two
  // bytes 10 and 1. After one failure, && skips the remaining writes.
  ok = ok && write(folder + "/three.pdb", {Record(10, 1), Record(20, 2), Record(5, 3)});
  ok = ok && write(folder + "/products.pdb",
                   {productRecord(1, "\xD7\xE0\xE9", "\xEA\xF0\xF3\xEF\xED\xFB\xE9"),
                    productRecord(2, "Coffee", ""), productRecord(3, "", "notes\nline two")});
  std::vector<Record> many;
  for (int i = 0; i < 300; ++i) {
    // Note lengths cycle through 0 to 16, so neighbouring records differ in size.
    const std::string notes(static_cast<std::size_t>(i % 17), 'x');
    many.push_back(productRecord(i, "item " + std::to_string(i), notes));
  }
  ok = ok && write(folder + "/many.pdb", many);
  // Zero-length records make neighbouring entries share one offset.
  ok = ok && write(folder + "/empty-records.pdb", {Record{}, Record{}, Record(1, 0)});
  if (!ok) {
    return 1;
  }

  // Trailing bytes after the last record.
  {
    // Appending needs the finished three.pdb. The last record runs to the end of the file, so it
    // reads back as 5 + 3 = 8 bytes.
    std::ofstream out(folder + "/three.pdb", std::ios::binary | std::ios::app);
    out.write("\xAA\xBB\xCC", 3);
  }

  // A resource database of two 4-byte resources; the writer makes only record databases.
  {
    // Header, two 10-byte entries, a 2-byte gap and 8 data bytes: 108 in all.
    std::vector<std::uint8_t> image(78 + 2 * 10 + 2 + 8, 0);
    image[33] = 0x01;  // attributes: resource database
    image[77] = 2;     // numRecords
    for (int i = 0; i < 2; ++i) {
      std::uint8_t* entry = image.data() + 78 + 10 * i;
      entry[0] = 't';
      entry[1] = 'S';
      entry[2] = 'T';
      entry[3] = 'R';
      entry[5] = static_cast<std::uint8_t>(i);
      // Low byte of the big-endian offset: data starts at 78 + 20 + 2 = 100, so the entries hold
      // 100 and 104.
      entry[9] = static_cast<std::uint8_t>(100 + 4 * i);
    }
    std::ofstream out(folder + "/resource.pdb", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  return 0;
}
