// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
/* The least a careful primer does: the line alone (exclusive mode, flock, an HDB lock of its own linked into place), 9600 8N1 raw, 0xFF, the queue asked, all let go. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "line_9600.h"

int main(void)
{
    const char *line = getenv("PORTPRIME_COM1");
    char name[256], lock[320], tmp[320], text[16];
    int fd, lfd, queued, len, i;

    if (line == NULL || strncmp(line, "/dev/", 5) != 0 ||
        (fd = open(line, O_RDWR | O_NOCTTY | O_NONBLOCK)) < 0)
        return 1;
    if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
        return 1;
    snprintf(name, sizeof name, "%s", line + 5);
    for (i = 0; name[i] != '\0'; i++)
        if (name[i] == '/')
            name[i] = '_';
    snprintf(lock, sizeof lock, "/run/lock/LCK..%s", name);
    snprintf(tmp, sizeof tmp, "/run/lock/LTMP.%d", (int)getpid());
    if ((lfd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644)) < 0)
        return 1;
    len = snprintf(text, sizeof text, "%10d\n", (int)getpid());
    if (write(lfd, text, (size_t)len) != len || close(lfd) != 0 || link(tmp, lock) != 0)
        return 1;
    unlink(tmp);
    line_9600(fd);
    write(fd, "\xff", 1);
    ioctl(fd, TIOCOUTQ, &queued);
    ioctl(fd, TIOCNXCL);
    unlink(lock);
    close(fd);
    return 0;
}
