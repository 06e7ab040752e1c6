// Opens a serial port only when priming it can harm nobody; closes it without hanging.
#include "linux_layer.h"
#include "port_checks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace linuxbios {

int port_open(const char *path)
{
    // An O_PATH descriptor opens nothing, and everything below is decided
    // on it: the path may change meanwhile, the file it named cannot.
    int pfd;
    do
        pfd = open(path, O_PATH | O_CLOEXEC);
    while (pfd < 0 && errno == EINTR);
    if (pfd < 0)
        return -1;
    struct stat st;
    char device[PATH_MAX]; // the path of the device itself, which locks and utmp name
    const char *named = fd_path(pfd, device, sizeof device) ? device : nullptr;
    bool ok = fstat(pfd, &st) == 0 && S_ISCHR(st.st_mode) && is_line_device(st.st_rdev) && !is_users_terminal(st) &&
              !is_console(st) && !uucp_locked(path, named, st) && !has_login(named);
    int fd = -1;
    if (ok) {
        char self[32];
        snprintf(self, sizeof self, "/proc/self/fd/%d", pfd);
        do
            fd = open(self, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
    }
    close(pfd);
    if (fd < 0)
        return -1;

    struct stat opened;
    struct termios t;
    int excl = 0;
    ok = fstat(fd, &opened) == 0 && opened.st_rdev == st.st_rdev && opened.st_ino == st.st_ino &&
         tcgetattr(fd, &t) == 0;
    if (ok && ioctl(fd, TIOCGEXCL, &excl) == 0 && excl)
        ok = false; // another program asked for the line alone; root would bypass it
    // Ours alone from here: the flag is the line's, not this descriptor's, so
    // the sooner it is set the smaller the moment in which another's could be
    // taken for ours and cleared at the end.
    bool exclusive = ok && ioctl(fd, TIOCEXCL) == 0;
    if (ok && flock(fd, LOCK_EX | LOCK_NB) != 0)
        ok = false;
    pid_t sid;
    if (ok && ioctl(fd, TIOCGSID, &sid) == 0)
        ok = false; // the kernel answers that only for the caller's own controlling terminal
    // Our own lock goes by the device's name, as the lockers that read several names spell it.
    char name[NAME_MAX + 1];
    if (!ok || named == nullptr || !flat_lock_name(device, "/dev", name, sizeof name) || !hold_line(fd, name)) {
        if (exclusive)
            ioctl(fd, TIOCNXCL);
        close(fd);
        return -1;
    }
    return fd;
}

void port_close(int fd)
{
    // close() would wait up to the driver's closing time (30 s on a serial
    // port) for queued bytes; throw them away only when there are some, so
    // that a reader still gets them.
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0)
        tcflush(fd, TCOFLUSH);
    release_line(fd);
    close(fd);
}

} // namespace linuxbios
