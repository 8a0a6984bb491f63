#include "backups/BackupSet.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <memory>
#include <system_error>

#include "store/BuildTraits.h"
#include "store/Database.h"
#include "store/Store.h"
#include "store/StoreCopy.h"

namespace backups {

namespace fs = std::filesystem;
using store::BuildTraits;
using store::Database;

struct BackupSet::Found {
    std::string stamp;
    int sequence = 1;
    BackupEntry entry;
    bool untouched = false;  // holds only what a copy is made of, so it may be deleted
};

namespace {

constexpr std::size_t kStampLength = 19;  // "2026-12-20 14-05-09"
const char* const kPartSuffix = ".part";
const char* const kCommands[] = {"import", "clear", "load", "restore", "prices"};

// The note in every copy: which store it was made of and when, in UTC, so that the order of the
// copies does not follow the time zone their names were written in.
const char* const kNoteFile = "copy.txt";
const char* const kNoteSignature = "DeskSunduk copy";
constexpr std::size_t kNoteLimit = 4096;
constexpr std::size_t kUtcLength = 27;  // "2026-12-20T11:05:09.123456Z"

// The name both window programs give their store; copies made before copies named their store
// are taken as its.
const char* const kUsualDataFolder = "Data";

bool digits(const std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return from < to;
}

bool matches(const std::string& text, const char* pattern) {
    const std::size_t n = std::strlen(pattern);
    if (text.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (pattern[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i]) return false;
    }
    return true;
}

// "STAMP COMMAND" or "STAMP COMMAND (N)", with one of our commands: a folder a user named like a
// copy ("2020-01-01 00-00-00 мой архив") is none of ours.
bool parseName(const std::string& name, std::string& stamp, int& sequence) {
    if (name.size() <= kStampLength + 1 || !matches(name.substr(0, kStampLength + 1), "dddd-dd-dd dd-dd-dd "))
        return false;
    std::string rest = name.substr(kStampLength + 1);
    sequence = 1;
    if (const std::size_t open = rest.find(" ("); open != std::string::npos) {
        if (rest.back() != ')' || rest.size() - open > 8 || !digits(rest, open + 2, rest.size() - 1)) return false;
        sequence = std::stoi(rest.substr(open + 2, rest.size() - open - 3));
        rest.resize(open);
    }
    if (!isCopyCommand(rest)) return false;
    stamp = name.substr(0, kStampLength);
    return true;
}

std::string formatTime(const char* format, std::time_t when, bool utc) {
    std::tm tm{};
    if (utc) gmtime_r(&when, &tm);
    else localtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// Bytes that would break the note's lines go as %XX.
std::string escaped(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

struct Note {
    bool present = false;  // a file of that name is there
    bool ours = false;     // and we wrote it
    std::string store, madeUtc;
};

Note readNote(const fs::path& file) {
    Note note;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
        note.present = fs::exists(fs::symlink_status(file, ec));
        return note;
    }
    note.present = true;
    std::ifstream in(file, std::ios::binary);
    std::string text(kNoteLimit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kNoteLimit) return note;
    std::size_t at = 0;
    bool signed_ = false, hasStore = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!signed_) {
            if (line != kNoteSignature) return note;
            signed_ = true;
        } else if (line.rfind("store=", 0) == 0) {
            const std::optional<std::string> store = unescaped(line.substr(6));
            if (!store) return note;
            note.store = *store;
            hasStore = true;
        } else if (line.rfind("made=", 0) == 0) {
            note.madeUtc = line.substr(5);
        }
    }
    note.ours = signed_ && hasStore && !note.store.empty() && matches(note.madeUtc, "dddd-dd-ddTdd:dd:dd.ddddddZ");
    return note;
}

[[noreturn]] void failWith(const fs::path& path, int error) {
    throw BackupError(path.string() + ": " + std::strerror(error));
}

void writeNote(const fs::path& file, const std::string& storeName, const std::string& madeUtc) {
    const std::string text = std::string(kNoteSignature) + "\nstore=" + escaped(storeName) + "\nmade=" + madeUtc + "\n";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) failWith(file, errno);
    std::size_t written = 0;
    int error = 0;
    while (written < text.size() && error == 0) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        else if (errno != EINTR) error = errno;
    }
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) failWith(file, error);
}

// Until its folder is synced, a file made or renamed in it may be gone after a power cut. A file
// system that cannot sync folders (EINVAL) has nothing more to do, nor has a folder we may not read.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    if (error != 0) failWith(folder, error);
}

