/*
 * Exercises the handheld database writer and readers through real files, in-memory images and
 * single encoded values. Most container tests write into a fresh folder per test, then compare raw
 * bytes at fixed offsets or read the records back and compare them with what went in. Damaged
 * images are made by patching a valid one, and each refusal is checked by its exact Russian
 * reason. Other tests set up hostile surroundings, such as size limits, pipes, links and
 * unwritable folders, and check what is left on disk. The fsync defined first shares one global
 * pointer with the single test that records folder syncs.
 */
#include "handheld/Export.h"
#include "handheld/Import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <cstdio>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// What each fsync of a folder saw in that folder, while a test records it. The writer links in
// here, so its calls come to this fsync, which passes them on.
static std::vector<std::vector<std::string>>* g_folderSyncs = nullptr;

// The names are collected before the real call is made, so a recording shows the folder as it
// stood when the sync was asked for. With g_folderSyncs null the function is a plain pass-through,
// which is how the other tests run.
extern "C" int fsync(int fd)
{
  // RTLD_NEXT finds the next definition of fsync after this one, the C library's. Looking it up by
  // the default order would find this function again and recurse without end. The static keeps the
  // lookup to one per process.
  static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  // Syncs of ordinary files are passed on unrecorded; a test that counts folder syncs would
  // otherwise also see those of the data file.
  if (g_folderSyncs && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    // A descriptor carries no path, so the folder's name is taken from its link under
    // /proc/self/fd. This ties the recording to Linux.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    g_folderSyncs->push_back(std::move(names));
  }
  return next(fd);
}

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using handheld::getByte;
using handheld::getFloat;
using handheld::getInt16;
using handheld::getInt32;
using handheld::getString;
using handheld::readDatabaseBytes;
using handheld::readDatabaseBytesByKey;
using handheld::readDatabaseFile;
using handheld::readDatabaseFileByKey;
using handheld::RecordCursor;
using handheld::RecordError;
using handheld::writeDatabaseFile;
using handheld::writeDatabaseFileAt;

// A fixed time makes the files repeatable byte for byte. The date bytes expected in
// HeaderFieldsAreWrittenAtTheirOffsets belong to this very second, so the two have to change
// together.
constexpr std::time_t kSeptember18th2001Noon = 1000814400;  // 2001-09-18 12:00:00 UTC

Bytes readFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The caller must keep offset + n within the vector: nothing is checked here, and a range past the
// end is undefined behaviour. Tests assert the file's size first where a short file is possible.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t n)
{
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

// Each byte is widened to 32 unsigned bits before its shift. A plain uint8_t would be promoted to
// signed int, and a byte of 0x80 or more shifted by 24 would run into the sign bit.
std::uint32_t be32(const Bytes& bytes, std::size_t offset)
{
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

void setBe32(Bytes& bytes, std::size_t offset, std::uint32_t v)
{
  // The shift goes 24, 16, 8, 0, so the highest byte lands first: 104, or 0x00000068, is stored as
  // 00 00 00 68.
  for (int i = 0; i < 4; ++i) {
    bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  }
}

void setBe16(Bytes& bytes, std::size_t offset, std::uint16_t v)
{
  bytes[offset] = static_cast<std::uint8_t>(v >> 8);
  bytes[offset + 1] = static_cast<std::uint8_t>(v);
}

// Record i of a test database: `sizes[i]` bytes, each (i * 16 + position) & 0xFF.
Bytes testRecord(int index, int size)
{
  Bytes record(static_cast<std::size_t>(size));
  for (int k = 0; k < size; ++k) {
    // The cast keeps the low eight bits. Record 1 starts 16, 17, 18 and record 2 starts 32, 33,
    // 34, so bytes taken from the wrong record or position show. The pattern repeats after 256
    // bytes, and record 16 looks like record 0.
    record[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(index * 16 + k);
  }
  return record;
}

// Returns the writer's own result, 0 for written and -1 for refused, with the explanation in
// reason when one is passed. The pointers handed to the writer point into records, which the
// caller keeps alive for the whole call. An empty record may give a null data(), and tests with
// such records expect it to be accepted at length 0.
int writeRecords(const fs::path& path, const std::vector<Bytes>& records, std::string* reason = nullptr,
                 const char* name = "ZN_Products", std::time_t now = kSeptember18th2001Noon)
{
  return writeDatabaseFileAt(
      now, path.string(), name, "DATA", "Zndk", static_cast<int>(records.size()),
      [&](int i) { return static_cast<int>(records[static_cast<std::size_t>(i)].size()); },
      [&](int i) { return records[static_cast<std::size_t>(i)].data(); }, reason);
}

// A record's first byte as its key; an empty record's key is -1.
std::int64_t firstByte(const std::uint8_t* bytes, int length)
{
  // Keys of non-empty records run from 0 to 255, so -1 puts an empty record before one whose first
  // byte is 0.
  return length > 0 ? bytes[0] : -1;
}

// What a reader handed over, record by record.
struct Collected {
  std::vector<Bytes> records;
  // The returned handler holds a pointer to this object, so the object must stay in place until
  // the read is over. Each call makes its own copy of the bytes, so the comparison afterwards does
  // not depend on the reader's buffer.
  handheld::RecordHandler handler()
  {
    return [this](const std::uint8_t* bytes, int length) { records.emplace_back(bytes, bytes + length); };
  }
};

class PdbContainerTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp replaces the six X characters in the string itself, so the pattern has to be a
    // writable buffer, and after the call it holds the folder's real name.
    std::string pattern = (fs::temp_directory_path() / "pdb-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string& name = "ZN_Products.pdb") const { return dir_ / name; }

  std::vector<std::string> filesInDir() const
  {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // The order in which a folder is listed is unspecified; sorting lets tests compare with a
    // fixed list. Byte order puts capitals first, so ZN_Products.pdb comes before hop.pdb.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A valid image of three records of 10, 20 and 5 bytes.
  Bytes threeRecordImage()
  {
    // The list ends at 78 + 3 * 8 = 102 and two zero bytes follow, so the records start at 104,
    // 104 + 10 = 114 and 114 + 20 = 134, and the image is 134 + 5 = 139 bytes long. Tests that
    // patch the image rely on these numbers.
    EXPECT_EQ(writeRecords(path("three.pdb"), {testRecord(0, 10), testRecord(1, 20), testRecord(2, 5)}),
              0);
    Bytes image = readFile(path("three.pdb"));
    // The file goes away again so that the test's folder holds just what the test itself puts
    // there.
    fs::remove(path("three.pdb"));
    return image;
  }

  fs::path dir_;
};

// With no records the file is the 78-byte header and the two-byte gap. Neither callback may run,
// since no index is valid for a count of 0.
TEST_F(PdbContainerTest, EmptyDatabaseIsAnEightyByteFileThatReadsBackWithoutRecords)
{
  int calls = 0;
  ASSERT_EQ(writeDatabaseFileAt(
                kSeptember18th2001Noon, path().string(), "ZN_Products", "DATA", "Zndk", 0,
                [&](int) { return ++calls, 0; }, [&](int) { return ++calls, nullptr; }),
            0);
  EXPECT_EQ(calls, 0);

  const Bytes file = readFile(path());
  ASSERT_EQ(file.size(), 80u);
  EXPECT_EQ(slice(file, 76, 4), (Bytes{0, 0, 0, 0}));  // numRecords 0, then the two zero bytes

  Collected got;
  EXPECT_EQ(readDatabaseFile(path().string(), got.handler()), 0);
  EXPECT_TRUE(got.records.empty());
}

TEST_F(PdbContainerTest, HeaderFieldsAreWrittenAtTheirOffsets)
{
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 3)}), 0);
  const Bytes file = readFile(path());
  // Header 78, one entry of 8, the gap of 2 and a record of 3 make 91 bytes. The gap therefore
  // lies at 78 + 8 = 86, the last offset in the table below.
  ASSERT_EQ(file.size(), 78u + 8 + 2 + 3);

  struct Field {
    const char* name;
    std::size_t offset;
    Bytes expected;
  };
  const Field fields[] = {
      {"attributes", 32, {0, 0}},
      {"version", 34, {0, 0}},
      {"creationDate", 36, {0xB7, 0xCC, 0xE8, 0x16}},
      {"modificationDate", 40, {0xB7, 0xCC, 0xE8, 0x16}},
      {"lastBackupDate", 44, {0, 0, 0, 0}},
      {"modificationNumber", 48, {0, 0, 0, 0}},
      {"appInfoID", 52, {0, 0, 0, 0}},
      {"sortInfoID", 56, {0, 0, 0, 0}},
      {"type", 60, {0x44, 0x41, 0x54, 0x41}},
      {"creator", 64, {'Z', 'n', 'd', 'k'}},
      {"uniqueIDSeed", 68, {0, 0, 0, 0}},
      {"nextRecordListID", 72, {0, 0, 0, 0}},
      {"numRecords", 76, {0, 1}},
      {"gap", 86, {0, 0}},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(slice(file, f.offset, f.expected.size()), f.expected) << f.name;
  }
}

