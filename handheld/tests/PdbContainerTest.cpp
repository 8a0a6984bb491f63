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

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using handheld::getByte;
using handheld::getFloat;
using handheld::getInt16;
using handheld::getInt32;
using handheld::getString;
using handheld::readDatabaseBytes;
using handheld::readDatabaseFile;
using handheld::RecordCursor;
using handheld::RecordError;
using handheld::writeDatabaseFile;
using handheld::writeDatabaseFileAt;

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

Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t n)
{
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

std::uint32_t be32(const Bytes& bytes, std::size_t offset)
{
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

void setBe32(Bytes& bytes, std::size_t offset, std::uint32_t v)
{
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
    record[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(index * 16 + k);
  }
  return record;
}

int writeRecords(const fs::path& path, const std::vector<Bytes>& records, std::string* reason = nullptr,
                 const char* name = "ZN_Products", std::time_t now = kSeptember18th2001Noon)
{
  return writeDatabaseFileAt(
      now, path.string(), name, "DATA", "Zndk", static_cast<int>(records.size()),
      [&](int i) { return static_cast<int>(records[static_cast<std::size_t>(i)].size()); },
      [&](int i) { return records[static_cast<std::size_t>(i)].data(); }, reason);
}

// What a reader handed over, record by record.
struct Collected {
  std::vector<Bytes> records;
  handheld::RecordHandler handler()
  {
    return [this](const std::uint8_t* bytes, int length) { records.emplace_back(bytes, bytes + length); };
  }
};

class PdbContainerTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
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
    std::sort(names.begin(), names.end());
    return names;
  }

  // A valid image of three records of 10, 20 and 5 bytes.
  Bytes threeRecordImage()
  {
    EXPECT_EQ(writeRecords(path("three.pdb"), {testRecord(0, 10), testRecord(1, 20), testRecord(2, 5)}),
              0);
    Bytes image = readFile(path("three.pdb"));
    fs::remove(path("three.pdb"));
    return image;
  }

  fs::path dir_;
};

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
    EXPECT_EQ(be32(file, 82 + 8 * i), i) << "entry " << i;  // attributes 0, uniqueID i
    EXPECT_EQ(slice(file, offsets[i], records[i].size()), records[i]) << "record " << i;
  }
  EXPECT_EQ(slice(file, 102, 2), (Bytes{0, 0}));

  Collected got;
  EXPECT_EQ(readDatabaseFile(path().string(), got.handler()), 0);
  EXPECT_EQ(got.records, records);
}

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
  for (int count : {40000, 65535}) {
    std::vector<Bytes> records;
    for (int i = 0; i < count; ++i) {
      records.push_back({static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 0x5A});
    }
    ASSERT_EQ(writeRecords(path(), records), 0) << count;
    Collected got;
    std::string reason;
    EXPECT_EQ(readDatabaseFile(path().string(), got.handler(), &reason), 0) << reason;
    EXPECT_EQ(got.records.size(), static_cast<std::size_t>(count));
    EXPECT_TRUE(got.records == records) << count;
  }
}

TEST_F(PdbContainerTest, RecordsLargerThanTheReadWindowReadBackWhole)
{
  std::vector<Bytes> records;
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
  setBe32(image, 78 + 4, 0x40ABCDEF);
  Collected got;
  ASSERT_EQ(readDatabaseBytes(image.data(), image.size(), got.handler()), 0);
  EXPECT_EQ(got.records.size(), 3u);
}

