// Writer of record databases; the layout is tabled in PdbFormat.h.
//
// A database is written into a fresh temporary file beside the target and renamed over it only
// once every byte is written, flushed and synced to disk, so a failed or interrupted export (full disk, a
// throwing callback) leaves any earlier file of that name untouched and no partial file behind.
#include "handheld/Export.h"

#include "PdbFormat.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace handheld {

namespace {

using namespace pdb;

// Bytes gathered before one write(2); the records of a file are small and many.
constexpr std::size_t kOutputBufferSize = 64 * 1024;
constexpr int kTempNameAttempts = 100;

// The file being written. Failures are sticky: after the first one every write is skipped and the
// first errno is kept for the reason. The destructor closes the descriptor and removes the
// temporary file unless the write was committed, so every way out of writeDatabaseFile cleans up.
struct OutputFile {
  int fd = -1;
  std::string tempPath;  // set while a temporary file exists that is not yet in place
  std::unique_ptr<std::uint8_t[]> buffer{new std::uint8_t[kOutputBufferSize]};
  std::size_t used = 0;
  int error = 0;

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile()
  {
    if (fd >= 0) {
      ::close(fd);
    }
    if (!tempPath.empty()) {
      ::unlink(tempPath.c_str());
    }
  }
};

void writeOut(OutputFile& out, const std::uint8_t* data, std::size_t n)
{
  while (n > 0 && out.error == 0) {
    ssize_t written = ::write(out.fd, data, n);
    if (written < 0) {
      if (errno != EINTR) {
        out.error = errno;
      }
      continue;
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
}

void flushBuffer(OutputFile& out)
{
  writeOut(out, out.buffer.get(), out.used);
  out.used = 0;
}

void writeBytes(OutputFile& out, const std::uint8_t* bytes, std::size_t n)
{
  if (n > kOutputBufferSize - out.used) {
    flushBuffer(out);
    if (n >= kOutputBufferSize) {
      writeOut(out, bytes, n);
      return;
    }
  }
  std::memcpy(out.buffer.get() + out.used, bytes, n);
  out.used += n;
}

// The header holds no single byte; kept beside its wider siblings for the complete primitive set.
[[maybe_unused]] void writeByte(OutputFile& out, std::uint8_t v)
{
  writeBytes(out, &v, 1);
}

void writeInt16(OutputFile& out, std::uint16_t v)
{
  std::uint8_t bytes[2];
  std::uint8_t* cursor = bytes;
  putInt16(cursor, v);
  writeBytes(out, bytes, sizeof bytes);
}

void writeInt32(OutputFile& out, std::uint32_t v)
{
  std::uint8_t bytes[4];
  std::uint8_t* cursor = bytes;
  putInt32(cursor, static_cast<std::int32_t>(v));
  writeBytes(out, bytes, sizeof bytes);
}

// Writes `s`, its zero byte and zero bytes up to `len` bytes in all. A string that does not fit is
// a programming error; release builds then write nothing rather than overrun the field.
void writePaddedString(OutputFile& out, const char* s, std::size_t len)
{
  const std::size_t sl = std::strlen(s);
  assert((sl + 1) <= len);
  if ((sl + 1) > len) {
    return;
  }
  writeBytes(out, reinterpret_cast<const std::uint8_t*>(s), sl + 1);
  static const std::uint8_t zeros[kNameSize] = {};
  for (std::size_t left = len - (sl + 1); left > 0;) {
    const std::size_t n = left < sizeof zeros ? left : sizeof zeros;
    writeBytes(out, zeros, n);
    left -= n;
  }
}

bool fail(std::string* reason, std::string text)
{
  if (reason) {
    *reason = std::move(text);
  }
  return false;
}

int refuse(std::string* reason, std::string text)
{
  fail(reason, std::move(text));
  return -1;
}

std::string describeErrno(int error)
{
  return std::strerror(error);
}

bool isFourCharacterCode(const char* code)
{
  return code && std::strlen(code) == kCodeSize;
}

// A name beside `path` that no file has yet; together with O_EXCL this makes the temporary ours.
std::string tempNameFor(const std::string& path, unsigned attempt)
{
  static std::atomic<unsigned> counter{0};
  const auto ticks = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  unsigned long long mix = ticks ^ (static_cast<unsigned long long>(::getpid()) << 32) ^
                           (++counter * 0x9E3779B97F4A7C15ull) ^ attempt;
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = path + ".tmp";
  for (int i = 0; i < 6; ++i) {
    name += digits[mix % 36];
    mix /= 36;
  }
  return name;
}

// Opens where the bytes go. A regular file (or none yet) is replaced through a temporary file; an
// existing device or pipe cannot be replaced and is written in place, which is also how a device
// such as /dev/full reports its failure instead of losing its node to a rename.
bool openOutput(OutputFile& out, const std::string& path, std::string* reason)
{
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) {
    return fail(reason, "cannot create " + path + ": it is a folder");
  }
  if (exists && !S_ISREG(target.st_mode)) {
    out.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (out.fd < 0) {
      return fail(reason, "cannot create " + path + ": " + describeErrno(errno));
    }
    return true;
  }
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string temp = tempNameFor(path, static_cast<unsigned>(attempt));
    out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out.fd >= 0) {
      out.tempPath = std::move(temp);
      if (exists) {
        // The replacement keeps the permissions the user gave the earlier file.
        ::fchmod(out.fd, target.st_mode & 07777);
      }
      return true;
    }
    if (errno != EEXIST) {
      return fail(reason, "cannot create " + path + ": " + describeErrno(errno));
    }
  }
  return fail(reason, "cannot create " + path + ": no free temporary name beside it");
}

