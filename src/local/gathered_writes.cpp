#include "gathered_writes.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// What SQLite holds for an open file: the wrapped file lies in the same
// allocation, right after this header.
struct File {
    sqlite3_file base; // first: SQLite's view of the file
    sqlite3_file *real;
    // The database file or its rollback journal: their contiguous writes
    // are joined. Every other file's calls go straight through (after the
    // pending run).
    bool gathers;
    // The error of a run of this file that another call handed over; the
    // file's next call reports it.
    int failed;
};

// The one pending run of the process: bytes for [at, at + size) of `file`.
// One run for all files keeps every operation in the order SQLite made it,
// also between a database and its journal.
struct Run {
    std::mutex mutex;
    File *file = nullptr;
    sqlite3_int64 at = 0;
    std::vector<char> bytes;
};

Run &pendingRun()
{
    // Never destroyed: connections may close during the static destructors.
    static Run *run = new Run;
    return *run;
}

sqlite3_vfs *g_unix = nullptr;
sqlite3_vfs g_vfs{};
size_t g_realOffset = 0;

File *fileOf(sqlite3_file *p)
{
    return reinterpret_cast<File *>(p);
}

// Writes the pending run (with the run's mutex held). A failure is the
// caller's result when the run is the caller's own; otherwise the run's file
// keeps it for its next call. An earlier failure kept for the caller is
// reported now.
int settleLocked(Run &run, File *caller)
{
    int rc = SQLITE_OK;
    if (run.file) {
        File *owner = run.file;
        run.file = nullptr;
        // The wrapped file takes at most 128 KB in one write (SQLite's
        // largest is a 64 KB page): a longer run goes in pieces of 31 pages
        // of 4 KB.
        constexpr size_t piece = 31 * 4096;
        for (size_t done = 0; done < run.bytes.size() && rc == SQLITE_OK; done += piece) {
            const size_t n = std::min(piece, run.bytes.size() - done);
            rc = owner->real->pMethods->xWrite(owner->real, run.bytes.data() + done, int(n),
                                                run.at + sqlite3_int64(done));
        }
        run.bytes.clear();
        if (rc != SQLITE_OK && owner != caller) {
            owner->failed = rc;
            rc = SQLITE_OK;
        }
    }
    if (caller && caller->failed != SQLITE_OK) {
        if (rc == SQLITE_OK)
            rc = caller->failed;
        caller->failed = SQLITE_OK;
    }
    return rc;
}

int settle(File *caller)
{
    Run &run = pendingRun();
    std::lock_guard lock(run.mutex);
    return settleLocked(run, caller);
}

// For the calls that only read a file: the bytes they read must be with
// the system; other files' runs may go on (a read changes nothing whose
// order could matter).
int settleOwn(File *caller)
{
    Run &run = pendingRun();
    std::lock_guard lock(run.mutex);
    if (run.file == caller)
        return settleLocked(run, caller);
    const int rc = caller->failed;
    caller->failed = SQLITE_OK;
    return rc;
}

// For the calls that return nothing: a failure stays with its file.
void settleKeepingErrors(File *caller)
{
    const int rc = settle(caller);
    if (rc != SQLITE_OK) {
        std::lock_guard lock(pendingRun().mutex);
        caller->failed = rc;
    }
}

// ---- the file methods ----------------------------------------------------------

int fileClose(sqlite3_file *p)
{
    File *f = fileOf(p);
    const int handed = settle(f);
    const int rc = f->real->pMethods->xClose(f->real);
    return handed != SQLITE_OK ? handed : rc;
}