// The clock is read just before and just after the write, so the stored date must fall between the
// two even when a second ticks over meanwhile. Equal creation and modification dates show that one
// reading serves both.
TEST_F(PdbContainerTest, DatesComeFromTheClockOncePerFile)
{
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(writeDatabaseFile(
                path().string(), "ZN_Products", "DATA", "Zndk", 0, [](int) { return 0; },
                [](int) { return nullptr; }),
            0);
  const std::time_t after = std::time(nullptr);
  const Bytes file = readFile(path());
  const std::uint32_t creation = be32(file, 36);
  EXPECT_EQ(be32(file, 40), creation);
  EXPECT_GE(creation, static_cast<std::uint32_t>(before + 2082844886));
  EXPECT_LE(creation, static_cast<std::uint32_t>(after + 2082844886));
}

TEST_F(PdbContainerTest, NameIsPaddedWithZerosToThirtyTwoBytes)
{
  struct Case {
    std::string name;
  };
  // 31 characters are the longest name that still leaves a zero byte in the 32-byte field; the
  // empty name must give 32 zeros. Names of 32 have a test of their own.
  const Case cases[] = {{"ZN_Products"}, {std::string(31, 'N')}, {""}};
  for (const Case& c : cases) {
    ASSERT_EQ(writeRecords(path(), {}, nullptr, c.name.c_str()), 0) << c.name;
    const Bytes file = readFile(path());
    Bytes expected(c.name.begin(), c.name.end());
    expected.resize(32, 0);
    EXPECT_EQ(slice(file, 0, 32), expected) << c.name;
  }
}

TEST_F(PdbContainerTest, ThreeRecordsGetOffsetsUniqueIdsAndDataBackToBack)
{
  const std::vector<Bytes> records = {testRecord(0, 10), testRecord(1, 20), testRecord(2, 5)};
  ASSERT_EQ(writeRecords(path(), records), 0);
  const Bytes file = readFile(path());
  ASSERT_EQ(file.size(), 139u);

  const std::uint32_t offsets[] = {104, 114, 134};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(be32(file, 78 + 8 * i), offsets[i]) << "entry " << i;
    // The four bytes after an entry's offset are one attribute byte and a three-byte id. With the
    // attributes 0, reading them as one number gives the id itself.
    EXPECT_EQ(be32(file, 82 + 8 * i), i) << "entry " << i;  // attributes 0, uniqueID i
    EXPECT_EQ(slice(file, offsets[i], records[i].size()), records[i]) << "record " << i;
  }
  EXPECT_EQ(slice(file, 102, 2), (Bytes{0, 0}));

  Collected got;
  EXPECT_EQ(readDatabaseFile(path().string(), got.handler()), 0);
  EXPECT_EQ(got.records, records);
}

// The entry list stands before the data and needs the offset of each record, so all the lengths
// have to be known before the first record is written. The log also shows that each callback is
// called once per index and in rising order, which callers with state may lean on.
TEST_F(PdbContainerTest, AllSizesAreAskedBeforeAnyBytes)
{
  std::vector<std::string> calls;
  const Bytes record = testRecord(0, 4);
  ASSERT_EQ(writeDatabaseFile(
                path().string(), "ZN_Products", "DATA", "Zndk", 3,
                [&](int i) { return calls.push_back("size " + std::to_string(i)), 4; },
                [&](int i) { return calls.push_back("bytes " + std::to_string(i)), record.data(); }),
            0);
  EXPECT_EQ(calls, (std::vector<std::string>{"size 0", "size 1", "size 2", "bytes 0", "bytes 1", "bytes 2"}));
}

