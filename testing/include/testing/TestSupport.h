// Helpers shared by the conversion tests: temporary folders, a recording CommandUi, sample rows.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/FileSizeLimit.h"
#include "testing/TempDir.h"  // the store tests' temporary folders
#include "store/CommandUi.h"
#include "store/BuildTraits.h"
#include "store/DataModule.h"
#include "store/Store.h"
#include "store/Value.h"

namespace testing_support {

namespace fs = std::filesystem;

// Records what a command shows, one event per line, and answers boxes with `answer`.
class FakeUi : public store::CommandUi {
public:
    struct Box {
        std::string text, caption;
        int flags;
    };
    void SetStatus(const std::string& text) override;
    int MessageBox(const std::string& text, const std::string& caption, int flags) override;
    void MessageBeep(int type) override;
    void StepFailureReason(const std::string& reason) override { reasons.push_back(reason); }

    int answer = store::IDOK;
    std::vector<std::string> events;    // "status: ...", "box: ...", "beep: 0"
    std::vector<std::string> statuses;
    std::vector<Box> boxes;
    std::vector<std::string> reasons;
    std::vector<bool> batchAtStatus;  // dm->FBatchMode at each status text, when dm is set
    std::vector<int> beeps;
    store::TDM* dm = nullptr;
};

// The embedded store whose compaction finds no room on the disk.
class StoreOnAFullDisk : public store::EmbeddedStore {
public:
    using EmbeddedStore::EmbeddedStore;
    void Compact() override {
        FileSizeLimit full(1024);
        EmbeddedStore::Compact();
    }
};

// The store of a build inside dir: a file for DeskSundukKD, a data folder for DeskSunduk.
fs::path storeLocation(const store::BuildTraits& traits, const fs::path& dir);
std::unique_ptr<store::TDM> openStore(const store::BuildTraits& traits, const fs::path& dir);

// Adds one row with the stored columns in order and posts it.
void addRow(store::Table& table, const std::vector<store::Value>& values);

// A few rows in every table: Cyrillic names, notes with line feeds, quotes and commas, reals that
// single precision holds exactly, date-times on whole seconds.
void fillSample(store::TDM& dm);

// Every table as CSV, one after the other, for comparing a store before and after.
std::string dumpAll(store::TDM& dm);

double dateTime(int year, int month, int day, int hour, int minute, int second);

// Writes a database file from ready-made records.
void writeRecords(const fs::path& path, const char* name, const std::vector<std::vector<std::uint8_t>>& records);

// Records built with the container's primitives.
std::vector<std::uint8_t> categoryRecord(std::int32_t id, const std::string& cp1251Name);
std::vector<std::uint8_t> reqPosRecord(std::int32_t requestId, int day, int month, int year);

std::uintmax_t fileSize(const fs::path& path);

// Runs a shell command; its standard output.
std::string shell(const std::string& command);
int recordCount(const fs::path& path);  // records the reader hands over; -1 when refused

}  // namespace testing_support
