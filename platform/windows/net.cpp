// The common front's TCP primitives over Winsock, each bounded by its deadline through select.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "windows_layer.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace backend {
namespace {

// Winsock, started at the first remote port; the process's exit ends it.
bool started()
{
    static int state; // 0 not tried, 1 started, 2 failed
    if (state == 0) {
        WSADATA data;
        state = WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 1 : 2;
    }
    return state == 1;
}

SOCKET socket_of(Port s)
{
    return static_cast<SOCKET>(s);
}

// Waits until the socket can be read or written (or has failed) by
// deadline; false at the deadline.
bool ready(SOCKET s, bool writing, int64_t deadline)
{
    int64_t until = deadline - now_ms();
    if (until <= 0)
        return false;
    // A remote port's waits are within its 2 s: in a long, which divides without the 64-bit helpers.
    long left = until < 60000 ? static_cast<long>(until) : 60000;
    fd_set wanted, failed;
    FD_ZERO(&wanted);
    FD_ZERO(&failed);
    FD_SET(s, &wanted);
    FD_SET(s, &failed);
    timeval wait = {left / 1000, left % 1000 * 1000};
    return select(0, writing ? nullptr : &wanted, writing ? &wanted : nullptr, &failed, &wait) > 0;
}

} // namespace

bool net_address(const char *text, bool ipv6, NetAddress *out)
{
    out->ipv6 = ipv6;
    return started() && inet_pton(ipv6 ? AF_INET6 : AF_INET, text, out->bytes) == 1;
}

Port net_connect(const NetAddress &to, unsigned port, int64_t deadline, NetFailure *failure,
                 const char **text)
{
    sockaddr_in v4 = {};
    sockaddr_in6 v6 = {};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<u_short>(port));
    memcpy(&v4.sin_addr, to.bytes, sizeof v4.sin_addr);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = v4.sin_port;
    memcpy(&v6.sin6_addr, to.bytes, sizeof v6.sin6_addr);
    *failure = NET_OTHER;
    SOCKET s = started() ? socket(to.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
    u_long nonblocking = 1;
    constexpr auto set_nonblocking =
        static_cast<long>(FIONBIO); // the macro's unsigned value, as the call takes it
    if (s == INVALID_SOCKET || ioctlsocket(s, set_nonblocking, &nonblocking) != 0) {
        *text = winbios::error_text(static_cast<DWORD>(WSAGetLastError()));
        if (s != INVALID_SOCKET)
            closesocket(s);
        return NO_PORT;
    }
    BOOL one = TRUE; // the settings and the byte go as they are written, not held for more
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one), sizeof one);
    int r = to.ipv6 ? connect(s, reinterpret_cast<sockaddr *>(&v6), sizeof v6)
                    : connect(s, reinterpret_cast<sockaddr *>(&v4), sizeof v4);
    int error = r == 0 ? 0 : WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
        int len = sizeof error;
        if (!ready(s, true, deadline))
            error = WSAETIMEDOUT;
        else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &len) != 0)
            error = WSAGetLastError();
    }
    if (error == 0)
        return static_cast<Port>(s);
    closesocket(s);
    *failure = error == WSAECONNREFUSED ? NET_REFUSED : error == WSAETIMEDOUT ? NET_NO_ANSWER : NET_OTHER;
    *text = winbios::error_text(static_cast<DWORD>(error));
    return NO_PORT;
}

bool net_send(Port p, const unsigned char *bytes, size_t len, int64_t deadline)
{
    SOCKET s = socket_of(p);
    while (len > 0) {
        int n = send(s, reinterpret_cast<const char *>(bytes), static_cast<int>(len), 0);
        if (n > 0) {
            bytes += n;
            len -= static_cast<size_t>(n);
        } else if (WSAGetLastError() != WSAEWOULDBLOCK || !ready(s, true, deadline))
            return false;
    }
    return true;
}

long net_receive(Port p, unsigned char *buf, size_t size, int64_t deadline)
{
    SOCKET s = socket_of(p);
    for (;;) {
        int n = recv(s, reinterpret_cast<char *>(buf), static_cast<int>(size), 0);
        if (n >= 0)
            return n;
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return 0; // reset or aborted: the connection's end too, only ruder
        if (!ready(s, false, deadline))
            return -1;
    }
}

void net_finish(Port p)
{
    shutdown(socket_of(p), SD_SEND);
}

void net_close(Port p)
{
    closesocket(socket_of(p));
}

void read_hosts(char *out, size_t size)
{
    char path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    DWORD got = 0;
    if (n > 0 && n < MAX_PATH) {
        lstrcpyA(path + n, "\\drivers\\etc\\hosts");
        HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            DWORD chunk = 1;
            while (GetFileType(h) == FILE_TYPE_DISK && chunk > 0 && got < size - 1 &&
                   ReadFile(h, out + got, static_cast<DWORD>(size - 1 - got), &chunk, nullptr))
                got += chunk;
            CloseHandle(h);
        }
    }
    out[got] = '\0';
}

} // namespace backend
