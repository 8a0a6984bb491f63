// Reader of Palm OS databases (.pdb) and the decoders that take records apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace handheld {

// One record's bytes and length. The bytes belong to the reader and are released when the
// handler returns; the handler copies what it keeps.
using RecordHandler = std::function<void(const std::uint8_t* bytes, int length)>;

// Reads the database at `path` and calls `handler` once per record, in index order. The header and
// every entry are checked against the file first: a damaged file is refused before the first call.
// Resource databases are read and checked but handed to no handler.
// Returns 0 when the file was read whole, -1 when it cannot be opened or is refused as damaged;
// `reason` (if given) then says why. An exception from the handler propagates.
int readDatabaseFile(const std::string& path, const RecordHandler& handler, std::string* reason = nullptr);

// The same over a database image held in memory (`size` bytes at `data`).
int readDatabaseBytes(const std::uint8_t* data, std::size_t size, const RecordHandler& handler,
                      std::string* reason = nullptr);

// A record's place in a chosen order, worked out from its bytes alone.
using RecordKey = std::int64_t (*)(const std::uint8_t* bytes, int length);
// One record's bytes and length, and its index in the file.
using IndexedRecordHandler = std::function<void(const std::uint8_t* bytes, int length, int index)>;

// Reads and checks the database at `path` as readDatabaseFile does, but hands the records over in
// ascending order of `key`, records of equal key in index order, and the last record last. The
// file is held in memory for the time of the call; one that does not fit is handed over in index
// order. Same results.
int readDatabaseFileByKey(const std::string& path, RecordKey key, const IndexedRecordHandler& handler,
                          std::string* reason = nullptr);
// The same over an image held in memory.
int readDatabaseBytesByKey(const std::uint8_t* data, std::size_t size, RecordKey key,
                           const IndexedRecordHandler& handler, std::string* reason = nullptr);

// Bad bytes inside a record: what the record layouts raise when a record does not fit its layout.
class RecordError : public std::runtime_error {
 public:
  using runtime_error::runtime_error;
};

// Bounds-checked reading position inside one record: [pos, end).
struct RecordCursor {
  const std::uint8_t* pos;
  const std::uint8_t* end;
};

// Each reads one big-endian value and advances the cursor; reading past `end` throws
// RecordError and leaves the cursor where it was.
std::uint8_t getByte(RecordCursor& c);
std::uint16_t getInt16(RecordCursor& c);  // unsigned, 0 to 65535
std::int32_t getInt32(RecordCursor& c);
float getFloat(RecordCursor& c);  // IEEE 754 single
// The bytes up to the zero byte, where they lie in the record; the cursor moves past the zero.
// Throws RecordError when none comes before `end`.
std::string_view getString(RecordCursor& c);

}  // namespace handheld
