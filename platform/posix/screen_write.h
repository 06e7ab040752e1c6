// Writes to the screen's streams with a deadline: a stopped terminal, a full pipe or a socket nobody reads cannot hold up the priming.
//
// The descriptors written are often shared with other processes (the shell's
// terminal, a pipe, the journal's socket), so their file status flags are
// never touched: an O_NONBLOCK left on the shell's terminal would break the
// shell. Instead, while a Deadline is armed, a timer signal cuts short any
// system call that blocks past it (a write, or an open of a FIFO on the
// terminfo search path), and the call fails with EINTR.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_SCREEN_WRITE_H
#define PORTPRIME_SCREEN_WRITE_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <sys/time.h>

namespace posixbios {

// How long the clear, and each printf, may take before what is left is dropped.
constexpr int64_t SCREEN_WAIT_MS = 200;

class Deadline {
public:
    // Arms the timer: from ms milliseconds on, a blocked system call is cut short.
    explicit Deadline(int64_t ms);
    ~Deadline();
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    bool passed() const;

    // Writes len bytes of s to fd; gives how many were written by the deadline.
    size_t write(int fd, const void *s, size_t len) const;

private:
    int64_t at_;
    struct sigaction old_action_;
    struct itimerval old_timer_;
    sigset_t old_mask_;
    bool was_blocked_;
};

// One write by SCREEN_WAIT_MS: with a Deadline, unless fd is a regular file or
// /dev/null, which take a write at once and need no timer. Gives the bytes written.
size_t bounded_write(int fd, const void *s, size_t len);

} // namespace posixbios

#endif
