// Feeds arbitrary bytes to the .pdb reader, from memory and through a file. Beyond "no crash, no
// out-of-bounds read", it checks what a caller relies on: a refusal comes with a reason and before
// any record, the records handed over tile the file from the first offset to its end, the record
// decoders stay inside them, and the file and memory paths agree on everything.
#include "handheld/Import.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Decoding every record of a large file would spend the run on exceptions.
constexpr std::size_t kDecodedRecords = 8;

void check(bool condition)
{
  if (!condition) {
    std::abort();
  }
}

// Takes a record apart with every decoder until it runs out, as a record layout would.
void decode(const std::uint8_t* bytes, int length)
{
  handheld::RecordCursor c{bytes, bytes + length};
  try {
    for (unsigned step = 0;; ++step) {
      switch (step % 5) {
        case 0: handheld::getString(c); break;
        case 1: handheld::getInt32(c); break;
        case 2: handheld::getInt16(c); break;
        case 3: handheld::getFloat(c); break;
        default: handheld::getByte(c); break;
      }
      check(c.pos <= c.end);
    }
  } catch (const handheld::RecordError&) {
    check(c.pos <= c.end);
  }
}

std::uint32_t be32(const std::uint8_t* p)
{
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// What one read handed over, summed up.
struct Outcome {
  int result = 0;
  std::string reason;
  std::size_t records = 0;
  std::uint64_t bytes = 0;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over lengths and bytes

  handheld::RecordHandler handler(std::size_t inputSize)
  {
    return [this, inputSize](const std::uint8_t* p, int length) {
      check(length >= 0 && static_cast<std::size_t>(length) <= inputSize);
      hash = (hash ^ static_cast<std::uint64_t>(length)) * 1099511628211ull;
      // Touching every byte lets AddressSanitizer catch a buffer shorter than its length.
      for (int i = 0; i < length; ++i) {
        hash = (hash ^ p[i]) * 1099511628211ull;
      }
      if (records < kDecodedRecords) {
        decode(p, length);
      }
      ++records;
      bytes += static_cast<std::uint64_t>(length);
    };
  }
};

// The same bytes read through the file path, from an anonymous in-memory file.
Outcome readThroughFile(const std::uint8_t* data, std::size_t size)
{
  Outcome outcome;
  const int fd = ::memfd_create("pdb_reader_fuzz", MFD_CLOEXEC);
  check(fd >= 0);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    check(n > 0);
    done += static_cast<std::size_t>(n);
  }
  outcome.result = handheld::readDatabaseFile("/proc/self/fd/" + std::to_string(fd), outcome.handler(size),
                                              &outcome.reason);
  ::close(fd);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Outcome memory;
  memory.result = handheld::readDatabaseBytes(data, size, memory.handler(size), &memory.reason);

  check(memory.result == 0 || memory.result == -1);
  if (memory.result == -1) {
    check(!memory.reason.empty());
    check(memory.records == 0);
  } else {
    // Accepted: the header was there, and a record database handed over every byte from its first
    // offset to the end of the file, one call per entry.
    check(size >= 78);
    const bool isResource = (data[33] & 0x01) != 0;
    const std::size_t count = (std::size_t{data[76]} << 8) | data[77];
    if (isResource || count == 0) {
      check(memory.records == 0);
    } else {
      check(memory.records == count);
      check(memory.bytes == size - be32(data + 78));
    }
  }

  const Outcome file = readThroughFile(data, size);
  check(file.result == memory.result);
  check(file.reason == memory.reason);
  check(file.records == memory.records);
  check(file.hash == memory.hash);
  return 0;
}