// Header of `n` resources of 10-byte entries, each resource 4 bytes, back to back.
Bytes resourceImage(int n)
{
  Bytes image(78 + 10 * static_cast<std::size_t>(n) + 2, 0);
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

TEST_F(PdbContainerTest, ResourceDatabaseIsReadButHandsOverNothing)
{
  const Bytes image = resourceImage(3);
  writeFile(path(), image);
  int calls = 0;
  EXPECT_EQ(readDatabaseFile(path().string(), [&](const std::uint8_t*, int) { ++calls; }), 0);
  EXPECT_EQ(readDatabaseBytes(image.data(), image.size(), [&](const std::uint8_t*, int) { ++calls; }), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(PdbContainerTest, MissingFolderFailsForBothDirections)
{
  const std::string missing = (dir_ / "no such folder" / "ZN_Products.pdb").string();
  int calls = 0;
  std::string reason;
  EXPECT_EQ(writeDatabaseFile(
                missing, "ZN_Products", "DATA", "Zndk", 2, [&](int) { return ++calls, 1; },
                [&](int) { return ++calls, nullptr; }, &reason),
            -1);
  EXPECT_EQ(reason, "cannot create " + missing + ": No such file or directory");
  reason.clear();
  EXPECT_EQ(readDatabaseFile(missing, [&](const std::uint8_t*, int) { ++calls; }, &reason), -1);
  EXPECT_EQ(reason, "cannot open " + missing + ": No such file or directory");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

TEST_F(PdbContainerTest, FolderInsteadOfFileIsRefusedBothWays)
{
  fs::create_directory(path());
  std::string reason;
  EXPECT_EQ(writeRecords(path(), {testRecord(0, 1)}, &reason), -1);
  EXPECT_EQ(reason, "cannot create " + path().string() + ": it is a folder");
  EXPECT_EQ(readDatabaseFile(path().string(), [](const std::uint8_t*, int) {}, &reason), -1);
  EXPECT_EQ(reason, "cannot open " + path().string() + ": it is a folder");
}

struct DamagedCase {
  const char* name;
  std::function<void(Bytes&)> damage;  // applied to the three-record image (offsets 104, 114, 134)
  std::string reason;
};

TEST_F(PdbContainerTest, DamagedFilesAreRefusedBeforeAnyRecordIsHandedOver)
{
  const std::vector<DamagedCase> cases = {
      {"empty file", [](Bytes& b) { b.clear(); },
       "the file is 0 bytes long, shorter than its 78-byte header"},
      {"cut inside the header", [](Bytes& b) { b.resize(77); },
       "the file is 77 bytes long, shorter than its 78-byte header"},
      {"cut inside the entry list", [](Bytes& b) { b.resize(100); },
       "the list of 3 entries ends at byte 102, past the end of the file (100 bytes)"},
      {"numRecords too large", [](Bytes& b) { setBe16(b, 76, 40000); },
       "the list of 40000 entries ends at byte 320078, past the end of the file (139 bytes)"},
      {"numRecords 65535 in a small file", [](Bytes& b) { setBe16(b, 76, 65535); },
       "the list of 65535 entries ends at byte 524358, past the end of the file (139 bytes)"},
      {"offset bumped past the end", [](Bytes& b) { setBe32(b, 78 + 16, 70000); },
       "entry 2 offset 70000 lies past the end of the file (139 bytes)"},
      {"offset at 2^32 - 1", [](Bytes& b) { setBe32(b, 78, 0xFFFFFFFF); },
       "entry 0 offset 4294967295 lies past the end of the file (139 bytes)"},
      {"cut inside the records", [](Bytes& b) { b.resize(120); },
       "entry 2 offset 134 lies past the end of the file (120 bytes)"},
      {"offset inside the header", [](Bytes& b) { setBe32(b, 78, 0); },
       "entry 0 offset 0 lies before the end of the entry list (byte 102)"},
      {"offset inside the entry list", [](Bytes& b) { setBe32(b, 78 + 8, 101); },
       "entry 1 offset 101 lies before the end of the entry list (byte 102)"},
      {"offsets swapped",
       [](Bytes& b) {
         setBe32(b, 78 + 8, 134);
         setBe32(b, 78 + 16, 114);
       },
       "entry 2 offset 114 is lower than entry 1 offset 134"},
      {"resource database with an offset past the end",
       [](Bytes& b) {
         b = resourceImage(2);
         setBe32(b, 78 + 10 + 6, 5000);
       },
       "entry 1 offset 5000 lies past the end of the file (108 bytes)"},
      {"resource database whose list runs past the end",
       [](Bytes& b) {
         b = resourceImage(2);
         setBe16(b, 76, 4);
       },
       "the list of 4 entries ends at byte 118, past the end of the file (108 bytes)"},
  };
  const Bytes valid = threeRecordImage();
  for (const DamagedCase& c : cases) {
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
    EXPECT_EQ(calls, 0) << c.name;
  }
}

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
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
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

  std::vector<Bytes> records(2000, testRecord(1, 60));
  std::string reason;
  {
    FileSizeLimit limit(16 * 1024);
    EXPECT_EQ(writeRecords(path(), records, &reason), -1);
  }
  EXPECT_EQ(reason, "writing " + path().string() + " failed: File too large");
  EXPECT_EQ(readFile(path()), earlier);
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{"ZN_Products.pdb"}));
}

TEST_F(PdbContainerTest, FullDeviceIsReportedAndKept)
{
  struct stat before {};
  ASSERT_EQ(::stat("/dev/full", &before), 0);
  std::string reason;
  EXPECT_EQ(writeRecords("/dev/full", {testRecord(0, 10)}, &reason), -1);
  EXPECT_EQ(reason, "writing /dev/full failed: No space left on device");
  struct stat after {};
  ASSERT_EQ(::stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST_F(PdbContainerTest, ThrowingCallbackPropagatesAndLeavesTheEarlierFile)
{
  struct Case {
    const char* name;
    int throwInSizeAt;
    int throwInBytesAt;
  };
  const Case cases[] = {{"size callback, first record", 0, -1},
                        {"size callback, later record", 7, -1},
                        {"bytes callback, first record", -1, 0},
                        {"bytes callback, last record", -1, 9}};
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10)}), 0);
  const Bytes earlier = readFile(path());
  const Bytes record = testRecord(1, 20);
  for (const Case& c : cases) {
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

TEST_F(PdbContainerTest, ThrowingHandlerPropagates)
{
  ASSERT_EQ(writeRecords(path(), {testRecord(0, 10), testRecord(1, 10)}), 0);
  int calls = 0;
  EXPECT_THROW(readDatabaseFile(path().string(),
                                [&](const std::uint8_t*, int) {
                                  ++calls;
                                  throw RecordError("record is shorter than its layout");
                                }),
               RecordError);
  EXPECT_EQ(calls, 1);
}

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
  const Case cases[] = {
      {"count above 65535", "DATA", 65536, 4, false,
       "cannot write 65536 records: a database holds 0 to 65535"},
      {"negative count", "DATA", -1, 4, false, "cannot write -1 records: a database holds 0 to 65535"},
      {"short type", "DAT", 1, 4, false, "the type is not a four-character code"},
      {"negative size", "DATA", 2, -5, false, "record 0 has a negative size (-5)"},
      {"no bytes", "DATA", 2, 4, true, "record 0 has no bytes"},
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

TEST_F(PdbContainerTest, NameOfThirtyTwoBytesIsAProgrammingError)
{
  // With assertions on the writer stops on the named condition; without them it refuses the file.
  // Either way nothing is written. The child tells which way it went.
  const std::string name(32, 'N');
  const auto assertedOrRefused = [](int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  EXPECT_EXIT(
      {
        std::string reason;
        const int result = writeRecords(path(), {}, &reason, name.c_str());
        std::exit(result == -1 && reason == "database name \"" + name + "\" is longer than 31 bytes" &&
                          filesInDir().empty()
                      ? 0
                      : 1);
      },
      assertedOrRefused, "\\(sl \\+ 1\\) <= len|^$");
  EXPECT_TRUE(filesInDir().empty());
}

// Values in their encodings, as records carry them.
TEST(PdbValueTest, IntegersAreBigEndianTwosComplement)
{
  struct Case {
    std::int32_t value;
    Bytes bytes;
  };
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
  EXPECT_EQ(static_cast<double>(getFloat(in)), 0.10000000149011612);
}

TEST(PdbValueTest, StringIsItsBytesAndOneZero)
{
  const std::string text = "\xCF\xF0\xE8\xE2\xE5\xF2";  // Windows-1251 bytes pass through unchanged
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

TEST(PdbValueTest, ReadingPastTheRecordThrowsAndKeepsTheCursor)
{
  struct Case {
    const char* name;
    Bytes record;
    std::function<void(RecordCursor&)> read;
    std::string message;
  };
  const std::string shortRecord = "record is shorter than its layout";
  const std::string noZero = "string without its terminating zero byte";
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
