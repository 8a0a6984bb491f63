// Writer of record databases; the layout is tabled in PdbFormat.h.
//
// A database is written into a fresh temporary file beside the target and renamed over it only
// once every byte is written, flushed and synced to disk, so a failed or interrupted export (full disk, a
// throwing callback) leaves any earlier file of that name untouched and no partial file behind; the
// folder is synced after the rename, so the new file also survives a power cut right after.
#include "handheld/Export.h"

#include "PdbFormat.h"

#include <atomic>
#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace handheld {

namespace {

using namespace pdb;

// Bytes gathered before one write(2); the records of a file are small and many.
constexpr std::size_t kOutputBufferSize = 64 * 1024;
constexpr int kTempNameAttempts = 100;
constexpr int kTempSuffixLength = 6;  // characters after ".tmp"
constexpr int kMaxLinkDepth = 40;     // links followed before giving up, as the kernel does

// The file being written. Failures are sticky: after the first one every write is skipped and the
// first errno is kept for the reason. The destructor closes the descriptor and removes the
// temporary file unless the write was committed, so every way out of writeDatabaseFile cleans up.
struct OutputFile {
  int fd = -1;
  std::string target;    // the file replaced: the path with its links followed
  std::string tempPath;  // set while a temporary file exists that is not yet in place
  bool inPlace = false;  // the target itself is rewritten
  std::uint64_t written = 0;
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
    out.written += static_cast<std::uint64_t>(written);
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
  for (int i = 0; i < kTempSuffixLength; ++i) {
    name += digits[mix % 36];
    mix /= 36;
  }
  return name;
}

// The folder part of `path`, separator included; empty for a bare name in the working folder.
std::string folderOf(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a path names once every symbolic link on the way is followed, so that a link to the
// handheld file keeps pointing at the new one. A name with nothing behind it is its own target.
bool resolveLinks(const std::string& path, std::string& target, std::string* reason)
{
  target = path;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) {
      return fail(reason, "не создаётся " + path + ": " + describeErrno(errno));
    }
    link.resize(static_cast<std::size_t>(n));
    target = !link.empty() && link[0] == '/' ? link : folderOf(target) + link;
  }
  return fail(reason, "не создаётся " + path + ": " + describeErrno(ELOOP));
}

// True for the name of a temporary file that an earlier write of `base` left behind: base,
// ".tmp" and six characters of the alphabet tempNameFor uses.
bool isLeftoverOf(const std::string& base, const char* name)
{
  const std::size_t n = std::strlen(name);
  if (n != base.size() + 4 + kTempSuffixLength || std::strncmp(name, base.c_str(), base.size()) != 0 ||
      std::strncmp(name + base.size(), ".tmp", 4) != 0) {
    return false;
  }
  for (const char* c = name + base.size() + 4; *c; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c)) && !(*c >= 'a' && *c <= 'z')) {
      return false;
    }
  }
  return true;
}

// An export that was killed between creating its temporary file and the rename leaves the file
// behind; the next write of the same target takes it away, before it needs room of its own.
void removeLeftovers(const std::string& target)
{
  const std::string folder = folderOf(target);
  const std::string base = target.substr(folder.size());
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) {
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (isLeftoverOf(base, entry->d_name)) {
      ::unlink((folder + entry->d_name).c_str());
    }
  }
  ::closedir(dir);
}

// A folder that takes no new file (no write permission on it) while the file itself may be
// written: the file is rewritten where it is, as the only way left to export at all.
bool openInPlace(OutputFile& out, const std::string& path, const std::string& target, std::string* reason)
{
  out.fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (out.fd < 0 || ::fstat(out.fd, &st) != 0) {
    return fail(reason, "не создаётся " + path + ": " + describeErrno(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    return fail(reason, "не создаётся " + path + ": это не обычный файл");
  }
  out.inPlace = true;
  return true;
}

// Opens where the bytes go: a temporary file beside the target (the file a link points at), to
// be renamed over it. A target that is no regular file (a pipe would block the export for good, a
// device is no handheld file) or that the user may not write is refused, and stays as it was.
bool openOutput(OutputFile& out, const std::string& path, std::string* reason)
{
  if (!resolveLinks(path, out.target, reason)) {
    return false;
  }
  const std::string& target = out.target;
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    return fail(reason, "не создаётся " + path + ": это каталог");
  }
  if (exists && !S_ISREG(st.st_mode)) {
    return fail(reason, "не создаётся " + path + ": это не обычный файл");
  }
  // The rename needs only the folder's permission; the file's own says whether it may change.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    return fail(reason, "не создаётся " + path + ": " + describeErrno(errno));
  }
  removeLeftovers(target);
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string temp = tempNameFor(target, static_cast<unsigned>(attempt));
    out.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out.fd >= 0) {
      out.tempPath = std::move(temp);
      if (exists) {
        // The replacement keeps the permissions the user gave the earlier file.
        ::fchmod(out.fd, st.st_mode & 07777);
      }
      return true;
    }
    if (exists && (errno == EACCES || errno == EPERM)) {
      return openInPlace(out, path, target, reason);
    }
    if (errno != EEXIST) {
      return fail(reason, "не создаётся " + path + ": " + describeErrno(errno));
    }
  }
  return fail(reason, "не создаётся " + path + ": рядом нет свободного имени для временного файла");
}

