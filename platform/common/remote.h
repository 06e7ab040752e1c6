// A port behind a network serial server: rfc2217://HOST:PORT (the server sets the far line) or socket://HOST:PORT (raw TCP).
//
// A port variable holding a URL opens no local device, and a URL that is
// not one of these two, or is malformed, is an absent port, never a path.
// The whole run of a remote port, from the connect to the close, is bounded
// by BOUND_MS, whatever the server does or fails to do.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_COMMON_REMOTE_H
#define PORTPRIME_COMMON_REMOTE_H

#include "backend.h"
#include "telnet.h"

namespace remote {

constexpr int BOUND_MS = 2000;

enum Scheme : unsigned char { LOCAL, RFC2217, RAW };

// Whether a port variable's value is a URL ("scheme://..."), which is
// taken as a remote port or not at all.
bool is_url(const char *value);

// A URL taken apart: the scheme, the host as written (an IPv6 address
// without its brackets), the TCP port. False, with why, for a malformed one.
struct Url {
    Scheme scheme;
    bool ipv6;
    char host[254];
    unsigned port;
};
bool parse_url(const char *text, Url *url, const char **why);

// The address a host stands for, and its text: itself where it is one, else
// the first address the hosts file gives it (*named). No name server is
// asked: a run never waits on one. False where there is none.
bool resolve(const Url &url, char *address, size_t size, backend::NetAddress *to, bool *named);

// One remote port, from its open to its close; all zero until then (it sits
// in every port's static entry, which so needs no initialiser at start-up).
struct Link {
    Scheme scheme = LOCAL;
    backend::Port sock = 0; // once open
    int64_t deadline = 0;
    bool failed = false;        // refused at its setting: nothing is sent
    bool server_closed = false; // the server ended the connection
    bool sent = false;          // the byte handed over
    char where[64] = {};        // the address connected to, as "host:port"
    telnet::Reader reader;
};

// The port's connection (NO_PORT, with why in story, for a URL malformed,
// a host not found, or a server not reached within the bound).
backend::Port open(Link &link, const char *url, backend::PortStory *story);

// rfc2217: the settings of the parameter byte asked for and every one of
// them acknowledged as asked; socket: the settings left to the server. False,
// with why in story, where the server refused the port or answered otherwise.
bool set_line(Link &link, unsigned char param, backend::PortStory *story);

// The byte handed to the server (IAC doubled over Telnet), by deadline.
bool write_byte(Link &link, unsigned char byte, int64_t deadline);

// Ends the connection once what was sent has left: the server given time to
// pass the byte to its line, then the sending side shut and the server's
// close waited for, all within the bound.
void close(Link &link, backend::PortStory *story);

} // namespace remote

#endif
