// The line held while it is ours: exclusive mode and a UUCP lock of our own, let go on every way out, signals included.
//
// The lock is written whole under a name of our own in the lock directory,
// then linked into place, so that no other locker ever reads half of it; no
// link is followed, and only a lock that is still our file is removed.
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

// What is held of one line.
struct Held {
    int fd;
    bool locked; // path is our lock file
    dev_t dev;
    ino_t ino;
    char path[PATH_MAX];
};
constexpr int MAX_HELD = 4;
Held held[MAX_HELD];
int held_count;

// While a line is held, the signals that would end the program wait: one
// that comes is delivered when the last line is let go, so the program still
// ends by it, with nothing left behind. Every wait meanwhile is bounded (the
// send's second), and blocking costs two system calls where handlers for
// every signal would cost dozens. SIGALRM stays free: the screen writer's
// timer uses it. SIGKILL cannot wait; the lock it leaves names a dead
// process, which every locker takes for stale.
sigset_t saved_mask;

void hold_signals()
{
    static const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2,
                                 SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending)
        sigaddset(&set, sig);
    for (const int *sig = MORE_ENDING_SIGNALS; *sig != 0; sig++)
        sigaddset(&set, *sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &saved_mask);
}

void let_signals_through()
{
    sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
}

// The lock goes only while it is still the file we made.
void let_go(const Held &h)
{
    ioctl(h.fd, TIOCNXCL);
    if (!h.locked)
        return;
    int pfd = open_path(h.path, true);
    if (pfd < 0)
        return;
    struct stat st;
    bool ours = fstat(pfd, &st) == 0 && st.st_dev == h.dev && st.st_ino == h.ino;
    close(pfd);
    if (ours)
        unlink(h.path);
}

// The first lock directory there is.
const char *lock_dir()
{
    for (const char *dir : LOCK_DIRS) {
        struct stat st;
        if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode))
            return dir;
    }
    return nullptr;
}

// Makes LCK..name ours: false when a live lock is there already. Where the
// lock cannot be made (no directory we may write, no hard links, a stale
// lock that is not ours to remove) h stays unlocked: flock and exclusive mode
// still keep out the programs that honour them.
bool lock(const char *name, Held *h)
{
    const char *dir = lock_dir();
    if (dir == nullptr)
        return true;
    char tmp[PATH_MAX], text[16];
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int pid = static_cast<int>(getpid());
    snprintf(tmp, sizeof tmp, "%s/LTMP.%d.%lx", dir, pid, static_cast<unsigned long>(now.tv_nsec));
    if (snprintf(h->path, sizeof h->path, "%s/LCK..%s", dir, name) >= static_cast<int>(sizeof h->path))
        return true;
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return true;
    int len = snprintf(text, sizeof text, "%10d\n", pid);
    struct stat st;
    bool made =
        fchmod(fd, 0644) == 0 && write(fd, text, static_cast<size_t>(len)) == len && fstat(fd, &st) == 0;
    close(fd);
    bool free = true;
    if (made && link(tmp, h->path) == 0) {
        h->locked = true;
        h->dev = st.st_dev;
        h->ino = st.st_ino;
    } else if (made && errno == EEXIST) {
        free = !uucp_held(dir, name); // taken since the checks
    }
    unlink(tmp);
    return free;
}

} // namespace

bool hold_line(int fd, const char *name)
{
    if (held_count == MAX_HELD)
        return false;
    if (held_count == 0)
        hold_signals();
    Held &h = held[held_count];
    h = Held{};
    h.fd = fd;
    if (!lock(name, &h)) {
        if (held_count == 0)
            let_signals_through();
        return false;
    }
    held_count++;
    return true;
}

void release_line(int fd)
{
    for (int i = 0; i < held_count; i++) {
        if (held[i].fd != fd)
            continue;
        let_go(held[i]);
        held[i] = held[held_count - 1];
        if (--held_count == 0)
            let_signals_through();
        return;
    }
}

} // namespace posixbios