// Held while copies are added to or deleted from the folder, so that two stores sharing it (or two
// programs on one store) never pick the same name nor take each other's unfinished copy for a
// leftover. The lock is the folder's own, so nothing is added to it. Where the file system has
// no locks the copies go on without one, as they did before.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;
        int rc;
        while ((rc = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        held_ = rc == 0;
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // lets go of the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

void removeQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// ".STAMP COMMAND.part": what add leaves when it is cut short.
bool isPart(const std::string& name) {
    const std::size_t suffix = std::strlen(kPartSuffix);
    if (name.size() <= suffix + 1 || name[0] != '.' || name.compare(name.size() - suffix, suffix, kPartSuffix) != 0)
        return false;
    std::string stamp;
    int sequence;
    return parseName(name.substr(1, name.size() - suffix - 1), stamp, sequence);
}

}  // namespace

bool isCopyCommand(const std::string& command) {
    return std::find(std::begin(kCommands), std::end(kCommands), command) != std::end(kCommands);
}

BackupSet::BackupSet(const BuildTraits& traits, const fs::path& storeLocation) : traits_(traits) {
    fs::path location = fs::absolute(storeLocation).lexically_normal();
    if (!location.has_filename()) location = location.parent_path();  // "Data/"
    folder_ = location.parent_path() / "Backups";
    storeName_ = location.filename().string();
}

std::vector<BackupEntry> BackupSet::list() const {
    std::vector<BackupEntry> list;
    for (Found& f : entries(true, true)) list.push_back(std::move(f.entry));
    return list;
}

std::vector<BackupSet::Found> BackupSet::entries(bool withRows, bool onlyThisStore) const {
    const std::vector<std::string> files = store::copiedFiles(traits_);
    const std::string usualStore = traits_.isKD() ? store::EmbeddedStore::kDefaultFile : kUsualDataFolder;
    std::vector<Found> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_directory(kind) || it->is_symlink(kind)) continue;
        Found f;
        f.entry.name = it->path().filename().string();
        if (!parseName(f.entry.name, f.stamp, f.sequence)) continue;
        // Both programs may keep their copies in one folder: each sees only those of its own kind.
        if (!fs::is_regular_file(fs::symlink_status(it->path() / files.front(), kind))) continue;
        const Note note = readNote(it->path() / kNoteFile);
        if (note.ours) {
            f.entry.store = note.store;
            f.entry.madeUtc = note.madeUtc;
        } else {
            f.entry.store = usualStore;  // made before copies said whose they are
        }
        if (onlyThisStore && f.entry.store != storeName_) continue;
        f.untouched = true;
        for (fs::directory_iterator in(it->path(), kind), last; !kind && in != last; in.increment(kind)) {
            const std::string file = in->path().filename().string();
            const bool known = std::find(files.begin(), files.end(), file) != files.end() || (note.ours && file == kNoteFile);
            std::error_code type;
            if (!known || !fs::is_regular_file(in->symlink_status(type))) f.untouched = false;
        }
        if (kind) f.untouched = false;
        f.entry.path = it->path();
        found.push_back(std::move(f));
    }
    // The older copies, which say nothing of when they were made, come before every newer one.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.entry.madeUtc != b.entry.madeUtc) return a.entry.madeUtc < b.entry.madeUtc;
        if (a.stamp != b.stamp) return a.stamp < b.stamp;
        if (a.sequence != b.sequence) return a.sequence < b.sequence;
        return a.entry.name < b.entry.name;
    });
    if (withRows) {
        for (Found& f : found) f.entry.rows = store::countCopiedRows(traits_, f.entry.path);
    }
    return found;
}

std::optional<BackupEntry> BackupSet::find(const std::string& name) const {
    for (Found& f : entries(false, false))
        if (f.entry.name == name) return std::move(f.entry);
    return std::nullopt;
}

bool BackupSet::contains(const std::string& name) const {
    const std::optional<BackupEntry> entry = find(name);
    return entry && entry->store == storeName_;
}

