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

namespace linuxbios {
namespace {

// What is held of one line; a handler may read the table at any moment, so
// an entry is complete before it counts.
struct Held {
    int fd;
    bool locked; // path is our lock file
    dev_t dev;
    ino_t ino;
    char path[PATH_MAX];
};
constexpr int MAX_HELD = 4;
Held held[MAX_HELD];
volatile sig_atomic_t held_count;

class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t old_;
};

// Async-signal-safe: the lock goes only while it is still the file we made.
void let_go(const Held &h)
{
    ioctl(h.fd, TIOCNXCL);
    if (!h.locked)
        return;
    int pfd = open(h.path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (pfd < 0)
        return;
    struct stat st;
    bool ours = fstat(pfd, &st) == 0 && st.st_dev == h.dev && st.st_ino == h.ino;
    close(pfd);
    if (ours)
        unlink(h.path);
}

void on_ending(int sig)
{
    for (int i = 0; i < held_count; i++)
        let_go(held[i]);
    held_count = 0;
    signal(sig, SIG_DFL);
    raise(sig); // delivered as the handler returns: the default action, as if never caught
}

// Every catchable signal whose default action ends the program, where it is not ignored.
void catch_signals()
{
    static bool caught;
    if (caught)
        return;
    caught = true;
    static const int ending[] = {SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                 SIGXCPU, SIGPOLL, SIGPWR,    SIGHUP,  SIGPIPE, SIGXFSZ, SIGSTKFLT};
    struct sigaction sa, old;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_ending;
    sigfillset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : ending)
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            sigaction(sig, &sa, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            sigaction(sig, &sa, nullptr);
}

// The lock directory: /run/lock, else /var/lock.
const char *lock_dir()
{
    static const char *const dirs[] = {"/run/lock", "/var/lock"};
    for (const char *dir : dirs) {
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
    snprintf(tmp, sizeof tmp, "%s/LTMP.%d.%lx", dir, static_cast<int>(getpid()), static_cast<unsigned long>(now.tv_nsec));
    if (snprintf(h->path, sizeof h->path, "%s/LCK..%s", dir, name) >= static_cast<int>(sizeof h->path))
        return true;
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return true;
    int len = snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    struct stat st;
    bool made = fchmod(fd, 0644) == 0 && write(fd, text, static_cast<size_t>(len)) == len && fstat(fd, &st) == 0;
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
    SignalsHeld quiet;
    if (held_count == MAX_HELD)
        return false;
    Held &h = held[held_count];
    h = Held{};
    h.fd = fd;
    ioctl(fd, TIOCEXCL);
    if (!lock(name, &h)) {
        ioctl(fd, TIOCNXCL);
        return false;
    }
    catch_signals();
    held_count = held_count + 1;
    return true;
}

void release_line(int fd)
{
    SignalsHeld quiet;
    for (int i = 0; i < held_count; i++) {
        if (held[i].fd != fd)
            continue;
        let_go(held[i]);
        held[i] = held[held_count - 1];
        held_count = held_count - 1;
        return;
    }
}

} // namespace linuxbios
