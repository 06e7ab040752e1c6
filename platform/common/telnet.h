// What a network serial server says, read byte by byte: Telnet (RFC 854/855) and its Com Port Control option (RFC 2217).
//
// The reader is pure: it is fed the server's bytes and keeps what they mean
// (the options the server agreed to or refused, its answers to the Com Port
// settings, the first of its plain text) and the refusals owed to it. It
// answers a request for an option it does not take once, and a request
// repeated is not answered again, so that no server can make it loop. Its
// memory is fixed: a subnegotiation longer than any answer it waits for is
// skipped to its end, however long that takes to come.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_COMMON_TELNET_H
#define PORTPRIME_COMMON_TELNET_H

#include <cstddef>

namespace telnet {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, COM_PORT = 44;

// The Com Port settings a client sends (RFC 2217 section 3); the server
// answers each with its own number plus SERVER_REPLY.
enum Setting { SET_BAUDRATE, SET_DATASIZE, SET_PARITY, SET_STOPSIZE, SET_CONTROL, SETTINGS };
constexpr unsigned char SETTING_CODE[SETTINGS] = {1, 2, 3, 4, 5};
constexpr unsigned char SERVER_REPLY = 100;
constexpr unsigned char PARITY_NONE = 1, PARITY_ODD = 2, PARITY_EVEN = 3;
constexpr unsigned char STOPSIZE_1 = 1, STOPSIZE_2 = 2;
constexpr unsigned char CONTROL_NONE = 1; // no outbound flow control

// What became of an option the client asked the server for.
enum Answer : unsigned char { ASKED, AGREED, REFUSED };

struct Reader {
    Answer binary = ASKED;   // IAC WILL BINARY, answered by DO or DONT
    Answer com_port = ASKED; // IAC WILL COM-PORT-OPTION, likewise
    bool acked[SETTINGS] = {};
    unsigned long value[SETTINGS] = {}; // each setting as the server says it set it
    char said[64] = {};                 // the first of the server's data bytes
    size_t said_len = 0;
    unsigned char reply[48] = {}; // refusals owed to the server, for the caller to send
    size_t reply_len = 0;

    // How far into a command the reader is.
    unsigned char state = 0, verb = 0;
    unsigned char sub[8] = {}; // a subnegotiation's bytes after IAC SB, escapes undone
    size_t sub_len = 0;
    bool sub_long = false;
    unsigned char refused[2][32] = {}; // the options refused once, for DO and WILL
};

// Feeds the reader the server's bytes; returns how many it took, fewer than
// len only when its refusals fill reply (each feed takes at least one byte
// once reply is emptied).
size_t feed(Reader &r, const unsigned char *bytes, size_t len);

// The client's subnegotiation that asks for one setting, escaped, into out
// (at least 14 bytes); returns its length.
size_t put_setting(unsigned char *out, Setting setting, unsigned long value);

// The setting's width on the wire: the baud rate four bytes, the others one.
constexpr size_t setting_width(Setting s)
{
    return s == SET_BAUDRATE ? 4 : 1;
}

} // namespace telnet

#endif
