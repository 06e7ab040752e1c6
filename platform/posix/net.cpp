// The common front's TCP primitives over POSIX sockets, each bounded by its deadline through poll.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "unix_os.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {
namespace {

// Waits for the socket to be ready for events by deadline; false at the
// deadline (signals neither cut the wait short nor stretch it).
bool ready(int fd, short events, int64_t deadline)
{
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0)
            return false;
        struct pollfd pfd = {fd, events, 0};
        int n = poll(&pfd, 1, static_cast<int>(left));
        if (n > 0)
            return true; // an error or hang-up shows in the call that follows
        if (n < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

bool net_address(const char *text, bool ipv6, NetAddress *out)
{
    out->ipv6 = ipv6;
    return inet_pton(ipv6 ? AF_INET6 : AF_INET, text, out->bytes) == 1;
}

Port net_connect(const NetAddress &to, unsigned port, int64_t deadline, NetFailure *failure,
                 const char **text)
{
    struct sockaddr_in v4 = {};
    struct sockaddr_in6 v6 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    memcpy(&v4.sin_addr, to.bytes, sizeof v4.sin_addr);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = v4.sin_port;
    memcpy(&v6.sin6_addr, to.bytes, sizeof v6.sin6_addr);
    int fd = socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    *failure = NET_OTHER;
    if (fd < 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        *text = strerror(errno);
        if (fd >= 0)
            close(fd);
        return NO_PORT;
    }
    int one = 1; // the settings and the byte go as they are written, not held for more
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int r = to.ipv6 ? connect(fd, reinterpret_cast<struct sockaddr *>(&v6), sizeof v6)
                    : connect(fd, reinterpret_cast<struct sockaddr *>(&v4), sizeof v4);
    int error = r == 0 ? 0 : errno;
    if (error == EINPROGRESS || error == EINTR) {
        socklen_t len = sizeof error;
        if (!ready(fd, POLLOUT, deadline))
            error = ETIMEDOUT;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
            error = errno;
    }
    if (error == 0)
        return fd;
    close(fd);
    *failure = error == ECONNREFUSED ? NET_REFUSED : error == ETIMEDOUT ? NET_NO_ANSWER : NET_OTHER;
    *text = strerror(error);
    return NO_PORT;
}

bool net_send(Port s, const unsigned char *bytes, size_t len, int64_t deadline)
{
    auto fd = static_cast<int>(s);
    while (len > 0) {
        ssize_t n = send(fd, bytes, len, MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            len -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && (errno != EAGAIN || !ready(fd, POLLOUT, deadline)))
            return false;
    }
    return true;
}

long net_receive(Port s, unsigned char *buf, size_t size, int64_t deadline)
{
    auto fd = static_cast<int>(s);
    for (;;) {
        ssize_t n = recv(fd, buf, size, 0);
        if (n > 0)
            unixos::quick_ack(fd);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR && errno != EAGAIN)
            return 0; // reset: the connection's end too, only ruder
        if (errno == EAGAIN && !ready(fd, POLLIN, deadline))
            return -1;
    }
}

void net_finish(Port s)
{
    shutdown(static_cast<int>(s), SHUT_WR);
}

void net_close(Port s)
{
    close(static_cast<int>(s));
}

void read_hosts(char *out, size_t size)
{
    size_t n = 0;
    int fd = open("/etc/hosts", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) { // a fifo there holds nobody up
        for (ssize_t got = 1; got > 0 && n < size - 1;) {
            got = read(fd, out + n, size - 1 - n);
            n += got > 0 ? static_cast<size_t>(got) : 0;
        }
    }
    if (fd >= 0)
        close(fd);
    out[n] = '\0';
}

} // namespace backend
