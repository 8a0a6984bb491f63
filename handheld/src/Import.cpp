// Reader of Palm OS databases; the layout is tabled in PdbFormat.h.
//
// The header and the whole entry list are checked against the file size before the first record
// is handed over, so a damaged file is refused whole rather than half imported. Afterwards only the
// entry table and one record at a time are held. The same code reads a file and a memory image:
// both are a source of positioned reads.
#include "handheld/Import.h"

#include "PdbFormat.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace handheld {

namespace {

using namespace pdb;

struct RecordEntry {
  std::uint32_t offset;
  std::uint8_t attributes;
  std::uint32_t uniqueID;  // 24 bits
};

struct ResourceEntry {
  std::uint8_t type[kCodeSize];
  std::uint16_t id;
  std::uint32_t offset;
};

// What openDatabase learns of one file; lives within one readDatabase call.
struct DatabaseReader {
  std::uint16_t nrecords = 0;  // unsigned: every count the writer can produce reads back whole
  bool isResource = false;
  std::vector<ResourceEntry> resources;  // only when isResource
  std::vector<RecordEntry> records;      // only when !isResource
  std::uint64_t fileSize = 0;
  std::vector<std::uint32_t> lengths;
};

// One entry's bytes, where the source holds them; valid until the next entry is read.
struct EntryBytes {
  const std::uint8_t* bytes = nullptr;
  int length = 0;
  std::vector<std::uint8_t> spare;  // for an entry longer than a read window
};

bool fail(std::string* reason, std::string text)
{
  if (reason) {
    *reason = std::move(text);
  }
  return false;
}

// Positioned reads from an open file. Reads go through a window so that records lying back to
// back cost one system call per window rather than one per record.
class FileSource {
 public:
  static constexpr std::size_t kWindowSize = 64 * 1024;

  explicit FileSource(int fd) : fd_(fd) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() { ::close(fd_); }

  std::uint64_t size() const { return size_; }
  void setSize(std::uint64_t size) { size_ = size; }
  void prefetch(std::uint64_t) const {}

  // False, with errno-based text in `error`, when the n bytes at `offset` cannot all be read.
  bool readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n, std::string& error)
  {
    if (n >= kWindowSize) {
      return readFully(offset, dst, n, error) == n || shortRead(n, offset, error);
    }
    const std::uint8_t* from = inWindow(offset, n, error);
    if (from && n > 0) {
      std::memcpy(dst, from, n);
    }
    return from != nullptr;
  }

  // The n bytes at `offset` where they lie in memory: in the window when they fit one, else read
  // into `spare`. Valid until the next read. Null, with the reason in `error`, when unreadable.
  const std::uint8_t* view(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& spare,
                           std::string& error)
  {
    if (n < kWindowSize) {
      return inWindow(offset, n, error);
    }
    spare.resize(n);
    return readAt(offset, spare.data(), n, error) ? spare.data() : nullptr;
  }

 private:
  // Moves the window to `offset` unless it already holds the n (< kWindowSize) bytes there.
  const std::uint8_t* inWindow(std::uint64_t offset, std::size_t n, std::string& error)
  {
    if (window_ && offset >= windowStart_ && offset - windowStart_ <= windowLength_ &&
        n <= windowLength_ - (offset - windowStart_)) {
      return window_.get() + (offset - windowStart_);
    }
    if (!window_) {
      window_.reset(new std::uint8_t[kWindowSize]);
    }
    windowStart_ = offset;
    windowLength_ = readFully(offset, window_.get(), kWindowSize, error);
    if (windowLength_ < n) {
      shortRead(n, offset, error);
      return nullptr;
    }
    return window_.get();
  }

