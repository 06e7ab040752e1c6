// The screen's bounded writes: a timer signal, not O_NONBLOCK, ends a write that would block.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "screen_write.h"
#include "backend.h"
#include "posix_layer.h"
#include "unix_os.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posixbios {
namespace {

using backend::now_ms;

void on_alarm(int) {}

struct timeval to_timeval(int64_t ms)
{
    struct timeval tv;
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    return tv;
}

// After the first signal, more every 10 ms: one that lands just before a
// call starts to block cannot leave that call blocked.
constexpr int64_t REPEAT_MS = 10;

} // namespace

Deadline::Deadline(int64_t ms) : at_(now_ms() + ms)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART: the blocked call returns EINTR
    sigaction(SIGALRM, &sa, &old_action_);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm, &old_mask_); // a blocked SIGALRM, inherited, would never arrive
    was_blocked_ = sigismember(&old_mask_, SIGALRM) == 1;
    struct itimerval timer;
    timer.it_value = to_timeval(ms > 0 ? ms : 1);
    timer.it_interval = to_timeval(REPEAT_MS);
    setitimer(ITIMER_REAL, &timer, &old_timer_);
}

Deadline::~Deadline()
{
    setitimer(ITIMER_REAL, &old_timer_, nullptr); // mostly none: this disarms ours
    sigaction(SIGALRM, &old_action_, nullptr);
    if (was_blocked_)
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

bool Deadline::passed() const
{
    return now_ms() >= at_;
}

size_t Deadline::write(int fd, const void *s, size_t len) const
{
    const char *p = static_cast<const char *>(s);
    size_t done = 0;
    while (done < len && !passed()) {
        ssize_t n = ::write(fd, p + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) { // a descriptor non-blocking already: wait for room
            struct pollfd pfd = {fd, POLLOUT, 0};
            int64_t left = at_ - now_ms();
            if (left > 0)
                poll(&pfd, 1, static_cast<int>(left));
        } else if (n == 0 || errno != EINTR) {
            break; // gone, full or refused: the rest is dropped
        }
    }
    return done;
}

size_t bounded_write(int fd, const void *s, size_t len)
{
    struct stat st;
    bool never_blocks = stdio_stat(fd, &st) &&
                        (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && unixos::is_null_device(st.st_rdev)));
    if (!never_blocks)
        return Deadline(SCREEN_WAIT_MS).write(fd, s, len);
    const char *p = static_cast<const char *>(s);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd, p + done, len - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return done;
}

} // namespace posixbios