// Makes the rename itself durable: until the folder is synced a power cut can bring back the
// earlier file, or no file at all. A file system that cannot sync folders (EINVAL) has nothing to do.
bool syncFolderOf(const std::string& target, int& error)
{
  const std::string folder = folderOf(target);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return true;  // a folder we may not read cannot be synced by us; the file itself is on disk
  }
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  if (!synced) {
    error = errno;
  }
  ::close(fd);
  return synced;
}

// Flushes, syncs and closes; then puts the temporary file in place of the target.
bool commitOutput(OutputFile& out, const std::string& path, std::string* reason)
{
  flushBuffer(out);
  // A file rewritten in place may have been longer than the new contents.
  if (out.error == 0 && out.inPlace && ::ftruncate(out.fd, static_cast<off_t>(out.written)) != 0) {
    out.error = errno;
  }
  // The data must be on disk before the rename makes it the file; otherwise a crash soon after an
  // export could leave an empty file where the earlier one was.
  if (out.error == 0 && ::fdatasync(out.fd) != 0) {
    out.error = errno;
  }
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0 && out.error == 0) {
    out.error = errno;
  }
  if (out.error != 0) {
    return fail(reason, "не удалась запись " + path + ": " + describeErrno(out.error));
  }
  if (!out.tempPath.empty()) {
    if (::rename(out.tempPath.c_str(), out.target.c_str()) != 0) {
      return fail(reason, "не заменяется " + path + ": " + describeErrno(errno));
    }
    out.tempPath.clear();
    int error = 0;
    if (!syncFolderOf(out.target, error)) {
      return fail(reason, "не удалась запись " + path + ": " + describeErrno(error));
    }
  }
  return true;
}

bool writtenSoFar(const OutputFile& out, const std::string& path, std::string* reason)
{
  return out.error == 0 || fail(reason, "не удалась запись " + path + ": " + describeErrno(out.error));
}

}  // namespace

int writeDatabaseFileAt(std::time_t now, const std::string& path, const char* name, const char* type,
                        const char* creator, int count, const RecordSizeFn& recordSize,
                        const RecordBytesFn& recordBytes, std::string* reason)
{
  if (!name) {
    return refuse(reason, "не задано имя базы");
  }
  // Checked before anything is created, so that not even a stopped debug build leaves a file.
  const std::size_t sl = std::strlen(name);
  const std::size_t len = kNameSize;
  assert((sl + 1) <= len);
  if ((sl + 1) > len) {
    return refuse(reason, "имя базы «" + std::string(name) + "» длиннее " +
                              std::to_string(kNameSize - 1) + " байт");
  }
  if (!isFourCharacterCode(type)) {
    return refuse(reason, "тип базы не из четырёх знаков");
  }
  if (!isFourCharacterCode(creator)) {
    return refuse(reason, "код создателя базы не из четырёх знаков");
  }
  if (count < 0 || count > kMaxRecords) {
    return refuse(reason, "нельзя записать " + std::to_string(count) + " записей: в базе их бывает от 0 до " +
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
      return refuse(reason, "запись " + std::to_string(i) + " начиналась бы с байта " +
                              std::to_string(offset) + ", дальше 4-байтовых смещений файла");
    }
    writeInt32(out, static_cast<std::uint32_t>(offset));
    writeInt32(out, static_cast<std::uint32_t>(i));  // attributes 0, uniqueID i
    const int size = recordSize(i);
    if (size < 0) {
      return refuse(reason, "у записи " + std::to_string(i) + " отрицательный размер (" +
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
      return refuse(reason, "запись " + std::to_string(j) + " пуста");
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

int writeWholeFile(const std::string& path, const std::function<void(const ByteSink&)>& fill,
                   std::string* reason)
{
  OutputFile out;
  if (!openOutput(out, path, reason)) {
    return -1;
  }
  fill([&out](const std::uint8_t* bytes, std::size_t n) {
    if (out.error == 0 && n > 0) {
      writeBytes(out, bytes, n);
    }
  });
  if (!writtenSoFar(out, path, reason)) {
    return -1;
  }
  return commitOutput(out, path, reason) ? 0 : -1;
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
