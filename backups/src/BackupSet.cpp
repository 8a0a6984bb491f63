#include "backups/BackupSet.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <system_error>

#include "store/Database.h"
#include "store/StoreCopy.h"

namespace backups {

namespace fs = std::filesystem;
using store::BuildTraits;
using store::Database;

namespace {

constexpr std::size_t kStampLength = 19;  // "2026-12-20 14-05-09"
const char* const kPartSuffix = ".part";

struct ParsedName {
    std::string stamp;
    int sequence = 1;  // " (2)" and so on for a second copy within the same second
};

bool parseName(const std::string& name, ParsedName& out) {
    static const char kPattern[] = "dddd-dd-dd dd-dd-dd ";
    if (name.size() <= kStampLength + 1) return false;
    for (std::size_t i = 0; i <= kStampLength; ++i) {
        char want = kPattern[i];
        if (want == 'd' ? !std::isdigit(static_cast<unsigned char>(name[i])) : name[i] != want) return false;
    }
    out.stamp = name.substr(0, kStampLength);
    out.sequence = 1;
    std::size_t open = name.rfind(" (");
    if (open != std::string::npos && open > kStampLength && name.back() == ')') {
        std::string digits = name.substr(open + 2, name.size() - open - 3);
        if (!digits.empty() && digits.size() < 6 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            out.sequence = std::stoi(digits);
    }
    return true;
}

std::string localStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &tm);
    return text;
}

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace

BackupSet::BackupSet(const BuildTraits& traits, const fs::path& storeLocation) : traits_(traits) {
    fs::path location = fs::absolute(storeLocation).lexically_normal();
    if (!location.has_filename()) location = location.parent_path();  // "Data/"
    folder_ = location.parent_path() / "Backups";
}

std::vector<BackupEntry> BackupSet::list() const { return entries(true); }

std::vector<BackupEntry> BackupSet::entries(bool withRows) const {
    struct Found {
        ParsedName key;
        BackupEntry entry;
    };
    std::vector<Found> found;
    const std::string firstFile = store::firstCopiedFile(traits_);
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_directory(kind)) continue;
        Found f;
        f.entry.name = it->path().filename().string();
        if (!parseName(f.entry.name, f.key)) continue;
        // Both programs may keep their copies in one folder: each sees only those of its own kind.
        if (!fs::exists(it->path() / firstFile, kind)) continue;
        f.entry.path = it->path();
        found.push_back(std::move(f));
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.key.stamp != b.key.stamp) return a.key.stamp < b.key.stamp;
        if (a.key.sequence != b.key.sequence) return a.key.sequence < b.key.sequence;
        return a.entry.name < b.entry.name;
    });
    std::vector<BackupEntry> entries;
    for (Found& f : found) {
        if (withRows) f.entry.rows = store::countCopiedRows(traits_, f.entry.path);
        entries.push_back(std::move(f.entry));
    }
    return entries;
}

std::string BackupSet::create(Database& db, const std::string& command, const std::string& keep) const {
    if (!db.isOpen()) throw BackupError("the store is not open");
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) throw BackupError(folder_.string() + ": " + ec.message());

    // Named by the second; a second copy within it gets the next number.
    const std::string stamp = localStamp();
    int sequence = 0;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string existing = it->path().filename().string();
        ParsedName parsed;
        if (parseName(existing, parsed) && parsed.stamp == stamp) sequence = std::max(sequence, parsed.sequence);
        // An unfinished copy of an earlier run that was cut short.
        if (existing.size() > 1 && existing[0] == '.' && existing.size() > std::strlen(kPartSuffix) &&
            existing.compare(existing.size() - std::strlen(kPartSuffix), std::string::npos, kPartSuffix) == 0)
            removeQuietly(it->path());
    }
    std::string name = stamp + " " + command;
    if (sequence > 0) name += " (" + std::to_string(sequence + 1) + ")";

    // Made under a hidden name and renamed when complete, so that a failed copy is never an entry.
    const fs::path part = folder_ / ("." + name + kPartSuffix);
    removeQuietly(part);
    fs::create_directory(part, ec);
    if (ec) throw BackupError(part.string() + ": " + ec.message());
    try {
        store::copyStoreInto(db, traits_, part);
        fs::rename(part, folder_ / name, ec);
        if (ec) throw BackupError((folder_ / name).string() + ": " + ec.message());
    } catch (...) {
        removeQuietly(part);
        throw;
    }

    const std::vector<BackupEntry> all = entries(false);
    std::size_t excess = all.size() > kKept ? all.size() - kKept : 0;
    for (const BackupEntry& e : all) {
        if (excess == 0) break;
        if (e.name == keep || e.name == name) continue;
        removeQuietly(e.path);
        --excess;
    }
    return name;
}

bool BackupSet::contains(const std::string& name) const {
    ParsedName parsed;
    std::error_code ec;
    return parseName(name, parsed) && name.find('/') == std::string::npos && fs::is_directory(folder_ / name, ec);
}

void BackupSet::restore(Database& db, const std::string& name) const {
    if (!db.isOpen()) throw BackupError("the store is not open");
    const fs::path entry = folder_ / name;
    if (!contains(name)) throw BackupError(entry.string() + ": no such backup");
    store::restoreStoreFrom(db, traits_, entry);
}

}  // namespace backups
