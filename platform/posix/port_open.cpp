// Opens a serial port only when priming it can harm nobody; closes it without hanging.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "port_checks.h"
#include "posix_layer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace posixbios {

namespace {

// A name kept for the verbose line, cut short where it does not fit.
template <size_t N> void keep(char (&out)[N], const char *name)
{
    size_t len = strnlen(name, N - 1);
    memcpy(out, name, len);
    out[len] = '\0';
}

// "held by pid 1234 (minicom)", or nothing where no holder is found. The
// process's name is looked up only when the verbose lines are wanted.
void name_holder(const char *lead, int64_t pid, char *text, size_t size)
{
    char name[64] = "";
    if (pid > 0 && front::verbose())
        unixos::process_name(pid, name, sizeof name);
    if (pid <= 0)
        text[0] = '\0';
    else if (name[0] != '\0')
        snprintf(text, size, "%s pid %lld (%s)", lead, static_cast<long long>(pid), name);
    else
        snprintf(text, size, "%s pid %lld", lead, static_cast<long long>(pid));
}

// Whether the line may be opened at all, on what the path descriptor
// names; the reason in story when not.
bool may_open(const char *path, const char *device, const struct stat &st, backend::PortStory *story,
              LockNames *names)
{
    char what[128], who[128];
    unixos::Holder holder{};
    if (!S_ISCHR(st.st_mode) || !unixos::is_line_device(st.st_rdev)) {
        unixos::describe_device(st, what, sizeof what);
        front::refuse(story, "not a serial line: %s", what);
    } else if (unixos::is_users_terminal(st)) {
        front::refuse(story, "the user's own terminal");
    } else if (unixos::is_console(st)) {
        front::refuse(story, "the system console");
    } else if (uucp_locked(path, device, st, &holder, names)) {
        name_holder(", held by", holder.pid, who, sizeof who);
        front::refuse(story, "locked by %s%s", holder.what,
                      holder.pid > 0 ? who : " (a lock that cannot be read)");
    } else if (unixos::has_login(device, &holder)) {
        name_holder(",", holder.pid, who, sizeof who);
        front::refuse(story, "in use by %s%s", holder.what, who);
    } else {
        return true;
    }
    return false;
}

// Another program has the line: who, when the lines are wanted.
void in_use(backend::PortStory *story, const char *how, int64_t pid)
{
    char who[128];
    name_holder(" by", pid, who, sizeof who);
    front::refuse(story, "%s%s", how, pid > 0 ? who : " by another program");
}

// Exclusive mode is the line's, and names nobody: the program that set it may
// be gone while others still have the line open. So no holder is named, and
// a process that has the line open is told as that alone.
void exclusive_use(backend::PortStory *story, const struct stat &line)
{
    char who[128];
    name_holder("; open in", front::verbose() ? unixos::opened_by(line) : 0, who, sizeof who);
    front::refuse(story, "in exclusive use (TIOCEXCL) by another program%s", who);
}

} // namespace

int port_open(const char *path, backend::PortStory *story, LineFound *found)
{
    keep(story->given, path);
    // A path descriptor opens nothing, and everything below is decided on
    // it: the path may change meanwhile, the file it named cannot.
    int pfd;
    do
        pfd = unixos::open_path(path, false);
    while (pfd < 0 && errno == EINTR);
    if (pfd < 0) {
        front::refuse(story, "cannot open: %s", strerror(errno));
        return -1;
    }
    struct stat st;
    char device[PATH_MAX]; // the path of the device itself, which locks and login records name
    const char *named = unixos::fd_path(pfd, device, sizeof device) ? device : nullptr;
    if (named != nullptr && strcmp(named, path) != 0)
        keep(story->device, named);
    bool ok = fstat(pfd, &st) == 0;
    if (!ok)
        front::refuse(story, "cannot open: %s", strerror(errno));
    static LockNames names; // 4 KiB: off the stack; the names the checks looked under, and our locks go by
    names.count = 0;
    ok = ok && may_open(path, named, st, story, &names);
    int fd = -1;
    if (ok) {
        do
            fd = unixos::reopen(pfd, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == EBUSY)
            exclusive_use(story, st);
        else if (fd < 0)
            front::refuse(story, "cannot open: %s", strerror(errno));
    }
    close(pfd);
    if (fd < 0)
        return -1;

    struct stat opened;
    ok = fstat(fd, &opened) == 0 && opened.st_rdev == st.st_rdev && opened.st_ino == st.st_ino;
    if (!ok)
        front::refuse(story, "changed while it was checked");
    found->modem_lines = unixos::has_modem_lines(st.st_rdev);
    if (ok && tcgetattr(fd, &found->settings) != 0) {
        front::refuse(story, "not a terminal: %s", strerror(errno));
        ok = false;
    }
    // From the first claim on the line to its release, a signal that would
    // end the run waits, or lets go of the line first (own_lock.cpp).
    begin_hold();
    bool claimed = ok && claim_line(fd);
    if (ok && !claimed) {
        front::refuse(story, "too many lines held");
        ok = false;
    }
    // The flock first: another primer has it from before it touches the
    // line's exclusive mode to after it has let go of it, so that a run
    // refused here never clears a flag that is another's.
    if (ok && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        in_use(story, "flock held", front::verbose() ? unixos::flocked_by(opened) : 0);
        ok = false;
    }
    if (ok && unixos::exclusive_elsewhere(fd)) {
        // another program asked for the line alone; root would bypass it
        exclusive_use(story, opened);
        ok = false;
    }
    if (ok)
        set_exclusive(fd); // ours alone from here, and cleared only because this run set it
    if (ok && tcgetsid(fd) != -1) {
        // the system answers that only for the caller's own controlling terminal
        front::refuse(story, "the user's own terminal");
        ok = false;
    }
    // Our own locks, under every name the lockers that honour them look under.
    if (ok && names.count == 0) {
        front::refuse(story, "no name to lock it by");
        ok = false;
    }
    LockOutcome taken;
    if (ok && !lock_line(fd, names, &taken)) {
        front::refuse(story, "locked by %s, taken since it was checked", taken.refused);
        ok = false;
    }
    if (ok && taken.skipped > 0)
        snprintf(story->note, sizeof story->note, "%d of its %zu lock names could not be taken",
                 taken.skipped, names.count);
    if (!ok) {
        if (claimed)
            release_line(fd);
        close(fd);
        end_hold();
        return -1;
    }
    return fd;
}

void port_close(int fd, bool drained)
{
    // close() would wait up to the driver's closing time (30 s on a serial
    // port) for queued bytes; throw them away only when there are some, so
    // that a reader still gets them.
    int queued = 0;
    if (!drained && ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        tcflush(fd, TCOFLUSH);
    release_line(fd);
    close(fd);
}

} // namespace posixbios