TEST_F(PdbContainerTest, ManyRecordsReadBackWhole)
{
  // The count is a 16-bit field. 40000 would turn negative if it were read as signed, and 65535 is
  // the largest count the field can hold.
  for (int count : {40000, 65535}) {
    std::vector<Bytes> records;
    for (int i = 0; i < count; ++i) {
      // The first two bytes spell the record's index, so 40000 different records are told apart
      // and a swapped or repeated one is noticed.
      records.push_back({static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0x5A});
    }
    ASSERT_EQ(writeRecords(path(), records), 0) << count;
    Collected got;
    std::string reason;
    EXPECT_EQ(readDatabaseFile(path().string(), got.handler(), &reason), 0) << reason;
    EXPECT_EQ(got.records.size(), static_cast<std::size_t>(count));
    // Compared inside EXPECT_TRUE so that a failure does not print tens of thousands of records.
    EXPECT_TRUE(got.records == records) << count;
  }
}

TEST_F(PdbContainerTest, RecordsLargerThanTheReadWindowReadBackWhole)
{
  std::vector<Bytes> records;
  // The sizes lie on, just below and above 65536 and at twice that, mixed with tiny records and an
  // empty one, so that records begin and end at many different places relative to a 64 KiB block.
  for (int size : {70000, 10, 65536, 65535, 1, 0, 131072, 3}) {
    records.push_back(testRecord(static_cast<int>(records.size()), size));
  }
  ASSERT_EQ(writeRecords(path(), records), 0);
  Collected fromFile, fromMemory;
  EXPECT_EQ(readDatabaseFile(path().string(), fromFile.handler()), 0);
  const Bytes image = readFile(path());
  EXPECT_EQ(readDatabaseBytes(image.data(), image.size(), fromMemory.handler()), 0);
  EXPECT_TRUE(fromFile.records == records);
  EXPECT_TRUE(fromMemory.records == records);
}

// The format stores no lengths: a record runs to the next offset and the last one to the end of
// the file. Here the last is 141 - 134 = 7 bytes, its own five and the two added.
TEST_F(PdbContainerTest, BytesAfterTheLastRecordBelongToIt)
{
  Bytes image = threeRecordImage();
  image.insert(image.end(), {0xAA, 0xBB});
  Collected got;
  ASSERT_EQ(readDatabaseBytes(image.data(), image.size(), got.handler()), 0);
  ASSERT_EQ(got.records.size(), 3u);
  Bytes last = testRecord(2, 5);
  last.insert(last.end(), {0xAA, 0xBB});
  EXPECT_EQ(got.records[2], last);
}

// A length is the difference of neighbouring offsets. With entry 1 moved from 114 to 104, record 0
// gets 104 - 104 = 0 bytes and record 1 gets 134 - 104 = 30, while record 2 is untouched. Equal
// offsets are thus valid; falling ones are refused.
TEST_F(PdbContainerTest, EqualOffsetsGiveAnEmptyRecord)
{
  Bytes image = threeRecordImage();
  setBe32(image, 78 + 8, 104);  // entry 1 starts where entry 0 does
  Collected got;
  ASSERT_EQ(readDatabaseBytes(image.data(), image.size(), got.handler()), 0);
  ASSERT_EQ(got.records.size(), 3u);
  EXPECT_EQ(got.records[0].size(), 0u);
  EXPECT_EQ(got.records[1].size(), 30u);
  EXPECT_EQ(got.records[2], testRecord(2, 5));
}

TEST_F(PdbContainerTest, EntryAttributesAndUniqueIdsAreIgnored)
{
  Bytes image = threeRecordImage();
  // Sets entry 0's attribute byte to 0x40 and its id to 0xABCDEF. The offset in front of them
  // stays 104, so the three records must still come out.
  setBe32(image, 78 + 4, 0x40ABCDEF);
  Collected got;
  ASSERT_EQ(readDatabaseBytes(image.data(), image.size(), got.handler()), 0);
  EXPECT_EQ(got.records.size(), 3u);
}

// Header of `n` resources of 10-byte entries, each resource 4 bytes, back to back.
Bytes resourceImage(int n)
{
  Bytes image(78 + 10 * static_cast<std::size_t>(n) + 2, 0);
  // This attribute bit is what marks the file as a resource database, whose entries are 10 bytes:
  // four of type, two of id and four of offset. With the bit clear, the same bytes would be taken
  // as 8-byte record entries.
  setBe16(image, 32, 0x0001);
  setBe16(image, 76, static_cast<std::uint16_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::size_t entry = 78 + 10 * static_cast<std::size_t>(i);
    std::copy_n("tSTR", 4, image.begin() + static_cast<std::ptrdiff_t>(entry));
    setBe16(image, entry + 4, static_cast<std::uint16_t>(1000 + i));
    setBe32(image, entry + 6, static_cast<std::uint32_t>(78 + 10 * n + 2 + 4 * i));
  }
  image.resize(image.size() + 4 * static_cast<std::size_t>(n), 0x11);
  return image;
}

// A sound resource database counts as a successful read, result 0, though the handler is not
// called. Callers cannot tell it from an empty record database by the result alone.
TEST_F(PdbContainerTest, ResourceDatabaseIsReadButHandsOverNothing)
{
  const Bytes image = resourceImage(3);
  writeFile(path(), image);
  int calls = 0;
  EXPECT_EQ(readDatabaseFile(path().string(), [&](const std::uint8_t*, int) { ++calls; }), 0);
  EXPECT_EQ(readDatabaseBytes(image.data(), image.size(), [&](const std::uint8_t*, int) { ++calls; }), 0);
  EXPECT_EQ(calls, 0);
}

