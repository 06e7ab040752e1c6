// INT 16h function 00h over the terminal: waits for one keystroke, read raw, and hands back its BIOS codes.
#include "keydecode.h"
#include "platform.h"
#include "terminfo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace linuxbios {
namespace {

// How long a lone Esc waits for the rest of a sequence, and how long a
// sequence may pause between its bytes before it counts as complete.
constexpr int ESC_WAIT_MS = 50;
constexpr int SEQUENCE_WAIT_MS = 100;

// Bytes read but not yet handed out: the BIOS keyboard buffer's part.
unsigned char pending[MAX_SEQUENCE * 2];
size_t pending_len;

// The keyboard, raw from the first read to the end of the run: the BIOS
// keyboard has no cooked mode, and input that arrived while the terminal
// was cooked would be taken by the line discipline (Ctrl-C, echo, CR to LF).
int kbd_fd = -1;
bool kbd_owned;
struct termios saved_termios, raw_termios;
volatile sig_atomic_t raw_now; // whether the terminal is raw at this moment

// Holds off every signal while the terminal and raw_now change together: a
// handler that came between the two would find the flag wrong and leave the
// terminal raw, or set it raw again after it was put back.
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

// Everything here is async-signal-safe: the handlers call it.
void put_back()
{
    SignalsHeld held;
    if (raw_now) {
        tcsetattr(kbd_fd, TCSANOW, &saved_termios);
        raw_now = 0;
    }
}

// Raw again after a stop, unless the job was continued in the background:
// it must not set the terminal raw under the foreground job.
void raw_again()
{
    SignalsHeld held;
    if (kbd_fd >= 0 && !raw_now && tcgetpgrp(kbd_fd) == getpgrp() &&
        tcsetattr(kbd_fd, TCSANOW, &raw_termios) == 0)
        raw_now = 1;
}

void on_ending(int sig)
{
    put_back();
    signal(sig, SIG_DFL);
    raise(sig); // delivered as the handler returns: the default action, as if never caught
}

void handle(int sig, void (*handler)(int));

void on_stop(int sig)
{
    int saved_errno = errno;
    put_back();
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig); // stops here until SIGCONT
    handle(sig, on_stop);
    raw_again();
    errno = saved_errno;
}

void on_continue(int)
{
    int saved_errno = errno;
    raw_again();
    errno = saved_errno;
}

void handle(int sig, void (*handler)(int))
{
    struct sigaction sa, old;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) // ignored stays ignored
        sigaction(sig, &sa, nullptr);
}

// Every catchable signal whose default action ends or stops the program.
void catch_signals()
{
    static const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                 SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                 SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS};
    for (int sig : ending)
        handle(sig, on_ending);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        handle(sig, on_ending);
    static const int stopping[] = {SIGTSTP, SIGTTIN, SIGTTOU};
    for (int sig : stopping)
        handle(sig, on_stop);
    handle(SIGCONT, on_continue);
}

void put_back_at_exit()
{
    put_back();
    if (kbd_owned)
        close(kbd_fd);
}

// The keyboard: the controlling terminal, else the terminal on stdin.
int keyboard_fd(bool *owned)
{
    *owned = false;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        *owned = true;
        return fd;
    }
    return isatty(0) ? 0 : -1;
}

// The key sequences terminfo gives for $TERM, read once, as the keyboard goes raw.
struct KnownKeys {
    KeySequence entries[32];
    size_t count;
} known;

