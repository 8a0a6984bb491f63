// Speed of the .pdb container alone: 8 databases of 32767 records of about 60 bytes, written and
// read with callbacks that do next to nothing, so the figures are the file code's own.
// The files go to $TMPDIR (default /tmp); the writer syncs every file to disk, so a tmpfs folder
// shows the container with the page cache and a disk folder adds what the disk costs.
#include "handheld/Export.h"
#include "handheld/Import.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kDatabases = 8;
constexpr int kRecordsPerDatabase = 32767;
constexpr int kDistinctRecords = 64;

const char* const kDatabaseNames[kDatabases] = {"ZN_Products", "ZN_Categories", "ZN_Currencies",
                                                "ZN_StoresState", "ZN_StoresList", "ZN_ReqPos",
                                                "ZN_Requests", "ZN_Customers"};

// Records shaped like product rows: ids, a price, a name and a short note, 45 to 75 bytes.
std::vector<std::vector<std::uint8_t>> makeRecords()
{
  std::vector<std::vector<std::uint8_t>> records;
  for (int i = 0; i < kDistinctRecords; ++i) {
    const std::string name = "\xD2\xEE\xE2\xE0\xF0 " + std::to_string(1000 + i);  // Windows-1251
    const std::string notes(static_cast<std::size_t>(i % 31), 'n');
    std::vector<std::uint8_t> record(4 * 4 + name.size() + 1 + notes.size() + 1 + 14);
    std::uint8_t* cursor = record.data();
    handheld::putInt32(cursor, i + 1);
    handheld::putInt32(cursor, i % 7);
    handheld::putFloat(cursor, 12.5f * static_cast<float>(i));
    handheld::putString(cursor, name);
    handheld::putInt32(cursor, -1);
    handheld::putString(cursor, notes);
    for (int k = 0; k < 7; ++k) {
      handheld::putInt16(cursor, static_cast<std::uint16_t>(k));
    }
    records.push_back(std::move(record));
  }
  return records;
}

const std::vector<std::vector<std::uint8_t>>& records()
{
  static const auto all = makeRecords();
  return all;
}

// The folder of the benchmark's files, removed when the program ends.
struct BenchFolder {
  fs::path path = fs::temp_directory_path() / ("pdb-bench-" + std::to_string(::getpid()));
  BenchFolder() { fs::create_directories(path); }
  ~BenchFolder()
  {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

const fs::path& benchFolder()
{
  static const BenchFolder folder;
  return folder.path;
}

std::string databasePath(int database)
{
  return (benchFolder() / (std::string(kDatabaseNames[database]) + ".pdb")).string();
}

// Writes the 8 databases into the bench folder. A device is no target: the writer only replaces
// regular files, so the cost without a disk is measured with TMPDIR on a tmpfs.
void writeAll()
{
  const auto& pool = records();
  for (int d = 0; d < kDatabases; ++d) {
    std::string reason;
    const int result = handheld::writeDatabaseFile(
        databasePath(d), kDatabaseNames[d], "DATA", "Zndk", kRecordsPerDatabase,
        [&](int i) { return static_cast<int>(pool[static_cast<std::size_t>(i) % pool.size()].size()); },
        [&](int i) { return pool[static_cast<std::size_t>(i) % pool.size()].data(); }, &reason);
    if (result != 0) {
      throw std::runtime_error(reason);
    }
  }
}

void addCounters(benchmark::State& state, double records)
{
  state.counters["records_per_second"] = benchmark::Counter(records, benchmark::Counter::kIsRate);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_KiB"] = static_cast<double>(usage.ru_maxrss);
}

void BM_WritePdbContainer(benchmark::State& state)
{
  records();
  double written = 0;
  for (auto _ : state) {
    writeAll();
    written += double{kDatabases} * kRecordsPerDatabase;
  }
  addCounters(state, written);
}

void BM_ReadPdbContainer(benchmark::State& state)
{
  writeAll();
  double read = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    for (int d = 0; d < kDatabases; ++d) {
      std::string reason;
      const int result = handheld::readDatabaseFile(
          databasePath(d),
          [&](const std::uint8_t* p, int length) { bytes += p[0] + static_cast<unsigned>(length); }, &reason);
      if (result != 0) {
        state.SkipWithError(reason.c_str());
        return;
      }
    }
    read += double{kDatabases} * kRecordsPerDatabase;
  }
  benchmark::DoNotOptimize(bytes);
  addCounters(state, read);
}

BENCHMARK(BM_WritePdbContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadPdbContainer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
