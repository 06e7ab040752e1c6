// The keyboard's terminal, raw for the whole run and put back on every way out: exit, and each signal that ends or stops it.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "raw_terminal.h"
#include "unix_os.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace posixbios {
namespace {

// The keyboard, raw from the first read to the end of the run: the BIOS
// keyboard has no cooked mode, and input that arrived while the terminal
// was cooked would be taken by the line discipline (Ctrl-C, echo, CR to LF).
int kbd_fd = -1;
bool kbd_owned;
struct termios saved_termios, raw_termios;
volatile sig_atomic_t raw_now; // whether the terminal is raw at this moment
// The terminal's keypad-transmit strings (terminfo's smkx and rmkx), sent as
// it goes raw and before it is put back. kbd_fd is a file description of our
// own, non-blocking: a terminal that takes nothing (Ctrl-S) drops them rather
// than hold up the program or a signal handler.
char keypad_on[64], keypad_off[64];
size_t keypad_on_len, keypad_off_len;
bool keypad_writable;

void send(const char *s, size_t len)
{
    if (keypad_writable && len > 0) {
        ssize_t r = write(kbd_fd, s, len);
        static_cast<void>(r); // dropped when it cannot go at once
    }
}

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
        send(keypad_off, keypad_off_len);
        tcsetattr(kbd_fd, TCSANOW, &saved_termios);
        raw_now = 0;
    }
}

// Whether the terminal's settings are the raw ones this program set: a
// shell puts its own back when a job stops, SIGSTOP included, which the
// program never sees.
bool still_raw()
{
    struct termios now;
    if (tcgetattr(kbd_fd, &now) != 0)
        return true; // nothing to be done about a terminal that cannot be read
    const tcflag_t lflags = ICANON | ECHO | ISIG | IEXTEN, iflags = IXON | ICRNL | INLCR | IGNCR;
    return (now.c_lflag & lflags) == (raw_termios.c_lflag & lflags) &&
           (now.c_iflag & iflags) == (raw_termios.c_iflag & iflags) &&
           now.c_cc[VMIN] == raw_termios.c_cc[VMIN] && now.c_cc[VTIME] == raw_termios.c_cc[VTIME];
}

// Raw again after a stop, unless the job was continued in the background:
// it must not set the terminal raw under the foreground job. After
// SIGCONT the settings themselves are looked at (check): the flag says only
// what this program last did.
void raw_again(bool check = false)
{
    SignalsHeld held;
    if (kbd_fd >= 0 && (!raw_now || (check && !still_raw())) && tcgetpgrp(kbd_fd) == getpgrp() &&
        tcsetattr(kbd_fd, TCSANOW, &raw_termios) == 0) {
        raw_now = 1;
        send(keypad_on, keypad_on_len);
    }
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
    raw_again(true);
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
    static const int ending[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,  SIGABRT, SIGBUS,
                                 SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,  SIGALRM, SIGTERM,
                                 SIGXCPU, SIGXFSZ, SIGPROF, SIGSYS,  SIGVTALRM};
    for (int sig : ending)
        handle(sig, on_ending);
    for (const int *sig = unixos::MORE_ENDING_SIGNALS; *sig != 0; sig++)
        handle(*sig, on_ending);
    int first = 0, last = -1;
    if (unixos::realtime_signals(&first, &last))
        for (int sig = first; sig <= last; sig++)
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

// The keyboard: the controlling terminal, else the terminal on stdin, each
// opened afresh, so that its file description (non-blocking) is ours alone.
int keyboard_fd(bool *owned)
{
    *owned = false;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && isatty(0))
        fd = unixos::reopen(0, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        *owned = true;
        return fd;
    }
    return isatty(0) ? 0 : -1;
}

} // namespace

int raw_keyboard(bool *opened)
{
    *opened = false;
    if (kbd_fd >= 0) {
        raw_again();
        return raw_now != 0 ? kbd_fd : -1;
    }
    bool owned;
    int fd = keyboard_fd(&owned);
    if (fd < 0 || tcgetattr(fd, &saved_termios) != 0 || tcgetpgrp(fd) != getpgrp()) {
        if (owned)
            close(fd);
        return -1;
    }
    *opened = true;
    raw_termios = saved_termios;
    raw_termios.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw_termios.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    raw_termios.c_cc[VMIN] = 1;
    raw_termios.c_cc[VTIME] = 0;
    kbd_fd = fd;
    kbd_owned = owned;
    keypad_writable = owned;
    atexit(put_back_at_exit);
    catch_signals();
    raw_again();
    return raw_now != 0 ? fd : -1;
}

namespace {

// A capability as the terminal is to get it: without terminfo's padding
// ($<5>, $<10/>, $<2*>), the delays a slow terminal needed after it, which
// are for the terminal library to wait out and never the terminal's to see.
// false if it does not fit out.
bool without_padding(const char *s, char *out, size_t size, size_t *len)
{
    size_t n = 0;
    for (size_t i = 0; s[i] != '\0';) {
        if (s[i] == '$' && s[i + 1] == '<') {
            size_t j = i + 2;
            while ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')
                j++;
            bool digits = j > i + 2;
            while (s[j] == '*' || s[j] == '/')
                j++;
            if (digits && s[j] == '>') {
                i = j + 1;
                continue;
            }
        }
        if (n + 1 >= size)
            return false;
        out[n++] = s[i++];
    }
    out[n] = '\0';
    *len = n;
    return true;
}

} // namespace

void keypad_transmit(const char *on, const char *off)
{
    SignalsHeld held;
    char on_sent[sizeof keypad_on], off_sent[sizeof keypad_off];
    size_t on_len, off_len;
    if (on == nullptr || off == nullptr || !without_padding(on, on_sent, sizeof on_sent, &on_len) ||
        !without_padding(off, off_sent, sizeof off_sent, &off_len))
        return; // both or neither: a mode turned on must be turned off
    memcpy(keypad_on, on_sent, on_len + 1);
    memcpy(keypad_off, off_sent, off_len + 1);
    keypad_on_len = on_len;
    keypad_off_len = off_len;
    if (raw_now)
        send(keypad_on, keypad_on_len);
}

} // namespace posixbios