int fileRead(sqlite3_file *p, void *buffer, int amount, sqlite3_int64 offset)
{
    File *f = fileOf(p);
    if (const int rc = settleOwn(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}

int fileWrite(sqlite3_file *p, const void *buffer, int amount, sqlite3_int64 offset)
{
    File *f = fileOf(p);
    if (f->gathers && amount > 0 && amount < GatheredWrites::kMaxRunBytes) {
        Run &run = pendingRun();
        std::lock_guard lock(run.mutex);
        const char *bytes = static_cast<const char *>(buffer);
        if (run.file == f && offset == run.at + sqlite3_int64(run.bytes.size())
            && run.bytes.size() + size_t(amount) <= size_t(GatheredWrites::kMaxRunBytes)) {
            run.bytes.insert(run.bytes.end(), bytes, bytes + amount);
            return SQLITE_OK;
        }
        if (const int rc = settleLocked(run, f); rc != SQLITE_OK)
            return rc;
        if (run.bytes.capacity() < size_t(GatheredWrites::kMaxRunBytes))
            run.bytes.reserve(GatheredWrites::kMaxRunBytes);
        run.file = f;
        run.at = offset;
        run.bytes.assign(bytes, bytes + amount);
        return SQLITE_OK;
    }
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
}

int fileTruncate(sqlite3_file *p, sqlite3_int64 size)
{
    File *f = fileOf(p);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xTruncate(f->real, size);
}

int fileSync(sqlite3_file *p, int flags)
{
    File *f = fileOf(p);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xSync(f->real, flags);
}

int fileSize(sqlite3_file *p, sqlite3_int64 *size)
{
    File *f = fileOf(p);
    if (const int rc = settleOwn(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFileSize(f->real, size);
}

// Taking a lock, or asking about one, shows nothing of what was written.
int fileLock(sqlite3_file *p, int level)
{
    File *f = fileOf(p);
    return f->real->pMethods->xLock(f->real, level);
}

// Before a lock is given up every write is with the system: another
// connection may read the file once it is.
int fileUnlock(sqlite3_file *p, int level)
{
    File *f = fileOf(p);
    settleKeepingErrors(f);
    return f->real->pMethods->xUnlock(f->real, level);
}

int fileCheckReservedLock(sqlite3_file *p, int *out)
{
    File *f = fileOf(p);
    return f->real->pMethods->xCheckReservedLock(f->real, out);
}

int fileControl(sqlite3_file *p, int op, void *arg)
{
    File *f = fileOf(p);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xFileControl(f->real, op, arg);
}

// Facts about the device: they read nothing of the file, so a run goes on
// across them.
int fileSectorSize(sqlite3_file *p)
{
    File *f = fileOf(p);
    return f->real->pMethods->xSectorSize(f->real);
}

int fileDeviceCharacteristics(sqlite3_file *p)
{
    File *f = fileOf(p);
    return f->real->pMethods->xDeviceCharacteristics(f->real);
}

int fileShmMap(sqlite3_file *p, int region, int size, int extend, void volatile **out)
{
    File *f = fileOf(p);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xShmMap(f->real, region, size, extend, out);
}

int fileShmLock(sqlite3_file *p, int offset, int n, int flags)
{
    File *f = fileOf(p);
    if (const int rc = settle(f); rc != SQLITE_OK)
        return rc;
    return f->real->pMethods->xShmLock(f->real, offset, n, flags);
}

void fileShmBarrier(sqlite3_file *p)
{
    File *f = fileOf(p);
    settleKeepingErrors(f);
    f->real->pMethods->xShmBarrier(f->real);
}

int fileShmUnmap(sqlite3_file *p, int deleteFlag)
{
    File *f = fileOf(p);
    settleKeepingErrors(f);
    return f->real->pMethods->xShmUnmap(f->real, deleteFlag);
}

// A mapped page is read straight from memory: its bytes must be with the
// system.
int fileFetch(sqlite3_file *p, sqlite3_int64 offset, int amount, void **out)
{
    File *f = fileOf(p);
    if (const int rc = settleOwn(f); rc != SQLITE_OK) {
        *out = nullptr;
        return rc;
    }
    return f->real->pMethods->xFetch(f->real, offset, amount, out);
}

// Giving a mapped page back reads and changes nothing.
int fileUnfetch(sqlite3_file *p, sqlite3_int64 offset, void *page)
{
    File *f = fileOf(p);
    return f->real->pMethods->xUnfetch(f->real, offset, page);
}

// The methods in each version a wrapped file may have: a file shows the
// version of the file it wraps.
sqlite3_io_methods methodsOfVersion(int version)
{
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = fileClose;
    m.xRead = fileRead;
    m.xWrite = fileWrite;
    m.xTruncate = fileTruncate;
    m.xSync = fileSync;
    m.xFileSize = fileSize;
    m.xLock = fileLock;
    m.xUnlock = fileUnlock;
    m.xCheckReservedLock = fileCheckReservedLock;
    m.xFileControl = fileControl;
    m.xSectorSize = fileSectorSize;
    m.xDeviceCharacteristics = fileDeviceCharacteristics;
    if (version >= 2) {
        m.xShmMap = fileShmMap;
        m.xShmLock = fileShmLock;
        m.xShmBarrier = fileShmBarrier;
        m.xShmUnmap = fileShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = fileFetch;
        m.xUnfetch = fileUnfetch;
    }
    return m;
}

const sqlite3_io_methods *methodsFor(int version)
{
    static const sqlite3_io_methods methods[3] = {methodsOfVersion(1), methodsOfVersion(2), methodsOfVersion(3)};
    return &methods[version <= 1 ? 0 : version >= 3 ? 2 : 1];
}

// ---- the file system's methods ---------------------------------------------------
// Opening, deleting and checking a file come after every write before them;
// the rest only forwards to the wrapped file system.

int vfsOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *p, int flags, int *outFlags)
{
    File *f = fileOf(p);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(p) + g_realOffset);
    f->gathers = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
    f->failed = SQLITE_OK;
    settle(nullptr);
    std::memset(f->real, 0, size_t(g_unix->szOsFile));
    const int rc = g_unix->xOpen(g_unix, name, f->real, flags, outFlags);
    // SQLite closes a file whose methods are set, even after a failed open.
    if (f->real->pMethods)
        f->base.pMethods = methodsFor(f->real->pMethods->iVersion);
    return rc;
}

int vfsDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    settle(nullptr);
    return g_unix->xDelete(g_unix, name, syncDir);
}

int vfsAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    settle(nullptr);
    return g_unix->xAccess(g_unix, name, flags, out);
}