// Flushes, syncs and closes; then puts the temporary file in place of the target.
bool commitOutput(OutputFile& out, const std::string& path, std::string* reason)
{
  flushBuffer(out);
  // The data must be on disk before the rename makes it the file; otherwise a crash soon after an
  // export could leave an empty file where the earlier one was.
  if (out.error == 0 && !out.tempPath.empty() && ::fdatasync(out.fd) != 0) {
    out.error = errno;
  }
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0 && out.error == 0) {
    out.error = errno;
  }
  if (out.error != 0) {
    return fail(reason, "writing " + path + " failed: " + describeErrno(out.error));
  }
  if (!out.tempPath.empty()) {
    if (::rename(out.tempPath.c_str(), path.c_str()) != 0) {
      return fail(reason, "cannot replace " + path + ": " + describeErrno(errno));
    }
    out.tempPath.clear();
  }
  return true;
}

bool writtenSoFar(const OutputFile& out, const std::string& path, std::string* reason)
{
  return out.error == 0 || fail(reason, "writing " + path + " failed: " + describeErrno(out.error));
}

}  // namespace

int writeDatabaseFileAt(std::time_t now, const std::string& path, const char* name, const char* type,
                        const char* creator, int count, const RecordSizeFn& recordSize,
                        const RecordBytesFn& recordBytes, std::string* reason)
{
  if (!name) {
    return refuse(reason, "no database name given");
  }
  // Checked before anything is created, so that not even a stopped debug build leaves a file.
  const std::size_t sl = std::strlen(name);
  const std::size_t len = kNameSize;
  assert((sl + 1) <= len);
  if ((sl + 1) > len) {
    return refuse(reason, "database name \"" + std::string(name) + "\" is longer than " +
                              std::to_string(kNameSize - 1) + " bytes");
  }
  if (!isFourCharacterCode(type)) {
    return refuse(reason, "the type is not a four-character code");
  }
  if (!isFourCharacterCode(creator)) {
    return refuse(reason, "the creator is not a four-character code");
  }
  if (count < 0 || count > kMaxRecords) {
    return refuse(reason, "cannot write " + std::to_string(count) + " records: a database holds 0 to " +
                            std::to_string(kMaxRecords));
  }

  OutputFile out;
  if (!openOutput(out, path, reason)) {
    return -1;
  }

  // Modulo 2^32, as the 4-byte field holds it.
  const auto date = static_cast<std::uint32_t>(static_cast<std::int64_t>(now) + kDateOffset);
  writePaddedString(out, name, kNameSize);
  writeInt16(out, 0);     // attributes
  writeInt16(out, 0);     // version
  writeInt32(out, date);  // creationDate
  writeInt32(out, date);  // modificationDate
  writeInt32(out, 0);     // lastBackupDate
  writeInt32(out, 0);     // modificationNumber
  writeInt32(out, 0);     // appInfoID
  writeInt32(out, 0);     // sortInfoID
  writeBytes(out, reinterpret_cast<const std::uint8_t*>(type), kCodeSize);
  writeBytes(out, reinterpret_cast<const std::uint8_t*>(creator), kCodeSize);
  writeInt32(out, 0);  // uniqueIDSeed
  writeInt32(out, 0);  // nextRecordListID
  writeInt16(out, static_cast<std::uint16_t>(count));

  // First pass: the entry list, asking only for sizes, so that no record is held while the list
  // is written ahead of the data.
  std::vector<int> recordSizes(static_cast<std::size_t>(count));
  std::uint64_t offset = kHeaderSize + kRecordEntrySize * static_cast<std::uint64_t>(count) + kGapSize;
  for (int i = 0; i < count; ++i) {
    if (offset > UINT32_MAX) {
      return refuse(reason, "record " + std::to_string(i) + " would start at byte " +
                              std::to_string(offset) + ", beyond the 4-byte offsets of the file");
    }
    writeInt32(out, static_cast<std::uint32_t>(offset));
    writeInt32(out, static_cast<std::uint32_t>(i));  // attributes 0, uniqueID i
    const int size = recordSize(i);
    if (size < 0) {
      return refuse(reason, "record " + std::to_string(i) + " has a negative size (" +
                              std::to_string(size) + ")");
    }
    recordSizes[static_cast<std::size_t>(i)] = size;
    offset += static_cast<std::uint64_t>(size);
    if (!writtenSoFar(out, path, reason)) {
      return -1;
    }
  }
  writeInt16(out, 0);  // the gap

  // Second pass: each record is written as soon as its callback has built it.
  for (int j = 0; j < count; ++j) {
    const std::uint8_t* bytes = recordBytes(j);
    const auto size = static_cast<std::size_t>(recordSizes[static_cast<std::size_t>(j)]);
    if (!bytes && size > 0) {
      return refuse(reason, "record " + std::to_string(j) + " has no bytes");
    }
    if (size > 0) {
      writeBytes(out, bytes, size);
    }
    if (!writtenSoFar(out, path, reason)) {
      return -1;
    }
  }

  return commitOutput(out, path, reason) ? 0 : -1;
}