// The count of 2 would let the callbacks run, so calls staying 0 shows that the target is tried
// before the caller is asked for anything. The missing folder must not be created on the way
// either.
TEST_F(PdbContainerTest, MissingFolderFailsForBothDirections)
{
  const std::string missing = (dir_ / "no such folder" / "ZN_Products.pdb").string();
  int calls = 0;
  std::string reason;
  EXPECT_EQ(writeDatabaseFile(
                missing, "ZN_Products", "DATA", "Zndk", 2, [&](int) { return ++calls, 1; },
                [&](int) { return ++calls, nullptr; }, &reason),
            -1);
  EXPECT_EQ(reason, "не создаётся " + missing + ": No such file or directory");
  reason.clear();
  EXPECT_EQ(readDatabaseFile(missing, [&](const std::uint8_t*, int) { ++calls; }, &reason), -1);
  EXPECT_EQ(reason, "не открывается " + missing + ": No such file or directory");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

// The refusal must name the folder as the cause in both directions, and the same reason string is
// reused, so the second check also shows that an earlier text is replaced.
TEST_F(PdbContainerTest, FolderInsteadOfFileIsRefusedBothWays)
{
  fs::create_directory(path());
  std::string reason;
  EXPECT_EQ(writeRecords(path(), {testRecord(0, 1)}, &reason), -1);
  EXPECT_EQ(reason, "не создаётся " + path().string() + ": это каталог");
  EXPECT_EQ(readDatabaseFile(path().string(), [](const std::uint8_t*, int) {}, &reason), -1);
  EXPECT_EQ(reason, "не открывается " + path().string() + ": это каталог");
}

struct DamagedCase {
  const char* name;
  std::function<void(Bytes&)> damage;  // applied to the three-record image (offsets 104, 114, 134)
  std::string reason;
};

// Each damage goes through three readers: memory, file and file by key. All must give the same
// reason, and the shared counter must still be 0 at the end, so the whole list is checked before
// the first record goes out. A handler therefore need not undo records from a file later found
// broken by its list.
TEST_F(PdbContainerTest, DamagedFilesAreRefusedBeforeAnyRecordIsHandedOver)
{
  // The list's end in the messages is 78 plus the count times the entry size, without the gap: 78
  // + 3 * 8 = 102, 78 + 40000 * 8 = 320078, and for resources 78 + 4 * 10 = 118. The lowest offset
  // accepted is that end, so 101 is refused against 102.
  const std::vector<DamagedCase> cases = {
      {"empty file", [](Bytes& b) { b.clear(); },
       "в файле 0 байт, меньше его заголовка в 78 байт"},
      {"cut inside the header", [](Bytes& b) { b.resize(77); },
       "в файле 77 байт, меньше его заголовка в 78 байт"},
      {"cut inside the entry list", [](Bytes& b) { b.resize(100); },
       "список из 3 элементов кончается на байте 102, за концом файла (100 байт)"},
      {"numRecords too large", [](Bytes& b) { setBe16(b, 76, 40000); },
       "список из 40000 элементов кончается на байте 320078, за концом файла (139 байт)"},
      {"numRecords 65535 in a small file", [](Bytes& b) { setBe16(b, 76, 65535); },
       "список из 65535 элементов кончается на байте 524358, за концом файла (139 байт)"},
      {"offset bumped past the end", [](Bytes& b) { setBe32(b, 78 + 16, 70000); },
       "элемент 2: смещение 70000 лежит за концом файла (139 байт)"},
      {"offset at 2^32 - 1", [](Bytes& b) { setBe32(b, 78, 0xFFFFFFFF); },
       "элемент 0: смещение 4294967295 лежит за концом файла (139 байт)"},
      {"cut inside the records", [](Bytes& b) { b.resize(120); },
       "элемент 2: смещение 134 лежит за концом файла (120 байт)"},
      {"offset inside the header", [](Bytes& b) { setBe32(b, 78, 0); },
       "элемент 0: смещение 0 лежит до конца списка элементов (байт 102)"},
      {"offset inside the entry list", [](Bytes& b) { setBe32(b, 78 + 8, 101); },
       "элемент 1: смещение 101 лежит до конца списка элементов (байт 102)"},
      {"offsets swapped",
       [](Bytes& b) {
         // Both offsets lie within the file and behind the list, so the order is all that is
         // wrong. Entry 2 at 114 after entry 1 at 134 would give record 1 a length of -20.
         setBe32(b, 78 + 8, 134);
         setBe32(b, 78 + 16, 114);
       },
       "элемент 2: смещение 114 меньше, чем у элемента 1 (134)"},
      {"resource database with an offset past the end",
       [](Bytes& b) {
         b = resourceImage(2);
         // Entry 1 of the resource list starts at 78 + 10, and its offset field comes after six
         // bytes of type and id.
         setBe32(b, 78 + 10 + 6, 5000);
       },
       "элемент 1: смещение 5000 лежит за концом файла (108 байт)"},
      {"resource database whose list runs past the end",
       [](Bytes& b) {
         b = resourceImage(2);
         setBe16(b, 76, 4);
       },
       "список из 4 элементов кончается на байте 118, за концом файла (108 байт)"},
  };
  const Bytes valid = threeRecordImage();
  for (const DamagedCase& c : cases) {
    // A fresh copy per case keeps one damage from adding to the next.
    Bytes image = valid;
    c.damage(image);
    int calls = 0;
    const handheld::RecordHandler count = [&](const std::uint8_t*, int) { ++calls; };

    std::string reason;
    EXPECT_EQ(readDatabaseBytes(image.data(), image.size(), count, &reason), -1) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;

    writeFile(path(), image);
    reason.clear();
    EXPECT_EQ(readDatabaseFile(path().string(), count, &reason), -1) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;

    const handheld::IndexedRecordHandler countIndexed = [&](const std::uint8_t*, int, int) { ++calls; };
    reason.clear();
    EXPECT_EQ(readDatabaseFileByKey(path().string(), firstByte, countIndexed, &reason), -1) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_EQ(calls, 0) << c.name;
  }
}

// Records handed over by key: for each, its index in the file and its bytes.
struct CollectedByKey {
  std::vector<int> indexes;
  std::vector<Bytes> records;
  handheld::IndexedRecordHandler handler()
  {
    return [this](const std::uint8_t* bytes, int length, int index) {
      indexes.push_back(index);
      records.emplace_back(bytes, bytes + length);
    };
  }
};

TEST_F(PdbContainerTest, RecordsByKeyComeInKeyOrderAndEqualKeysInFileOrderTheLastOneLast)
{
  struct Case {
    const char* name;
    std::vector<Bytes> records;  // keyed by their first byte, an empty record by -1
    std::vector<int> order;      // indexes as handed over
  };
  // The expected order is a stable sort by key of all records but the file's last, which comes at
  // the end whatever its key. So keys 3, 2, 1 give indexes 1, 0, 2, not 2, 1, 0. In the case of
  // equal keys, 2 stands at indexes 1 and 3 and 5 at 0, 2 and 4, which gives 1, 3, 0, 2, 4 and
  // then the last, 5.
  const std::vector<Case> cases = {
      {"none", {}, {}},
      {"one", {{7}}, {0}},
      {"in order already", {{1}, {2, 9}, {3}}, {0, 1, 2}},
      {"reversed", {{3}, {2}, {1}, {9}}, {2, 1, 0, 3}},
      {"the last one stays last", {{3}, {2}, {1}}, {1, 0, 2}},
      {"equal keys keep the file order", {{5, 1}, {2}, {5, 2}, {2, 7}, {5, 3}, {9}}, {1, 3, 0, 2, 4, 5}},
      {"empty record first", {{4}, {}, {0}, {9}}, {1, 2, 0, 3}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(writeRecords(path(), c.records), 0) << c.name;
    CollectedByKey fromFile, fromMemory;
    std::string reason;
    EXPECT_EQ(readDatabaseFileByKey(path().string(), firstByte, fromFile.handler(), &reason), 0) << reason;
    EXPECT_EQ(fromFile.indexes, c.order) << c.name;
    std::vector<Bytes> expected;
    for (int i : c.order) {
      expected.push_back(c.records[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(fromFile.records, expected) << c.name;

    const Bytes image = readFile(path());
    EXPECT_EQ(readDatabaseBytesByKey(image.data(), image.size(), firstByte, fromMemory.handler()), 0);
    EXPECT_EQ(fromMemory.indexes, c.order) << c.name;
  }
}

TEST_F(PdbContainerTest, RecordsByKeyOfAResourceDatabaseAreNotHandedOver)
{
  writeFile(path(), resourceImage(2));
  int calls = 0;
  EXPECT_EQ(readDatabaseFileByKey(path().string(), firstByte, [&](const std::uint8_t*, int, int) { ++calls; }), 0);
  EXPECT_EQ(calls, 0);
}

// Cuts the 139-byte image at each length from 0 to 139. From 134 on the read succeeds, with the
// last record shortened: at 134 it is empty, because an offset equal to the file's size is
// accepted. Below that, at least one offset or the list itself lies outside.
TEST_F(PdbContainerTest, FileAndMemoryReadersAgreeOnEveryTruncation)
{
  const Bytes valid = threeRecordImage();
  for (std::size_t size = 0; size <= valid.size(); ++size) {
    const Bytes image = slice(valid, 0, size);
    writeFile(path(), image);
    Collected fromMemory, fromFile;
    std::string memoryReason, fileReason;
    const int memoryResult =
        readDatabaseBytes(image.data(), image.size(), fromMemory.handler(), &memoryReason);
    const int fileResult = readDatabaseFile(path().string(), fromFile.handler(), &fileReason);
    EXPECT_EQ(memoryResult, fileResult) << size;
    EXPECT_EQ(memoryReason, fileReason) << size;
    EXPECT_EQ(fromMemory.records, fromFile.records) << size;
    // Only a cut at or after the last record's start leaves the file readable.
    EXPECT_EQ(memoryResult, size >= 134 ? 0 : -1) << size;
  }
}

// Makes writes beyond `bytes` fail with EFBIG instead of killing the process; undone on scope exit.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    // The signal has to be ignored before the limit is lowered, since its default action ends the
    // process. The destructor goes the other way round, lifting the limit first.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    // Lowering the soft limit alone leaves the hard one as it was, so the destructor can raise the
    // soft limit again without privileges. The limit holds for the whole process, so the scope
    // should cover no more than the write under test.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit()
  {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int);
};

TEST_F(PdbContainerTest, FailedWriteKeepsTheEarlierFileAndLeavesNoTemporary)
{
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10)}), 0);
  const Bytes earlier = readFile(path());

  // The list alone takes 78 + 2000 * 8 + 2 = 16080 bytes, just under the limit of 16384, while the
  // whole file would be 136080. The limit is thus met among the record data, after a good part of
  // the file is made.
  std::vector<Bytes> records(2000, testRecord(1, 60));
  std::string reason;
  {
    FileSizeLimit limit(16 * 1024);
    EXPECT_EQ(writeRecords(path(), records, &reason), -1);
  }
  EXPECT_EQ(reason, "не удалась запись " + path().string() + ": File too large");
  EXPECT_EQ(readFile(path()), earlier);
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Products.pdb"}));
}