int vfsFullPathname(sqlite3_vfs *, const char *name, int size, char *out)
{
    return g_unix->xFullPathname(g_unix, name, size, out);
}

void *vfsDlOpen(sqlite3_vfs *, const char *name)
{
    return g_unix->xDlOpen(g_unix, name);
}

void vfsDlError(sqlite3_vfs *, int size, char *out)
{
    g_unix->xDlError(g_unix, size, out);
}

void (*vfsDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_unix->xDlSym(g_unix, handle, symbol);
}

void vfsDlClose(sqlite3_vfs *, void *handle)
{
    g_unix->xDlClose(g_unix, handle);
}

int vfsRandomness(sqlite3_vfs *, int size, char *out)
{
    return g_unix->xRandomness(g_unix, size, out);
}

int vfsSleep(sqlite3_vfs *, int microseconds)
{
    return g_unix->xSleep(g_unix, microseconds);
}

int vfsCurrentTime(sqlite3_vfs *, double *out)
{
    return g_unix->xCurrentTime(g_unix, out);
}

int vfsGetLastError(sqlite3_vfs *, int size, char *out)
{
    return g_unix->xGetLastError ? g_unix->xGetLastError(g_unix, size, out) : 0;
}

int vfsCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_unix->xCurrentTimeInt64(g_unix, out);
}

int vfsSetSystemCall(sqlite3_vfs *, const char *name, sqlite3_syscall_ptr call)
{
    return g_unix->xSetSystemCall(g_unix, name, call);
}

sqlite3_syscall_ptr vfsGetSystemCall(sqlite3_vfs *, const char *name)
{
    return g_unix->xGetSystemCall(g_unix, name);
}

const char *vfsNextSystemCall(sqlite3_vfs *, const char *name)
{
    return g_unix->xNextSystemCall(g_unix, name);
}

bool registerOnce()
{
    g_unix = sqlite3_vfs_find("unix");
    if (!g_unix)
        return false;
    constexpr size_t align = alignof(std::max_align_t);
    g_realOffset = (sizeof(File) + align - 1) / align * align;
    g_vfs.iVersion = g_unix->iVersion;
    g_vfs.szOsFile = int(g_realOffset) + g_unix->szOsFile;
    g_vfs.mxPathname = g_unix->mxPathname;
    g_vfs.zName = GatheredWrites::kVfsName;
    g_vfs.xOpen = vfsOpen;
    g_vfs.xDelete = vfsDelete;
    g_vfs.xAccess = vfsAccess;
    g_vfs.xFullPathname = vfsFullPathname;
    g_vfs.xDlOpen = vfsDlOpen;
    g_vfs.xDlError = vfsDlError;
    g_vfs.xDlSym = vfsDlSym;
    g_vfs.xDlClose = vfsDlClose;
    g_vfs.xRandomness = vfsRandomness;
    g_vfs.xSleep = vfsSleep;
    g_vfs.xCurrentTime = vfsCurrentTime;
    g_vfs.xGetLastError = vfsGetLastError;
    if (g_unix->iVersion >= 2)
        g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
    if (g_unix->iVersion >= 3) {
        g_vfs.xSetSystemCall = vfsSetSystemCall;
        g_vfs.xGetSystemCall = vfsGetSystemCall;
        g_vfs.xNextSystemCall = vfsNextSystemCall;
    }
    if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK)
        return false;
    // A run still pending when the program ends normally (a connection
    // never closed) goes to the system too.
    std::atexit([] { settle(nullptr); });
    return true;
}

} // namespace

bool GatheredWrites::install()
{
    static const bool installed = registerOnce();
    return installed;
}
