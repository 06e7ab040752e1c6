// INT 16h function 00h over the terminal: waits for one keystroke, read raw, and hands back its BIOS codes.
#include "keydecode.h"
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

namespace posixbios {
namespace {

// How long a lone Esc waits for the rest of a sequence, and how long a
// sequence may pause between its bytes before it counts as complete.
constexpr int ESC_WAIT_MS = 50;
constexpr int SEQUENCE_WAIT_MS = 100;

// Bytes read but not yet handed out: the BIOS keyboard buffer's part.
unsigned char pending[MAX_SEQUENCE * 2];
size_t pending_len;

// The terminal being read raw, and how to put it back, for the signal handler.
volatile sig_atomic_t raw_fd = -1;
struct termios saved_termios;

const int restore_signals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2};
struct sigaction previous[sizeof restore_signals / sizeof restore_signals[0]];

void restore_and_reraise(int sig)
{
    if (raw_fd >= 0)
        tcsetattr(raw_fd, TCSANOW, &saved_termios);
    signal(sig, SIG_DFL);
    raise(sig);
}

void catch_signals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = restore_and_reraise;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof restore_signals / sizeof restore_signals[0]; i++) {
        sigaction(restore_signals[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) // ignored stays ignored
            sigaction(restore_signals[i], &sa, nullptr);
    }
}

void release_signals()
{
    for (size_t i = 0; i < sizeof restore_signals / sizeof restore_signals[0]; i++)
        sigaction(restore_signals[i], &previous[i], nullptr);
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

// The key sequences terminfo gives for $TERM, read once.
struct KnownKeys {
    KeySequence entries[32];
    size_t count;
    bool loaded;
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

    known.loaded = true;
    const char *term = getenv("TERM");
    int err = 0;
    if (term == nullptr || *term == '\0' || setupterm(term, fd, &err) != OK)
        return;
    for (size_t i = 0; i < sizeof caps / sizeof caps[0]; i++) {
        char name[8];
        snprintf(name, sizeof name, "%s", caps[i].cap);
        const char *s = tigetstr(name);
        // Only escape sequences: single bytes such as kbs are the table's own.
        if (s == nullptr || s == reinterpret_cast<char *>(-1) /* NOLINT(performance-no-int-to-ptr): terminfo's "not a string" */ || s[0] != 0x1B || strlen(s) > MAX_SEQUENCE)
            continue;
        snprintf(storage[i], sizeof storage[i], "%s", s);
        known.entries[known.count++] = KeySequence{storage[i], caps[i].key};
    }
    del_curterm(cur_term);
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

} // namespace
} // namespace posixbios

int int86(int intno, union REGS *in, union REGS *out)
{
    using namespace posixbios;

    if (out != in)
        *out = *in;
    out->x.cflag = 1;
    if (intno != 0x16 || in->h.ah != 0x00) // only "read keystroke" is served
        return out->x.ax;

    Key key{0, 0};
    bool owned;
    int fd = keyboard_fd(&owned);
    struct termios raw;
    // A background job must not set the terminal raw under the foreground
    // one (and would be stopped by SIGTTIN with it left raw): no keyboard.
    if (fd < 0 || tcgetattr(fd, &saved_termios) != 0 || tcgetpgrp(fd) != getpgrp()) {
        if (owned)
            close(fd);
        out->x.ax = 0;
        return out->x.ax; // no keyboard: say so rather than wait for ever
    }
    if (!known.loaded)
        load_known_keys(fd);

    raw = saved_termios;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    catch_signals();
    raw_fd = fd;
    bool ok = tcsetattr(fd, TCSANOW, &raw) == 0 && read_key(fd, &key);
    tcsetattr(fd, TCSANOW, &saved_termios);
    raw_fd = -1;
    release_signals();
    if (owned)
        close(fd);

    out->h.al = key.ch;
    out->h.ah = key.scan;
    out->x.cflag = ok ? 0 : 1;
    return out->x.ax;
}