TEST_F(PdbContainerTest, TargetsThatAreNoRegularFileAreRefusedAtOnceAndKept)
{
  // A pipe would hold an open for writing or reading until the other end came: never opened so.
  ASSERT_EQ(::mkfifo(path("ZN_Pipe.pdb").c_str(), 0666), 0);
  fs::create_directory(path("ZN_Folder.pdb"));
  struct Case {
    std::string path;
    std::string writeReason;
    std::string readReason;
    bool (*stillThere)(const fs::path&);
  };
  const Case cases[] = {
      {path("ZN_Pipe.pdb").string(), "не создаётся " + path("ZN_Pipe.pdb").string() + ": это не обычный файл",
       "не открывается " + path("ZN_Pipe.pdb").string() + ": это не обычный файл",
       [](const fs::path& p) { return fs::is_fifo(p); }},
      {"/dev/full", "не создаётся /dev/full: это не обычный файл",
       "не открывается /dev/full: это не обычный файл",
       [](const fs::path& p) { return fs::is_character_file(p); }},
      {path("ZN_Folder.pdb").string(), "не создаётся " + path("ZN_Folder.pdb").string() + ": это каталог",
       "не открывается " + path("ZN_Folder.pdb").string() + ": это каталог",
       [](const fs::path& p) { return fs::is_directory(p); }},
  };
  // The writer and the reader each get the same target, and its kind is checked after both. A
  // writer that put a regular file in its place by a rename would be caught there.
  for (const Case& c : cases) {
    ::alarm(10);  // a blocking open ends the test run instead of hanging it
    std::string reason;
    EXPECT_EQ(writeRecords(c.path, {testRecord(0, 10)}, &reason), -1) << c.path;
    EXPECT_EQ(reason, c.writeReason);
    reason.clear();
    int calls = 0;
    EXPECT_EQ(readDatabaseFile(c.path, [&](const std::uint8_t*, int) { ++calls; }, &reason), -1) << c.path;
    EXPECT_EQ(reason, c.readReason);
    EXPECT_EQ(calls, 0);
    ::alarm(0);
    EXPECT_TRUE(c.stillThere(c.path)) << c.path;
  }
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Folder.pdb", "ZN_Pipe.pdb"}));
}

