// Counts what SQLite does to files while it is installed as the default file system layer, so a
// test can tell that an operation wrote nothing at all (not even a journal or a sync).
#pragma once
#include <sqlite3.h>

#include <cstring>

// Installs itself as SQLite's default VFS and passes file work on to the previous default,
// counting the calls that could change a file. Opening a file pairs a small wrapper with the real
// file behind it; SQLite then calls the wrapper's methods, which add to the shared counts and
// forward to the real file's own methods. It has to exist before the database under test is
// opened, and outlive every connection opened through it, since open files point back to it.
class WriteCountingVfs {
public:
    struct Counts {
        int writes = 0, syncs = 0, truncates = 0, opensForWriting = 0;
        // Zero means none of the four kinds happened; one open for writing, two writes and a sync
        // give 4.
        int total() const { return writes + syncs + truncates + opensForWriting; }
    };

    WriteCountingVfs() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "write-counting";
        // SQLite allocates this many bytes per open file, so there must be room for the wrapper
        // and the base layer's file straight after it.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        // Only opening is replaced; the other entries stay copies of the base layer's, so deleting
        // a file, for one, is not counted.
        vfs_.xOpen = &openFile;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~WriteCountingVfs() {
        sqlite3_vfs_unregister(&vfs_);
        // Registering a layer again with 1 makes it the default once more.
        sqlite3_vfs_register(base_, 1);
    }
    // SQLite holds the address of vfs_, and pAppData holds this object's, so a copy would not be
    // the installed one.
    WriteCountingVfs(const WriteCountingVfs&) = delete;
    WriteCountingVfs& operator=(const WriteCountingVfs&) = delete;

    Counts counts;

private:
    struct File {
        sqlite3_file base;        // our methods
        WriteCountingVfs* owner;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static File* self(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

    static int openFile(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* owner = static_cast<WriteCountingVfs*>(vfs->pAppData);
        File* file = self(f);
        file->owner = owner;
        // SQLite calls xClose only when pMethods is set, so a failed open must leave it null.
        file->base.pMethods = nullptr;
        int rc = owner->base_->xOpen(owner->base_, name, file->real(), flags, outFlags);
        if (rc != SQLITE_OK) return rc;
        // Goes by the access asked for, and only once the open has succeeded.
        if (flags & SQLITE_OPEN_READWRITE) ++owner->counts.opensForWriting;
        owner->methods_ = *file->real()->pMethods;
        owner->methods_.xClose = [](sqlite3_file* f) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xClose(real);
        };
        owner->methods_.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xRead(real, p, n, at);
        };
        owner->methods_.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
            // Counted before forwarding, so a write that fails counts too.
            ++self(f)->owner->counts.writes;
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xWrite(real, p, n, at);
        };
        owner->methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            ++self(f)->owner->counts.truncates;
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xTruncate(real, size);
        };
        owner->methods_.xSync = [](sqlite3_file* f, int flags) {
            ++self(f)->owner->counts.syncs;
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xSync(real, flags);
        };
        owner->methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xFileSize(real, size);
        };
        owner->methods_.xLock = [](sqlite3_file* f, int level) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xLock(real, level);
        };
        owner->methods_.xUnlock = [](sqlite3_file* f, int level) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xUnlock(real, level);
        };
        owner->methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xCheckReservedLock(real, out);
        };
        owner->methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xFileControl(real, op, arg);
        };
        owner->methods_.xSectorSize = [](sqlite3_file* f) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xSectorSize(real);
        };
        owner->methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
            sqlite3_file* real = self(f)->real();
            return real->pMethods->xDeviceCharacteristics(real);
        };
        // Shared memory and memory mapping are for WAL and mmap, which the store does not use.
        owner->methods_.iVersion = 1;
        file->base.pMethods = &owner->methods_;
        return SQLITE_OK;
    }

    sqlite3_vfs* base_;
    sqlite3_vfs vfs_;
    // One table serves all open files and is refilled at each open; the forwarders look up the
    // real methods through the file they are given, not here.
    sqlite3_io_methods methods_{};
};
