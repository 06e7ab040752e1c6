// INT 14h over termios: initialise a port from its parameter byte, send one byte.
#include "platform.h"
#include "linux_layer.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace linuxbios {

int64_t now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

unsigned line_ready(int fd)
{
    return STATUS_THR_EMPTY | STATUS_TSR_EMPTY | modem_status(fd);
}

unsigned init_port(int fd, unsigned char param)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0 || !line_termios(param, &t) || tcsetattr(fd, TCSANOW, &t) != 0)
        return STATUS_TIMEOUT;
    return line_ready(fd);
}

// Waits for fd to take output, until the deadline; signals neither cut
// the wait short nor stretch it.
bool wait_writable(int fd, int64_t deadline)
{
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0)
            return false;
        struct pollfd p = {fd, POLLOUT, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
        if (p.revents & POLLOUT)
            return true;
    }
}

// Waits for the driver's queue to empty, until the deadline.
bool wait_drained(int fd, int64_t deadline)
{
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return true;
        int64_t left = deadline - now_ms();
        if (left <= 0)
            return false;
        struct timespec nap = {0, static_cast<long>(left < 2 ? left : 2) * 1000000L};
        nanosleep(&nap, nullptr);
    }
}

unsigned send_byte(int fd, unsigned char byte)
{
    int64_t deadline = now_ms() + SEND_TIMEOUT_MS;
    for (;;) {
        ssize_t n = write(fd, &byte, 1);
        if (n == 1)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return STATUS_TIMEOUT; // hung up, or gone
        if (!wait_writable(fd, deadline))
            return STATUS_TIMEOUT;
    }
    if (!wait_drained(fd, deadline))
        return STATUS_TIMEOUT;
    return line_ready(fd);
}

// Each port is opened, checked and locked once a run, at its first call, and
// held until exit: the lock covers the line setting and the send alike.
struct OpenPort {
    bool tried;
    int fd;
};
OpenPort open_ports[PORT_COUNT];

void close_ports()
{
    for (auto &p : open_ports) {
        if (p.tried && p.fd >= 0)
            port_close(p.fd);
        p = OpenPort{false, -1};
    }
}

int port_fd(int port)
{
    static bool registered;
    if (port < 0 || port >= PORT_COUNT)
        return -1;
    OpenPort &p = open_ports[port];
    if (!p.tried) {
        const char *path = port_path(port);
        p.fd = path != nullptr ? port_open(path) : -1;
        p.tried = true;
        if (p.fd >= 0 && !registered)
            registered = atexit(close_ports) == 0; // exit must not wait on a stuck line
    }
    return p.fd;
}

} // namespace

void ports_forget()
{
    close_ports();
}

unsigned modem_status(int fd)
{
    int bits;
    if (ioctl(fd, TIOCMGET, &bits) != 0)
        return 0;
    return (bits & TIOCM_CTS ? bios::MODEM_CTS : 0u) | (bits & TIOCM_DSR ? bios::MODEM_DSR : 0u) |
           (bits & TIOCM_RNG ? bios::MODEM_RI : 0u) | (bits & TIOCM_CAR ? bios::MODEM_DCD : 0u);
}

} // namespace linuxbios

int bioscom(int cmd, int abyte, int port)
{
    if (cmd != 0 && cmd != 1)
        return static_cast<int>(linuxbios::STATUS_TIMEOUT);
    int fd = linuxbios::port_fd(port);
    if (fd < 0)
        return static_cast<int>(linuxbios::STATUS_TIMEOUT);

    unsigned char byte = static_cast<unsigned char>(abyte & 0xFF);
    unsigned status = cmd == 0 ? linuxbios::init_port(fd, byte) : linuxbios::send_byte(fd, byte);
    return static_cast<int>(status);
}