// Root may write any file whatever its mode: run as root, the write is made in a child process that
// has given up root first. The child prints the writer's reason and exits 0 when the file was
// written, 1 when it was refused.
[[noreturn]] void writeAsOrdinaryUser(const fs::path& path, const std::vector<Bytes>& records)
{
  constexpr uid_t kNobody = 65534;
  // The group is changed first, because once the user is no longer root the process may not change
  // its group. When the tests run as an ordinary user, neither call is made.
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
    std::fprintf(stderr, "cannot give up root\n");
    std::_Exit(2);
  }
  std::string reason;
  const int result = writeRecords(path, records, &reason);
  std::fprintf(stderr, "%s\n", reason.c_str());
  // _Exit ends the child without running exit handlers or static destructors copied from the
  // parent. The reason is out by then, since stderr is unbuffered.
  std::_Exit(result == 0 ? 0 : 1);
}

// Replacing a file by a rename needs rights to the folder, not to the file. With the folder open
// to everybody such a replacement would succeed, so the refusal shows that the writer respects the
// read-only mode of the file itself.
TEST_F(PdbContainerTest, FileTheUserMayNotWriteIsRefusedAndKept)
{
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10)}), 0);
  const Bytes earlier = readFile(path());
  // The folder takes new files from anybody: only the file's own mode stands in the way.
  fs::permissions(dir_, fs::perms::all);
  fs::permissions(path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EXIT(writeAsOrdinaryUser(path(), {testRecord(1, 20)}), ::testing::ExitedWithCode(1),
              "не создаётся .*/ZN_Products.pdb: Permission denied");
  EXPECT_EQ(readFile(path()), earlier);
  EXPECT_EQ(fs::status(path()).permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Products.pdb"}));
}

// Making a temporary file needs write permission on the folder, which is taken away here, while
// the file stays writable. The writer then has to fall back on the existing file, and the same
// inode number shows that it did.
TEST_F(PdbContainerTest, FolderThatTakesNoNewFileGetsTheWritableFileRewrittenInPlace)
{
  // The earlier file is the longer one, so that a rewrite that forgot to cut it would show.
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 40), testRecord(1, 40)}), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path().c_str(), &before), 0);
  fs::permissions(path(), fs::perms::all);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EXIT(writeAsOrdinaryUser(path(), {testRecord(2, 5)}), ::testing::ExitedWithCode(0), "");
  // Write permission comes back before the checks, since TearDown needs it to delete the file when
  // the tests do not run as root.
  fs::permissions(dir_, fs::perms::owner_all);
  Collected read;
  EXPECT_EQ(readDatabaseFile(path().string(), read.handler()), 0);
  EXPECT_EQ(read.records, (std::vector<Bytes>{testRecord(2, 5)}));
  // The earlier file had 78 + 16 + 2 + 80 = 176 bytes and the new one must have 93. Bytes left
  // beyond that would be read as part of the last record.
  EXPECT_EQ(readFile(path()).size(), 78u + 8 + 2 + 5);
  struct stat after {};
  ASSERT_EQ(::stat(path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, rewritten";
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Products.pdb"}));
}

TEST_F(PdbContainerTest, SymbolicLinkIsWrittenThroughAndStays)
{
  struct Case {
    const char* name;
    std::string linkText;  // what ZN_Products.pdb points at
    bool targetExists;
  };
  // The real file lies in a folder of its own, so that the link's folder and the target's folder
  // can be checked separately for leftovers. The relative link texts are resolved from the folder
  // that holds the link.
  fs::create_directory(path("real"));
  const fs::path real = path("real") / "products.pdb";
  fs::create_symlink("real/products.pdb", path("hop.pdb"));
  const Case cases[] = {
      {"absolute link", real.string(), true},
      {"relative link", "real/products.pdb", true},
      {"link to a link", "hop.pdb", true},
      {"link to a file not there yet", "real/products.pdb", false},
  };
  for (const Case& c : cases) {
    fs::remove(real);
    // Removes the link itself and not what it points at, which is why the real file is removed on
    // its own line above.
    fs::remove(path());
    if (c.targetExists) {
      ASSERT_EQ(writeRecords(real, {testRecord(0, 10)}), 0);
    }
    struct stat before {};
    ::stat(real.c_str(), &before);
    fs::create_symlink(c.linkText, path());

    EXPECT_EQ(writeRecords(path(), {testRecord(1, 20)}), 0) << c.name;
    EXPECT_TRUE(fs::is_symlink(path())) << c.name;
    EXPECT_EQ(fs::read_symlink(path()).string(), c.linkText) << c.name;
    Collected read;
    EXPECT_EQ(readDatabaseFile(real.string(), read.handler()), 0) << c.name;
    EXPECT_EQ(read.records, (std::vector<Bytes>{testRecord(1, 20)})) << c.name;
    struct stat after {};
    ASSERT_EQ(::stat(real.c_str(), &after), 0);
    if (c.targetExists) {
      // The old file still exists while its replacement is being written, so the two cannot share
      // an inode number. For a target that did not exist, before holds nothing to compare.
      EXPECT_NE(after.st_ino, before.st_ino) << c.name << ": replaced by a rename, not rewritten";
    }
    // The temporary file lay beside the real file, and is gone.
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Products.pdb", "hop.pdb", "real"})) << c.name;
    // One entry in the real folder is the product file itself; a forgotten temporary file would
    // make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(path("real")), fs::directory_iterator()), 1) << c.name;
  }
}

// A rename is an entry in the folder, and syncing the file's data does not make that entry
// durable; the folder needs its own sync, and it has to come after the rename. The first write
// creates the file and the second replaces it, so both paths are covered.
TEST_F(PdbContainerTest, FolderIsSyncedAfterTheRename)
{
  std::vector<std::vector<std::string>> syncs;
  g_folderSyncs = &syncs;
  const int first = writeRecords(path(), {testRecord(0, 10)});
  const int second = writeRecords(path(), {testRecord(1, 10)});
  // Recording stops before the checks, because the pointer refers to a local vector and must not
  // outlive it.
  g_folderSyncs = nullptr;
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  // Each sync came when the new file stood under its name and no temporary file was left.
  const std::vector<std::string> done{"ZN_Products.pdb"};
  EXPECT_EQ(syncs, (std::vector<std::vector<std::string>>{done, done}));
}

// A write clears away what earlier ones left for the same target. The two names removed are the
// target's name, .tmp and six digits or lower-case letters. Each name that must stay breaks one
// part of that: capitals, five or seven characters, or another file's name in front.
TEST_F(PdbContainerTest, TemporaryFilesAnInterruptedWriteLeftAreRemoved)
{
  const std::vector<std::string> leftovers{"ZN_Products.pdb.tmpa1b2c3", "ZN_Products.pdb.tmp000000"};
  const std::vector<std::string> others{"ZN_Products.pdb.tmpABCDEF", "ZN_Products.pdb.tmp12345",
                                        "ZN_Products.pdb.tmp1234567", "ZN_Categories.pdb.tmpa1b2c3",
                                        "notes.tmpa1b2c3"};
  for (const auto& name : leftovers) {
    writeFile(path(name), {1, 2, 3});
  }
  for (const auto& name : others) {
    writeFile(path(name), {1, 2, 3});
  }
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10)}), 0);
  std::vector<std::string> expected = others;
  expected.push_back("ZN_Products.pdb");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesInDir(), expected);
}