PendingCopy BackupSet::begin(Database& db, const std::string& command) const {
    if (!db.isOpen()) throw BackupError("База данных не открыта");
    std::error_code ec;
    const bool madeFolder = fs::create_directories(folder_, ec);
    if (ec) throw BackupError(folder_.string() + ": " + ec.message());
    if (madeFolder) syncFolder(folder_.parent_path());
    // Held until the copy is an entry: the thread that finishes it lets go of it.
    auto lock = std::make_shared<const FolderLock>(folder_);

    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%06d", static_cast<int>(micros));
    const std::string madeUtc = formatTime("%Y-%m-%dT%H:%M:%S", seconds, true) + fraction + "Z";
    const std::string stamp = formatTime("%Y-%m-%d %H-%M-%S", seconds, false);

    // Named by the second; a second copy within it gets the next number, whatever store made it.
    int sequence = 0;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string existing = it->path().filename().string();
        std::string existingStamp;
        int existingSequence;
        if (parseName(existing, existingStamp, existingSequence) && existingStamp == stamp)
            sequence = std::max(sequence, existingSequence);
        // Under the lock, an unfinished copy is what a run that was cut short left.
        if (lock->held() && isPart(existing)) removeQuietly(it->path());
    }
    std::string name = stamp + " " + command;
    if (sequence > 0) name += " (" + std::to_string(sequence + 1) + ")";

    // Made under a hidden name and renamed when complete and on disk, so that a failed copy is
    // never an entry and an entry is never a copy cut short.
    const fs::path part = folder_ / ("." + name + kPartSuffix);
    const fs::path entry = folder_ / name;
    if (!fs::create_directory(part, ec) || ec)
        throw BackupError(part.string() + ": " + (ec ? ec.message() : std::strerror(EEXIST)));
    try {
        store::copyStoreInto(db, traits_, part, false);
    } catch (...) {
        removeQuietly(part);
        throw;
    }
    // The store's file is no longer read: what is left needs only the copy's own files, and is
    // done on a thread of its own where one can be had.
    auto finish = [lock, part, entry, folder = folder_, storeName = storeName_, madeUtc,
                   files = store::copiedFiles(traits_)]() mutable {
        bool renamed = false;
        try {
            for (const std::string& file : files) store::syncCopiedFile(part / file);
            writeNote(part / kNoteFile, storeName, madeUtc);
            syncFolder(part);
            std::error_code ec;
            fs::rename(part, entry, ec);
            if (ec) throw BackupError(entry.string() + ": " + ec.message());
            renamed = true;
            syncFolder(folder);
        } catch (...) {
            removeQuietly(renamed ? entry : part);
            lock.reset();
            throw;
        }
        lock.reset();
    };
    lock.reset();
    try {
        return PendingCopy(name, std::async(std::launch::async, finish));
    } catch (const std::system_error&) {
        finish();
        return PendingCopy(name, {});
    }
}

std::string BackupSet::add(Database& db, const std::string& command) const {
    PendingCopy copy = begin(db, command);
    copy.wait();
    return copy.name();
}

PendingCopy::~PendingCopy() {
    if (done_.valid()) done_.wait();
}

void PendingCopy::wait() {
    if (failure_) std::rethrow_exception(failure_);
    if (!done_.valid()) return;
    std::future<void> done = std::move(done_);
    try {
        done.get();
    } catch (...) {
        failure_ = std::current_exception();
        throw;
    }
}


void BackupSet::prune(const std::vector<std::string>& keep) const {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) return;
    const FolderLock lock(folder_);
    const std::vector<Found> mine = entries(false, true);
    std::size_t excess = mine.size() > kKept ? mine.size() - kKept : 0;
    for (const Found& f : mine) {
        if (excess == 0) break;
        if (!f.untouched || std::find(keep.begin(), keep.end(), f.entry.name) != keep.end()) continue;
        removeQuietly(f.entry.path);
        --excess;
    }
}

void BackupSet::remove(const std::string& name) const {
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) return;
    const FolderLock lock(folder_);
    for (const Found& f : entries(false, true)) {
        if (f.entry.name == name && f.untouched) removeQuietly(f.entry.path);
    }
}

std::string BackupSet::create(Database& db, const std::string& command, const std::string& keep) const {
    const std::string name = add(db, command);
    prune({name, keep});
    return name;
}

void BackupSet::restore(Database& db, const std::string& name, const std::function<void()>& beforeCommit) const {
    if (!db.isOpen()) throw BackupError("База данных не открыта");
    const fs::path entry = folder_ / name;
    if (!contains(name)) throw BackupError(entry.string() + ": no such backup of " + storeName_);
    store::restoreStoreFrom(db, traits_, entry, beforeCommit);
}

}  // namespace backups
