// Writer of Palm OS record databases (.pdb) and the encoders that build records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace handheld {

// Exact size in bytes of record `index`.
using RecordSizeFn = std::function<int(int index)>;
// Bytes of record `index`; the pointer needs to stay valid only until the next call.
using RecordBytesFn = std::function<const std::uint8_t*(int index)>;

// Writes a record database of `count` records (0 to 65535) to `path`, replacing any file of that
// name only once the whole new file is on disk. A symbolic link is followed and stays; the file it
// points at is replaced. An existing target that is no regular file, or that the user may not
// write, is refused and kept; in a folder that takes no new file a writable target is rewritten in
// place. Temporary files that an interrupted write of the same target left are removed.
// Calls recordSize for 0 .. count-1, then recordBytes
// for 0 .. count-1, each index once; no callback at all when count is 0 or the file cannot be made.
// `name` has at most 31 bytes; `type` and `creator` are four-character codes.
// Returns 0 when written, -1 when the file cannot be created or writing failed; `reason` (if given)
// then says why. An exception from a callback propagates; the earlier file stays as it was then too.
int writeDatabaseFile(const std::string& path, const char* name, const char* type, const char* creator,
                      int count, const RecordSizeFn& recordSize, const RecordBytesFn& recordBytes,
                      std::string* reason = nullptr);

// The same with the header dates taken from `now` (Unix time) instead of the clock.
int writeDatabaseFileAt(std::time_t now, const std::string& path, const char* name, const char* type,
                        const char* creator, int count, const RecordSizeFn& recordSize,
                        const RecordBytesFn& recordBytes, std::string* reason = nullptr);

// Hands on the next bytes of a file that writeWholeFile writes.
using ByteSink = std::function<void(const std::uint8_t* bytes, std::size_t n)>;

// Writes a file of any content to `path` as writeDatabaseFile writes a database: through a
// temporary file beside the target, links followed, a target that is no regular file or that the
// user may not write refused and kept, synced before and after the rename. `fill` gives every byte
// through the sink it is handed; it is not called when the file cannot be made, and the bytes after
// a failed write are dropped. Returns 0 or -1 with `reason`, as writeDatabaseFile does; an
// exception from `fill` propagates and leaves the earlier file as it was.
int writeWholeFile(const std::string& path, const std::function<void(const ByteSink&)>& fill,
                   std::string* reason = nullptr);

// Record cursor primitives: each writes one big-endian value at `cursor` and advances it.
// The caller owns the buffer and makes room for what it puts.
void putByte(std::uint8_t*& cursor, std::uint8_t v);
void putInt16(std::uint8_t*& cursor, std::uint16_t v);
void putInt32(std::uint8_t*& cursor, std::int32_t v);
void putFloat(std::uint8_t*& cursor, float v);       // IEEE 754 single
void putString(std::uint8_t*& cursor, std::string_view s);  // bytes then one zero byte

}  // namespace handheld