TEST_F(PdbContainerTest, ThrowingCallbackPropagatesAndLeavesTheEarlierFile)
{
  struct Case {
    const char* name;
    int throwInSizeAt;
    int throwInBytesAt;
  };
  // The value -1 matches no index and so switches that callback's throw off. Size callbacks fail
  // before any record data is asked for; the bytes callback at index 9 fails when the other nine
  // records have already been fetched.
  const Case cases[] = {{"size callback, first record", 0, -1},
                        {"size callback, later record", 7, -1},
                        {"bytes callback, first record", -1, 0},
                        {"bytes callback, last record", -1, 9}};
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10)}), 0);
  const Bytes earlier = readFile(path());
  const Bytes record = testRecord(1, 20);
  for (const Case& c : cases) {
    // The caller's own exception must come through as thrown, not turned into a -1, and the
    // half-made output must be gone by the time it arrives.
    EXPECT_THROW(writeDatabaseFile(
                     path().string(), "ZN_Products", "DATA", "Zndk", 10,
                     [&](int i) {
                       if (i == c.throwInSizeAt) {
                         throw std::runtime_error("size failed");
                       }
                       return 20;
                     },
                     [&](int i) {
                       if (i == c.throwInBytesAt) {
                         throw std::runtime_error("bytes failed");
                       }
                       return record.data();
                     }),
                 std::runtime_error)
        << c.name;
    EXPECT_EQ(readFile(path()), earlier) << c.name;
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Products.pdb"})) << c.name;
  }
}

// The handler's exception ends the read at once: with two records in the file, the count stays at
// 1. Handlers can thus report a malformed record by throwing RecordError without it being
// swallowed.
TEST_F(PdbContainerTest, ThrowingHandlerPropagates)
{
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10), testRecord(1, 10)}), 0);
  int calls = 0;
  EXPECT_THROW(readDatabaseFile(path().string(),
                                [&](const std::uint8_t*, int) {
                                  ++calls;
                                  throw RecordError("запись короче, чем требует её формат");
                                }),
               RecordError);
  EXPECT_EQ(calls, 1);
}

// The earlier file is replaced by a new one, so its mode has to be carried over on purpose. 0640
// is used here, and the size of 78 + 16 + 2 + 13 = 109 bytes confirms that the content did change.
TEST_F(PdbContainerTest, ReplacingKeepsThePermissionsOfTheEarlierFile)
{
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10)}), 0);
  fs::permissions(path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10), testRecord(1, 3)}), 0);
  EXPECT_EQ(readFile(path()).size(), 78u + 16 + 2 + 13);
  EXPECT_EQ(fs::status(path()).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Products.pdb"}));
}

TEST_F(PdbContainerTest, BadArgumentsAreRefusedWithoutTouchingTheFile)
{
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10)}), 0);
  const Bytes earlier = readFile(path());
  const Bytes record = testRecord(0, 4);
  struct Case {
    const char* name;
    const char* type;
    int count;
    int size;
    bool nullBytes;
    std::string reason;
  };
  // 65535 is the largest count that fits the 16-bit field, and types have exactly four characters.
  // The null pointer comes with a size of 4, so it cannot pass as an empty record; it shows up
  // when the bytes are asked for, after the sizes were accepted.
  const Case cases[] = {
      {"count above 65535", "DATA", 65536, 4, false,
       "нельзя записать 65536 записей: в базе их бывает от 0 до 65535"},
      {"negative count", "DATA", -1, 4, false, "нельзя записать -1 записей: в базе их бывает от 0 до 65535"},
      {"short type", "DAT", 1, 4, false, "тип базы не из четырёх знаков"},
      {"negative size", "DATA", 2, -5, false, "у записи 0 отрицательный размер (-5)"},
      {"no bytes", "DATA", 2, 4, true, "запись 0 пуста"},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_EQ(writeDatabaseFile(
                  path().string(), "ZN_Products", c.type, "Zndk", c.count, [&](int) { return c.size; },
                  [&](int) { return c.nullBytes ? nullptr : record.data(); }, &reason),
              -1)
        << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_EQ(readFile(path()), earlier) << c.name;
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Products.pdb"})) << c.name;
  }
}