  // Reads up to `capacity` bytes; fewer only at the end of the file or on an error.
  std::size_t readFully(std::uint64_t offset, std::uint8_t* dst, std::size_t capacity, std::string& error)
  {
    std::size_t got = 0;
    while (got < capacity) {
      const ssize_t n = ::pread(fd_, dst + got, capacity - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        error = std::strerror(errno);
        break;
      }
      if (n == 0) {
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

  bool shortRead(std::size_t n, std::uint64_t offset, std::string& error)
  {
    windowLength_ = 0;
    if (error.empty()) {
      error = "файл кончился раньше байта " + std::to_string(offset + n);
    }
    return false;
  }

  int fd_;
  std::uint64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> window_;
  std::uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
};

// Positioned reads from an image in memory.
class MemorySource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint64_t size() const { return size_; }

  bool readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n, std::string& error)
  {
    if (offset > size_ || n > size_ - offset) {
      error = "образ кончился раньше байта " + std::to_string(offset + n);
      return false;
    }
    if (n > 0) {
      std::memcpy(dst, data_ + offset, n);
    }
    return true;
  }

  void prefetch(std::uint64_t offset) const
  {
    if (offset < size_) {
      __builtin_prefetch(data_ + offset);
    }
  }

  const std::uint8_t* view(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>&, std::string& error)
  {
    if (offset > size_ || n > size_ - offset) {
      error = "образ кончился раньше байта " + std::to_string(offset + n);
      return nullptr;
    }
    return data_ + offset;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

std::uint16_t readInt16(const std::uint8_t* p)
{
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t readInt32(const std::uint8_t* p)
{
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

template <class Source>
bool readBytes(Source& file, std::uint64_t offset, std::uint8_t* dst, std::size_t n, std::string* reason)
{
  std::string error;
  if (file.readAt(offset, dst, n, error)) {
    return true;
  }
  return fail(reason, "чтение " + std::to_string(n) + " байт с байта " + std::to_string(offset) +
                          " не удалось: " + error);
}

std::string entryName(std::size_t i)
{
  return "элемент " + std::to_string(i);
}

// Reads the header and the entry list into `p` and checks them: the entry list lies inside the
// file, every offset lies between the end of the list and the end of the file, offsets never
// decrease, and every length fits a handler's int.
template <class Source>
bool openDatabase(Source& file, DatabaseReader* p, std::string* reason)
{
  p->fileSize = file.size();
  if (p->fileSize < kHeaderSize) {
    return fail(reason, "в файле " + std::to_string(p->fileSize) + " байт, меньше его заголовка в " +
                            std::to_string(kHeaderSize) + " байт");
  }
  std::uint8_t header[kHeaderSize];
  if (!readBytes(file, 0, header, sizeof header, reason)) {
    return false;
  }
  p->isResource = (readInt16(header + kAttributesOffset) & kResourceAttribute) != 0;
  p->nrecords = readInt16(header + kNumRecordsOffset);

  const std::size_t entrySize = p->isResource ? kResourceEntrySize : kRecordEntrySize;
  const std::uint64_t listEnd = kHeaderSize + std::uint64_t{entrySize} * p->nrecords;
  if (listEnd > p->fileSize) {
    return fail(reason, "список из " + std::to_string(p->nrecords) + " элементов кончается на байте " +
                            std::to_string(listEnd) + ", за концом файла (" +
                            std::to_string(p->fileSize) + " байт)");
  }

  const std::size_t n = p->nrecords;
  std::vector<std::uint32_t> offsets(n);
  if (p->isResource) {
    p->resources.resize(n);
  } else {
    p->records.resize(n);
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t raw[kResourceEntrySize];
    if (!readBytes(file, kHeaderSize + i * entrySize, raw, entrySize, reason)) {
      return false;
    }
    std::uint32_t offset;
    if (p->isResource) {
      ResourceEntry& e = p->resources[i];
      std::memcpy(e.type, raw + kResourceEntryTypeField, kCodeSize);
      e.id = readInt16(raw + kResourceEntryIdField);
      e.offset = offset = readInt32(raw + kResourceEntryOffsetField);
    } else {
      RecordEntry& e = p->records[i];
      e.offset = offset = readInt32(raw + kRecordEntryOffsetField);
      const std::uint32_t id = readInt32(raw + kRecordEntryIdField);
      e.attributes = static_cast<std::uint8_t>(id >> 24);
      e.uniqueID = id & 0x00FFFFFFu;
    }
    if (offset < listEnd) {
      return fail(reason, entryName(i) + ": смещение " + std::to_string(offset) +
                              " лежит до конца списка элементов (байт " + std::to_string(listEnd) +
                              ")");
    }
    if (offset > p->fileSize) {
      return fail(reason, entryName(i) + ": смещение " + std::to_string(offset) +
                              " лежит за концом файла (" + std::to_string(p->fileSize) +
                              " байт)");
    }
    if (i > 0 && offset < offsets[i - 1]) {
      return fail(reason, entryName(i) + ": смещение " + std::to_string(offset) + " меньше, чем у элемента " +
                              std::to_string(i - 1) + " (" + std::to_string(offsets[i - 1]) + ")");
    }
    offsets[i] = offset;
  }

  p->lengths.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t next = i + 1 < n ? offsets[i + 1] : p->fileSize;
    const std::uint64_t length = next - offsets[i];
    if (length > static_cast<std::uint64_t>(INT_MAX)) {
      return fail(reason, entryName(i) + " длиной " + std::to_string(length) +
                              " байт больше, чем вмещает запись");
    }
    p->lengths[i] = static_cast<std::uint32_t>(length);
  }
  return true;
}

template <class Source>
bool readEntryBytes(Source& file, std::uint32_t offset, std::uint32_t length, std::size_t index,
                    EntryBytes* out, std::string* reason)
{
  std::string error;
  try {
    out->bytes = file.view(offset, length, out->spare, error);
  } catch (const std::bad_alloc&) {
    return fail(reason, entryName(index) + " в " + std::to_string(length) +
                            " байт не помещается в памяти");
  }
  out->length = static_cast<int>(length);
  if (out->bytes) {
    return true;
  }
  return fail(reason, "чтение " + std::to_string(length) + " байт с байта " + std::to_string(offset) +
                          " не удалось: " + error);
}

template <class Source>
bool getRecord(Source& file, const DatabaseReader* p, int recno, EntryBytes* out, RecordEntry* entry,
               std::string* reason)
{
  assert(!p->isResource);
  assert((recno >= 0) && (recno < p->nrecords));
  const auto i = static_cast<std::size_t>(recno);
  *entry = p->records[i];
  return readEntryBytes(file, entry->offset, p->lengths[i], i, out, reason);
}

template <class Source>
bool getResource(Source& file, const DatabaseReader* p, int resno, EntryBytes* out, ResourceEntry* entry,
                 std::string* reason)
{
  assert(p->isResource);
  assert((resno >= 0) && (resno < p->nrecords));
  const auto i = static_cast<std::size_t>(resno);
  *entry = p->resources[i];
  return readEntryBytes(file, entry->offset, p->lengths[i], i, out, reason);
}

template <class Source>
int readDatabase(Source& file, const RecordHandler& handler, std::string* reason)
{
  DatabaseReader reader;
  if (!openDatabase(file, &reader, reason)) {
    return -1;
  }
  EntryBytes entry;
  for (int i = 0; i < reader.nrecords; ++i) {
    if (reader.isResource) {
      // Resource databases are accepted, not used: the bytes go as soon as they are read.
      ResourceEntry resource;
      if (!getResource(file, &reader, i, &entry, &resource, reason)) {
        return -1;
      }
    } else {
      RecordEntry record;
      if (!getRecord(file, &reader, i, &entry, &record, reason)) {
        return -1;
      }
      handler(entry.bytes, entry.length);
    }
  }
  return 0;
}

// Hands the records over in key order. The entry table is walked once for the keys; sorting the
// (key, index) pairs keeps records of equal key in index order. Records already in order (a file
// written by the export) skip the sort.
template <class Source>
int readDatabaseByKey(Source& file, RecordKey key, const IndexedRecordHandler& handler, std::string* reason)
{
  DatabaseReader reader;
  if (!openDatabase(file, &reader, reason)) {
    return -1;
  }
  EntryBytes entry;
  if (reader.isResource) {
    for (int i = 0; i < reader.nrecords; ++i) {
      ResourceEntry resource;
      if (!getResource(file, &reader, i, &entry, &resource, reason)) {
        return -1;
      }
    }
    return 0;
  }
  // Where each record lies travels with its key: records in a shuffled file lie anywhere, and so
  // would their entries.
  struct Placed {
    std::int64_t key;
    int index;
    std::uint32_t offset, length;
    bool operator<(const Placed& o) const { return key != o.key ? key < o.key : index < o.index; }
  };
  std::vector<Placed> order(reader.nrecords);
  RecordEntry record;
  for (int i = 0; i < reader.nrecords; ++i) {
    if (!getRecord(file, &reader, i, &entry, &record, reason)) {
      return -1;
    }
    const auto at = static_cast<std::size_t>(i);
    order[at] = {key(entry.bytes, entry.length), i, record.offset, reader.lengths[at]};
  }
  // The last record stays last: whoever keeps the last record handed over (a table its current
  // row) keeps the file's.
  if (order.size() > 1 && !std::is_sorted(order.begin(), order.end() - 1)) {
    std::sort(order.begin(), order.end() - 1);
  }
  // The next records are asked for while one is imported.
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k + kAhead < order.size()) {
      file.prefetch(order[k + kAhead].offset);
    }
    const Placed& p = order[k];
    if (!readEntryBytes(file, p.offset, p.length, static_cast<std::size_t>(p.index), &entry, reason)) {
      return -1;
    }
    handler(entry.bytes, entry.length, p.index);
  }
  return 0;
}

// Opens `path` for reading when it is a regular file; -1 with the reason otherwise.
int openRegularFile(const std::string& path, std::uint64_t* size, std::string* reason)
{
  // Without O_NONBLOCK a pipe of that name would hold the open until some writer came along.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(reason, "не открывается " + path + ": " + std::strerror(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    fail(reason, "не открывается " + path + ": " + std::strerror(errno));
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(reason, "не открывается " + path +
                     (S_ISDIR(st.st_mode) ? ": это каталог" : ": это не обычный файл"));
    ::close(fd);
    return -1;
  }
  *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

[[noreturn]] void throwShortRecord()
{
  throw RecordError("запись короче, чем требует её формат");
}

// The n bytes at the cursor, which then moves past them.
const std::uint8_t* take(RecordCursor& c, std::size_t n)
{
  if (c.pos > c.end || static_cast<std::size_t>(c.end - c.pos) < n) {
    throwShortRecord();
  }
  const std::uint8_t* p = c.pos;
  c.pos += n;
  return p;
}

}  // namespace

int readDatabaseFile(const std::string& path, const RecordHandler& handler, std::string* reason)
{
  std::uint64_t size = 0;
  const int fd = openRegularFile(path, &size, reason);
  if (fd < 0) {
    return -1;
  }
  FileSource file(fd);
  file.setSize(size);
  return readDatabase(file, handler, reason);
}

int readDatabaseFileByKey(const std::string& path, RecordKey key, const IndexedRecordHandler& handler,
                          std::string* reason)
{
  std::uint64_t size = 0;
  const int fd = openRegularFile(path, &size, reason);
  if (fd < 0) {
    return -1;
  }
  FileSource file(fd);
  file.setSize(size);
  // Records in any order are reached in memory; the file is read in one go for that.
  std::unique_ptr<std::uint8_t[]> image;
  if (size <= SIZE_MAX) {
    image.reset(new (std::nothrow) std::uint8_t[size > 0 ? static_cast<std::size_t>(size) : 1]);
  }
  if (!image) {
    return readDatabase(file, [&, index = 0](const std::uint8_t* bytes, int length) mutable {
      handler(bytes, length, index++);
    }, reason);
  }
  if (size > 0 && !readBytes(file, 0, image.get(), static_cast<std::size_t>(size), reason)) {
    return -1;
  }
  MemorySource source(image.get(), static_cast<std::size_t>(size));
  return readDatabaseByKey(source, key, handler, reason);
}

int readDatabaseBytesByKey(const std::uint8_t* data, std::size_t size, RecordKey key,
                           const IndexedRecordHandler& handler, std::string* reason)
{
  MemorySource image(data, data ? size : 0);
  return readDatabaseByKey(image, key, handler, reason);
}

int readDatabaseBytes(const std::uint8_t* data, std::size_t size, const RecordHandler& handler,
                      std::string* reason)
{
  MemorySource image(data, data ? size : 0);
  return readDatabase(image, handler, reason);
}

std::uint8_t getByte(RecordCursor& c)
{
  return *take(c, 1);
}

std::uint16_t getInt16(RecordCursor& c)
{
  return readInt16(take(c, 2));
}

std::int32_t getInt32(RecordCursor& c)
{
  return static_cast<std::int32_t>(readInt32(take(c, 4)));
}

float getFloat(RecordCursor& c)
{
  static_assert(sizeof(float) == sizeof(std::uint32_t), "IEEE 754 single expected");
  const std::uint32_t bits = readInt32(take(c, 4));
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string_view getString(RecordCursor& c)
{
  if (c.pos >= c.end) {
    throw RecordError("строка без завершающего нулевого байта");
  }
  const auto* zero =
      static_cast<const std::uint8_t*>(std::memchr(c.pos, 0, static_cast<std::size_t>(c.end - c.pos)));
  if (!zero) {
    throw RecordError("строка без завершающего нулевого байта");
  }
  std::string_view s(reinterpret_cast<const char*>(c.pos), static_cast<std::size_t>(zero - c.pos));
  c.pos = zero + 1;
  return s;
}

}  // namespace handheld
