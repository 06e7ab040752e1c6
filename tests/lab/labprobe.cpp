// The lab's helper inside the Linux guest: fills a line, holds it exclusively, times a
// command, and asks the BIOS layer for a port's status.
//
//   labprobe fill DEV -- CMD...   fills DEV's output until it is stuck, then runs CMD
//   labprobe excl DEV -- CMD...   runs CMD while DEV is in exclusive mode (TIOCEXCL)
//   labprobe flock DEV -- CMD...  runs CMD while this process holds DEV's flock
//   labprobe run -- CMD...        runs CMD
//   labprobe status PORT          bioscom(0, 0xE3, PORT): "LAB ax XXXX", and the modem lines
//
// Each run prints "LAB status N" and "LAB elapsed_ms N" on stdout.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

long now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

int run(char **argv)
{
    long started = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    printf("LAB status %d\nLAB elapsed_ms %ld\n",
           WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), now_ms() - started);
    fflush(stdout);
    return 0;
}

int open_line(const char *dev)
{
    int fd = open(dev, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        perror(dev);
        exit(2);
    }
    return fd;
}

// Writes until the line takes nothing for a while: the far end is not reading.
void fill(int fd)
{
    struct termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    tcsetattr(fd, TCSANOW, &t);
    static char block[4096];
    memset(block, 'Z', sizeof block);
    for (;;) {
        while (write(fd, block, sizeof block) > 0) {
        }
        struct pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, 500) == 0)
            break; // nothing taken for half a second: stuck
    }
    int queued = 0;
    ioctl(fd, TIOCOUTQ, &queued);
    printf("LAB queued %d\n", queued);
    fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "status") == 0) {
        int port = atoi(argv[2]);
        int ax = bioscom(0, static_cast<signed char>(0xE3), port);
        printf("LAB ax %04X\n", static_cast<unsigned>(ax) & 0xFFFF);
        return 0;
    }
    int dash = 1;
    while (dash < argc && strcmp(argv[dash], "--") != 0)
        dash++;
    if (dash + 1 >= argc)
        return 2;
    char **cmd = argv + dash + 1;
    if (strcmp(argv[1], "run") == 0)
        return run(cmd);
    if (argc < 4)
        return 2;
    int fd = open_line(argv[2]);
    if (strcmp(argv[1], "fill") == 0) {
        fill(fd);
        run(cmd);
        tcflush(fd, TCOFLUSH); // so that close does not wait for the stuck bytes
    } else if (strcmp(argv[1], "flock") == 0) {
        flock(fd, LOCK_EX);
        run(cmd);
    } else if (strcmp(argv[1], "excl") == 0) {
        ioctl(fd, TIOCEXCL);
        run(cmd);
        ioctl(fd, TIOCNXCL);
    } else {
        return 2;
    }
    close(fd);
    return 0;
}