int writeDatabaseFile(const std::string& path, const char* name, const char* type, const char* creator,
                      int count, const RecordSizeFn& recordSize, const RecordBytesFn& recordBytes,
                      std::string* reason)
{
  // The time is taken once, so both header dates are equal.
  return writeDatabaseFileAt(std::time(nullptr), path, name, type, creator, count, recordSize,
                             recordBytes, reason);
}

void putByte(std::uint8_t*& cursor, std::uint8_t v)
{
  *cursor++ = v;
}

void putInt16(std::uint8_t*& cursor, std::uint16_t v)
{
  cursor[0] = static_cast<std::uint8_t>(v >> 8);
  cursor[1] = static_cast<std::uint8_t>(v);
  cursor += 2;
}

void putInt32(std::uint8_t*& cursor, std::int32_t v)
{
  const auto u = static_cast<std::uint32_t>(v);
  cursor[0] = static_cast<std::uint8_t>(u >> 24);
  cursor[1] = static_cast<std::uint8_t>(u >> 16);
  cursor[2] = static_cast<std::uint8_t>(u >> 8);
  cursor[3] = static_cast<std::uint8_t>(u);
  cursor += 4;
}

void putFloat(std::uint8_t*& cursor, float v)
{
  static_assert(sizeof(float) == sizeof(std::uint32_t), "IEEE 754 single expected");
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  putInt32(cursor, static_cast<std::int32_t>(bits));
}

void putString(std::uint8_t*& cursor, std::string_view s)
{
  if (!s.empty()) {
    std::memcpy(cursor, s.data(), s.size());
  }
  cursor += s.size();
  *cursor++ = 0;
}

}  // namespace handheld
