/* Fails one chosen file operation of the process it is preloaded into, the way a dying disk or a
 * full one would, so that a test can run a command once for every write, sync and rename it makes.
 *
 *   DESKSUNDUK_FAULT=write:N    the N-th write to a regular file fails with EIO
 *   DESKSUNDUK_FAULT=sync:N+    the N-th fsync/fdatasync fails, and so does every later one
 *   DESKSUNDUK_FAULT=rename:N   the N-th rename fails
 *   DESKSUNDUK_FAULT=write:N!   the process is killed (SIGKILL) just before its N-th write
 *   DESKSUNDUK_FAULT_REPORT=F   F gets "fired OP N PATH" when the fault strikes and, at exit,
 *                               "counts write=W sync=S rename=R"
 *
 * Syncs are counted, but not passed on to the disk.
 *
 * It sits below SQLite as well as below our own file code: SQLite's unix layer calls the same C
 * library functions, so one count orders the store's I/O and the plain files' as they happen.
 * Standard input, output and error are never failed (the command must be able to say what went
 * wrong), nor are writes to pipes and terminals. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { OP_WRITE, OP_SYNC, OP_RENAME, OP_COUNT };
static const char* const op_names[OP_COUNT] = {"write", "sync", "rename"};

static int fault_op = -1;
static long fault_at;
static int fault_persists;
static int fault_kills;
static long counts[OP_COUNT];
static char report_path[4096];

/* The report is written with raw system calls, so that it is neither counted nor failed. */
static void report(const char* text)
{
    if (!report_path[0]) return;
    int fd = (int)syscall(SYS_openat, AT_FDCWD, report_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t n = strlen(text);
    while (n > 0) {
        long w = syscall(SYS_write, fd, text, n);
        if (w <= 0) break;
        text += w;
        n -= (size_t)w;
    }
    syscall(SYS_close, fd);
}

__attribute__((constructor)) static void read_settings(void)
{
    const char* path = getenv("DESKSUNDUK_FAULT_REPORT");
    if (path && strlen(path) < sizeof report_path) strcpy(report_path, path);
    const char* fault = getenv("DESKSUNDUK_FAULT");
    if (!fault) return;
    for (int op = 0; op < OP_COUNT; ++op) {
        size_t len = strlen(op_names[op]);
        if (strncmp(fault, op_names[op], len) != 0 || fault[len] != ':') continue;
        char* end = NULL;
        long n = strtol(fault + len + 1, &end, 10);
        if (n <= 0 || !end) break;
        fault_op = op;
        fault_at = n;
        fault_persists = *end == '+';
        fault_kills = *end == '!';
        break;
    }
}

__attribute__((destructor)) static void write_counts(void)
{
    char text[160];
    snprintf(text, sizeof text, "counts write=%ld sync=%ld rename=%ld\n", counts[OP_WRITE], counts[OP_SYNC],
             counts[OP_RENAME]);
    report(text);
}

static void describe_fd(int fd, char* out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    long n = syscall(SYS_readlinkat, AT_FDCWD, link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
}

/* Counts one operation; true when it is the one to fail (errno is then set). */
static int strikes(int op, const char* what)
{
    long n = __atomic_add_fetch(&counts[op], 1, __ATOMIC_SEQ_CST);
    if (op != fault_op || n < fault_at || (n > fault_at && !fault_persists)) return 0;
    char text[4352];
    snprintf(text, sizeof text, "fired %s %ld %s\n", op_names[op], n, what);
    report(text);
    if (fault_kills) syscall(SYS_kill, (long)getpid(), (long)SIGKILL);
    errno = EIO;
    return 1;
}

static int fd_strikes(int op, int fd)
{
    if (fd <= STDERR_FILENO) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0) return 0;
    if (op == OP_WRITE ? !S_ISREG(st.st_mode) : !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return 0;
    char path[4096];
    describe_fd(fd, path, sizeof path);
    return strikes(op, path);
}

/* The C library's own function, looked up on first use. */
#define REAL(name) \
    static __typeof__(&name) real_##name; \
    if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buf, size_t n)
{
    REAL(write);
    return fd_strikes(OP_WRITE, fd) ? -1 : real_write(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at)
{
    REAL(pwrite);
    return fd_strikes(OP_WRITE, fd) ? -1 : real_pwrite(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at)
{
    REAL(pwrite64);
    return fd_strikes(OP_WRITE, fd) ? -1 : real_pwrite64(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* iov, int count)
{
    REAL(writev);
    return fd_strikes(OP_WRITE, fd) ? -1 : real_writev(fd, iov, count);
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t at)
{
    REAL(pwritev);
    return fd_strikes(OP_WRITE, fd) ? -1 : real_pwritev(fd, iov, count, at);
}

/* A sync that does not fail returns at once: it changes nothing a test can look at, and a few
 * thousand runs that waited for the disk each time would take minutes. */
int fsync(int fd)
{
    return fd_strikes(OP_SYNC, fd) ? -1 : 0;
}

int fdatasync(int fd)
{
    return fd_strikes(OP_SYNC, fd) ? -1 : 0;
}

int rename(const char* from, const char* to)
{
    REAL(rename);
    return strikes(OP_RENAME, to) ? -1 : real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    REAL(renameat);
    return strikes(OP_RENAME, to) ? -1 : real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    REAL(renameat2);
    return strikes(OP_RENAME, to) ? -1 : real_renameat2(fromDir, from, toDir, to, flags);
}