void load_known_keys(int fd)
{
    static const struct {
        const char *cap;
        Key key;
    } caps[] = {
        {"kcuu1", {0x48, 0}}, {"kcud1", {0x50, 0}}, {"kcuf1", {0x4D, 0}}, {"kcub1", {0x4B, 0}},
        {"khome", {0x47, 0}}, {"kend", {0x4F, 0}},  {"kpp", {0x49, 0}},   {"knp", {0x51, 0}},
        {"kich1", {0x52, 0}}, {"kdch1", {0x53, 0}}, {"kcbt", {0x0F, 0}},  {"kf1", {0x3B, 0}},
        {"kf2", {0x3C, 0}},   {"kf3", {0x3D, 0}},   {"kf4", {0x3E, 0}},   {"kf5", {0x3F, 0}},
        {"kf6", {0x40, 0}},   {"kf7", {0x41, 0}},   {"kf8", {0x42, 0}},   {"kf9", {0x43, 0}},
        {"kf10", {0x44, 0}},  {"kf11", {0x85, 0}},  {"kf12", {0x86, 0}},
    };
    static char storage[sizeof caps / sizeof caps[0]][MAX_SEQUENCE + 1];

    if (!terminfo_load(fd))
        return;
    for (size_t i = 0; i < sizeof caps / sizeof caps[0]; i++) {
        const char *s = terminfo_string(caps[i].cap);
        // Only escape sequences: single bytes such as kbs are the table's own.
        if (s == nullptr || s[0] != 0x1B || strlen(s) > MAX_SEQUENCE)
            continue;
        snprintf(storage[i], sizeof storage[i], "%s", s);
        known.entries[known.count++] = KeySequence{storage[i], caps[i].key};
    }
    terminfo_release();
}

// Reads one byte, waiting at most timeout_ms (-1: for ever). 1 read, 0 timed
// out, -1 the terminal is gone.
int read_byte(int fd, int timeout_ms, unsigned char *byte)
{
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, timeout_ms);
        if (n < 0 && errno == EINTR)
            continue; // a handled signal; the wait for a key goes on
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        ssize_t r = read(fd, byte, 1);
        if (r == 1)
            return 1;
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return -1;
    }
}

// Reads until the buffered bytes make one key. false if the terminal went
// away with nothing buffered.
bool read_key(int fd, Key *key)
{
    for (;;) {
        size_t n = key_decode(pending, pending_len, false, known.entries, known.count, key);
        if (n == 0 && pending_len < sizeof pending) {
            int timeout = pending_len == 0 ? -1 : pending_len == 1 ? ESC_WAIT_MS : SEQUENCE_WAIT_MS;
            unsigned char byte;
            int got = read_byte(fd, timeout, &byte);
            if (got == 1) {
                pending[pending_len++] = byte;
                continue;
            }
            if (got < 0 && pending_len == 0)
                return false;
        }
        if (n == 0) // no more bytes coming, or no room for them: decide now
            n = key_decode(pending, pending_len, true, known.entries, known.count, key);
        memmove(pending, pending + n, pending_len - n);
        pending_len -= n;
        return true;
    }
}

// Sets the keyboard raw for the rest of the run; false where there is none
// to read, or it belongs to the foreground job while this one is not.
bool keyboard_raw()
{
    if (kbd_fd >= 0) {
        raw_again();
        return raw_now != 0;
    }
    bool owned;
    int fd = keyboard_fd(&owned);
    if (fd < 0 || tcgetattr(fd, &saved_termios) != 0 || tcgetpgrp(fd) != getpgrp()) {
        if (owned)
            close(fd);
        return false;
    }
    load_known_keys(fd);
    raw_termios = saved_termios;
    raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw_termios.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw_termios.c_cc[VMIN] = 1;
    raw_termios.c_cc[VTIME] = 0;
    kbd_fd = fd;
    kbd_owned = owned;
    atexit(put_back_at_exit);
    catch_signals();
    raw_again();
    return raw_now != 0;
}

} // namespace
} // namespace linuxbios

int int86(int intno, union REGS *in, union REGS *out)
{
    using namespace linuxbios;

    if (out != in)
        *out = *in;
    out->x.cflag = 1;
    if (intno != 0x16 || in->h.ah != 0x00) // only "read keystroke" is served
        return out->x.ax;

    Key key{0, 0};
    // No keyboard: say so rather than wait for ever.
    bool ok = keyboard_raw() && read_key(kbd_fd, &key);
    out->h.al = key.ch;
    out->h.ah = key.scan;
    out->x.cflag = ok ? 0 : 1;
    return out->x.ax;
}
