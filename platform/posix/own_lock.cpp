// The line held while it is ours: exclusive mode and UUCP locks of our own, let go on every way out, signals included.
//
// The lock is written whole under a name of our own in the lock directory,
// then linked into place under each name lockers give the line, so that no
// other locker ever reads half of it; no link is followed, and only a lock
// that is still our file is removed, in the reverse order of taking.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "port_checks.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace posixbios {
namespace {

// What is held of one line: exclusive mode where this run set it, and the
// lock files made, each a name lockers of the line look under.
struct Held {
    int fd;
    bool exclusive; // this run set TIOCEXCL
    dev_t dev;      // the lock files' inode, the same under every name
    ino_t ino;
    volatile sig_atomic_t locks; // paths[0..locks) are ours
    char paths[MAX_LOCK_NAMES][LOCK_PATH_MAX];
};
constexpr int MAX_HELD = 4;
Held held[MAX_HELD];
volatile sig_atomic_t held_count;

// While a line is held, the signals that would end the program wait: one
// that comes is delivered when the last line is let go, so the program still
// ends by it, with nothing left behind. Every wait meanwhile is bounded (the
// send's second), and blocking costs two system calls where handlers for
// every signal would cost dozens. A fault cannot wait (the kernel delivers
// it at once, held back or not): it lets go of the line in a handler
// instead, and then takes its default action. SIGALRM waits with the rest;
// the screen writer lets its own timer through while it writes, with a
// handler of its own. SIGKILL can do neither; the locks it leaves name a
// dead process, which every locker takes for stale, and exclusive mode goes
// with the line's last close.
sigset_t saved_mask;
bool holding;

constexpr int CANNOT_WAIT[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Each lock file goes only while it is still the file we made; async-signal-safe.
void unlock(Held &h)
{
    for (sig_atomic_t i = h.locks; i-- > 0;) {
        struct stat st;
        if (fstatat(AT_FDCWD, h.paths[i], &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == h.dev &&
            st.st_ino == h.ino)
            unlink(h.paths[i]);
    }
    h.locks = 0;
}

// Exclusive mode, where this run set it, and the locks; async-signal-safe.
void let_go(Held &h)
{
    if (h.exclusive)
        ioctl(h.fd, TIOCNXCL);
    h.exclusive = false;
    unlock(h);
}

void on_fault(int sig)
{
    for (sig_atomic_t i = held_count; i-- > 0;)
        let_go(held[i]);
    held_count = 0;
    signal(sig, SIG_DFL);
    raise(sig); // delivered as the handler returns: the default action, as if never caught
}

void hold_signals()
{
    static const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2,
                                 SIGPIPE, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending)
        sigaddset(&set, sig);
    for (const int *sig = unixos::MORE_ENDING_SIGNALS; *sig != 0; sig++)
        sigaddset(&set, *sig);
    int first = 0, last = -1;
    if (unixos::realtime_signals(&first, &last))
        for (int sig = first; sig <= last; sig++)
            sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &saved_mask);
    // Once a run: with nothing held the handler only takes the default action.
    static bool caught;
    if (caught)
        return;
    caught = true;
    struct sigaction sa, old;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_fault;
    sigemptyset(&sa.sa_mask);
    for (int sig : CANNOT_WAIT)
        sigaddset(&sa.sa_mask, sig); // one at a time: a second fault waits for the first's let-go
    for (int sig : CANNOT_WAIT)
        if (sigaction(sig, &sa, &old) == 0 && old.sa_handler != SIG_DFL)
            sigaction(sig, &old, nullptr); // ignored, or another's handler: left so
}

// Makes the line ours under every name lockers look under, one lock file
// linked into place under each: false, with none of them left and the name
// held in *refused, when a live lock of another's is under one. A name that
// cannot be taken (too long for a file name, a stale lock that is not ours to
// remove, no directory we may write, no hard links) is passed over, noted in
// *skipped: flock and exclusive mode still keep out the programs that honour
// them.
bool lock(const LockNames &names, Held *h, LockOutcome *out)
{
    const char *dir = first_lock_dir();
    if (dir == nullptr)
        return true;
    char tmp[LOCK_PATH_MAX], text[16];
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int pid = static_cast<int>(getpid());
    snprintf(tmp, sizeof tmp, "%s/LTMP.%d.%lx", dir, pid, static_cast<unsigned long>(now.tv_nsec));
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return true;
    int len = snprintf(text, sizeof text, "%10d\n", pid);
    // Readable by every locker, whatever the umask: set only where it took something away.
    struct stat st {};
    bool made = write(fd, text, static_cast<size_t>(len)) == len && fstat(fd, &st) == 0 &&
                ((st.st_mode & 07777) == 0644 || fchmod(fd, 0644) == 0);
    close(fd);
    h->dev = st.st_dev;
    h->ino = st.st_ino;
    bool free = true;
    for (size_t i = 0; made && free && i < names.count; i++) {
        char *path = h->paths[h->locks];
        int n = snprintf(path, LOCK_PATH_MAX, "%s/LCK..%s", dir, names.name[i]);
        if (n >= LOCK_PATH_MAX || strlen(names.name[i]) + 5 > NAME_MAX) {
            out->skipped++; // no locker can have made it either
            continue;
        }
        if (link(tmp, path) == 0) {
            h->locks = h->locks + 1;
        } else if (errno == EEXIST && uucp_held(dir, names.name[i])) {
            free = false; // taken since the checks
            snprintf(out->refused, sizeof out->refused, "%s", path);
        } else {
            out->skipped++;
        }
    }
    unlink(tmp);
    if (!free)
        unlock(*h);
    return free;
}

Held *find(int fd)
{
    for (sig_atomic_t i = 0; i < held_count; i++)
        if (held[i].fd == fd)
            return &held[i];
    return nullptr;
}

} // namespace

void begin_hold()
{
    if (held_count == 0 && !holding)
        hold_signals();
    holding = true;
}

void end_hold()
{
    if (held_count == 0 && holding) {
        holding = false;
        sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    }
}

bool claim_line(int fd)
{
    if (held_count == MAX_HELD)
        return false;
    Held &h = held[held_count];
    h.fd = fd;
    h.exclusive = false;
    h.locks = 0;
    held_count = held_count + 1; // from here every way out lets go of what it has
    return true;
}

bool set_exclusive(int fd)
{
    Held *h = find(fd);
    if (h == nullptr)
        return false;
    h->exclusive = true; // before: a fault right after the call still clears it
    h->exclusive = ioctl(fd, TIOCEXCL) == 0;
    return h->exclusive;
}

bool lock_line(int fd, const LockNames &names, LockOutcome *out)
{
    *out = LockOutcome{};
    Held *h = find(fd);
    return h != nullptr && lock(names, h, out);
}

void release_line(int fd)
{
    Held *h = find(fd);
    if (h == nullptr)
        return;
    let_go(*h);
    Held &last = held[held_count - 1];
    if (h != &last)
        *h = last;
    held_count = held_count - 1;
    end_hold();
}

} // namespace posixbios