// The 32-byte field needs room for a closing zero, so 31 characters is the limit. The write runs
// in a child process because an assertion would abort the whole test run.
TEST_F(PdbContainerTest, NameOfThirtyTwoBytesIsAProgrammingError)
{
  // With assertions on the writer stops on the named condition; without them it refuses the file.
  // Either way nothing is written. The child tells which way it went.
  const std::string name(32, 'N');
  // Accepts an abort, or an exit with 0, which the child gives just when the result, the reason
  // and the empty folder are all as expected. The pattern below matches the assertion's text in
  // the first case and empty output in the second.
  const auto assertedOrRefused = [](int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  EXPECT_EXIT(
      {
        std::string reason;
        const int result = writeRecords(path(), {}, &reason, name.c_str());
        std::exit(result == -1 && reason == "имя базы «" + name + "» длиннее 31 байт" &&
                          filesInDir().empty()
                      ? 0
                      : 1);
      },
      assertedOrRefused, "\\(sl \\+ 1\\) <= len|^$");
  // The child worked on the same folder, so a file it left before aborting would be seen here.
  EXPECT_TRUE(filesInDir().empty());
}

// Values in their encodings, as records carry them.
TEST(PdbValueTest, IntegersAreBigEndianTwosComplement)
{
  struct Case {
    std::int32_t value;
    Bytes bytes;
  };
  // The values cover both ends of the range, zero and both signs; 1000 is 0x3E8, which shows the
  // byte order. Each is written and read back, and both times the position must move by exactly
  // four bytes, since records are built by one call after another on the same pointer.
  const Case cases[] = {{-1, {0xFF, 0xFF, 0xFF, 0xFF}},
                        {1000, {0x00, 0x00, 0x03, 0xE8}},
                        {0, {0, 0, 0, 0}},
                        {INT32_MIN, {0x80, 0, 0, 0}},
                        {INT32_MAX, {0x7F, 0xFF, 0xFF, 0xFF}}};
  for (const Case& c : cases) {
    Bytes buffer(4);
    std::uint8_t* out = buffer.data();
    handheld::putInt32(out, c.value);
    EXPECT_EQ(out, buffer.data() + 4);
    EXPECT_EQ(buffer, c.bytes) << c.value;
    RecordCursor in{buffer.data(), buffer.data() + buffer.size()};
    EXPECT_EQ(getInt32(in), c.value);
    EXPECT_EQ(in.pos, in.end);
  }
}

// Values with the top bit set tell unsigned reading from signed: as signed they would come back as
// -1 and -56.
TEST(PdbValueTest, ShortsAndBytesAreUnsigned)
{
  Bytes buffer(3);
  std::uint8_t* out = buffer.data();
  handheld::putInt16(out, 65535);
  handheld::putByte(out, 200);
  EXPECT_EQ(buffer, (Bytes{0xFF, 0xFF, 200}));
  RecordCursor in{buffer.data(), buffer.data() + buffer.size()};
  EXPECT_EQ(getInt16(in), 65535);
  EXPECT_EQ(getByte(in), 200);
  EXPECT_EQ(in.pos, in.end);
}

TEST(PdbValueTest, RealIsASingleAndWidensExactly)
{
  Bytes buffer(4);
  std::uint8_t* out = buffer.data();
  handheld::putFloat(out, static_cast<float>(0.1));
  EXPECT_EQ(buffer, (Bytes{0x3D, 0xCC, 0xCC, 0xCD}));
  RecordCursor in{buffer.data(), buffer.data() + buffer.size()};
  // Each float is exactly representable as a double, so an exact comparison is right. The result
  // is the float nearest to 0.1, not 0.1 itself.
  EXPECT_EQ(static_cast<double>(getFloat(in)), 0.10000000149011612);
}

TEST(PdbValueTest, StringIsItsBytesAndOneZero)
{
  const std::string text = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Windows-1251 bytes pass through unchanged
  // The fill of 0xEE makes a missing closing zero visible, as a buffer of zeros would hide it. The
  // size is six characters and their zero, plus the single zero of the empty string.
  Bytes buffer(text.size() + 1 + 1, 0xEE);
  std::uint8_t* out = buffer.data();
  handheld::putString(out, text);
  handheld::putString(out, "");
  Bytes expected(text.begin(), text.end());
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(buffer, expected);

  RecordCursor in{buffer.data(), buffer.data() + buffer.size()};
  EXPECT_EQ(getString(in), text);
  EXPECT_EQ(getString(in), "");
  EXPECT_EQ(in.pos, in.end);
}

// A failed read must leave the position where it was, so a caller that catches the error still
// knows which value was at fault. The short reads are one byte under the need, or on an empty
// record, and the string search has to stop at the record's end when no zero turns up.
TEST(PdbValueTest, ReadingPastTheRecordThrowsAndKeepsTheCursor)
{
  struct Case {
    const char* name;
    Bytes record;
    std::function<void(RecordCursor&)> read;
    std::string message;
  };
  const std::string shortRecord = "запись короче, чем требует её формат";
  const std::string noZero = "строка без завершающего нулевого байта";
  const std::vector<Case> cases = {
      {"byte of an empty record", {}, [](RecordCursor& c) { getByte(c); }, shortRecord},
      {"short of 1 byte", {1}, [](RecordCursor& c) { getInt16(c); }, shortRecord},
      {"integer of 3 bytes", {1, 2, 3}, [](RecordCursor& c) { getInt32(c); }, shortRecord},
      {"real of 3 bytes", {1, 2, 3}, [](RecordCursor& c) { getFloat(c); }, shortRecord},
      {"string of an empty record", {}, [](RecordCursor& c) { getString(c); }, noZero},
      {"string without zero", {'a', 'b'}, [](RecordCursor& c) { getString(c); }, noZero},
  };
  for (const Case& c : cases) {
    RecordCursor cursor{c.record.data(), c.record.data() + c.record.size()};
    // Kept as a copy because the read functions move the cursor through a reference.
    const RecordCursor before = cursor;
    try {
      c.read(cursor);
      ADD_FAILURE() << c.name << ": no RecordError";
    } catch (const RecordError& e) {
      EXPECT_EQ(e.what(), c.message) << c.name;
    }
    EXPECT_EQ(cursor.pos, before.pos) << c.name;
  }
}

}  // namespace
