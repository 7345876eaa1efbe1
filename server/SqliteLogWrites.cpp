#include "server/SqliteLogWrites.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace server {

namespace {

// The base VFS, and how much a log's writes may gather before they go: a round's few pages
// take a few kilobytes.
sqlite3_vfs* base = nullptr;
constexpr int kGathered = 256 * 1024;
constexpr int kFrameHeaderBytes = 24;

struct File {
    sqlite3_file file;   // first: SQLite hands this back
    sqlite3_file* real;  // the base VFS's file, after this one in the same block
    bool log;            // gathers its writes
    char* gathered;      // made on the first write
    sqlite3_int64 start;
    int used;
    bool commitFrame;  // the header just gathered was a commit's; its page ends the transaction
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

// The base VFS's write writes all it is given, or fails.
int Flush(File& f) {
    const int used = std::exchange(f.used, 0);
    return f.real->pMethods->xWrite(f.real, f.gathered, used, f.start);
}

int FlushFirst(sqlite3_file* file) {
    auto& f = *reinterpret_cast<File*>(file);
    return f.used > 0 ? Flush(f) : SQLITE_OK;
}

int Close(sqlite3_file* file) {
    auto& f = *reinterpret_cast<File*>(file);
    int rc = FlushFirst(file);
    const int closed = f.real->pMethods != nullptr ? f.real->pMethods->xClose(f.real) : SQLITE_OK;
    std::free(f.gathered);
    f.gathered = nullptr;
    return rc != SQLITE_OK ? rc : closed;
}

int Read(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset) {
    if (const int rc = FlushFirst(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xRead(Real(file), into, amount, offset);
}

int Write(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset) {
    auto& f = *reinterpret_cast<File*>(file);
    if (!f.log || amount > kGathered) return f.real->pMethods->xWrite(f.real, from, amount, offset);
    if (f.gathered == nullptr && (f.gathered = static_cast<char*>(std::malloc(kGathered))) == nullptr) return SQLITE_NOMEM;
    if (f.used > 0 && (offset != f.start + f.used || f.used + amount > kGathered)) {
        if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
    }
    if (f.used == 0) f.start = offset;
    std::memcpy(f.gathered + f.used, from, static_cast<std::size_t>(amount));
    f.used += amount;
    if (amount == kFrameHeaderBytes) {
        // Bytes 4 to 7 of a frame's header: the database's pages after a commit, 0 on the others.
        const auto* header = static_cast<const unsigned char*>(from);
        f.commitFrame = (header[4] | header[5] | header[6] | header[7]) != 0;
        return SQLITE_OK;
    }
    if (f.commitFrame) {
        f.commitFrame = false;
        return Flush(f);
    }
    return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (const int rc = FlushFirst(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
    if (const int rc = FlushFirst(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    if (const int rc = FlushFirst(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) { return Real(file)->pMethods->xLock(Real(file), level); }
int Unlock(sqlite3_file* file, int level) {
    if (const int rc = FlushFirst(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) { return Real(file)->pMethods->xCheckReservedLock(Real(file), out); }
int FileControl(sqlite3_file* file, int op, void* arg) {
    if (const int rc = FlushFirst(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(file)->pMethods->xDeviceCharacteristics(Real(file)); }
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) { return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag); }
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    if (const int rc = FlushFirst(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

constexpr sqlite3_io_methods kMethods = {
    3,        Close,    Read,    Write,      Truncate, Sync,      FileSize, Lock,  Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto& f = *reinterpret_cast<File*>(file);
    f.real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + ((sizeof(File) + 7) & ~std::size_t{7}));
    f.log = (flags & SQLITE_OPEN_WAL) != 0;
    f.gathered = nullptr;
    f.used = 0;
    f.start = 0;
    f.commitFrame = false;
    f.file.pMethods = nullptr;
    const int rc = base->xOpen(base, name, f.real, flags, outFlags);
    // SQLite closes a file whose methods are set, even when its opening failed.
    if (f.real->pMethods == nullptr) return rc;
    f.file.pMethods = &kMethods;
    return rc;
}

}  // namespace

const char* GatheringLogVfs() {
    static sqlite3_vfs vfs;
    static std::once_flag registered;
    std::call_once(registered, [] {
        base = sqlite3_vfs_find("unix-excl");
        if (base == nullptr || base->iVersion < 1) throw std::runtime_error("SQLite has no unix-excl VFS");
        vfs = *base;
        vfs.pNext = nullptr;
        vfs.zName = "unix-excl-gathering";
        vfs.szOsFile = static_cast<int>((sizeof(File) + 7) & ~std::size_t{7}) + base->szOsFile;
        vfs.xOpen = Open;
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) throw std::runtime_error("cannot register a SQLite VFS");
    });
    return vfs.zName;
}

}  // namespace server
