// The few primitives each native OS gives the common front (bioscom and int86 in this folder).
//
// The front plays the PC BIOS: INT 14h's port table, with each port opened,
// checked and locked once a run and closed at exit without waiting on a stuck
// line; the parameter byte; the send's one-second budget and the wait for the
// byte to leave; the status word. And INT 16h's register handling. What is
// left to an OS (platform/linux, platform/windows) is below: nothing here
// waits for ever, and every failure is a plain answer.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_BACKEND_H
#define PORTPRIME_BACKEND_H

#include "bios.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace backend {

// An open port: a file descriptor or a HANDLE.
using Port = intptr_t;
constexpr Port NO_PORT = -1;

// What became of a port, for the line PORTPRIME_VERBOSE asks for (the front
// writes it): the name the port table gave ("" for an absent port), the
// device that name led to ("" where it is the same or not known), and why
// the port was left alone.
struct PortStory {
    char given[256];
    char device[256];
    char refused[256];
    char note[256]; // on a port primed: what of its claim could not be made, for the line's end
};

// The port table's two questions, which each OS answers; the rule that
// puts them together is the front's, the same on every OS (port_table.cpp).
// The device of the n-th built-in UART, port n's default (Linux:
// /dev/ttyS<n>; Windows: COM<n+1>).
void default_device(int port, char *out, size_t size);
// The environment variable's value as the OS keeps it: nullptr where it is
// unset, or where it holds what can name no device here, with why in
// *unusable (Windows: beyond ASCII, or longer than any COM port's name).
const char *variable_value(const char *name, const char **unusable);

// Opens the device the port table named, once its checks pass (a serial
// line, nobody else's, not the console); NO_PORT otherwise, with nothing
// written or changed on the device, and the reason in story.
Port open_device(const char *device, PortStory *story);

// Applies the line-parameter byte (bios::line_settings): raw, no flow control.
bool set_line(Port p, unsigned char param);

// Hands one byte to the driver, waiting for room until deadline (now_ms's
// clock); false when it could not, or the line is gone.
bool write_byte(Port p, unsigned char byte, int64_t deadline);

// Bytes the driver still holds for the line; 0 where it cannot tell.
long queued(Port p);

// The modem lines as a PC UART's modem status register has them (bios::MODEM_*).
unsigned modem_lines(Port p);

// Closes a port; what is still queued is thrown away rather than waited for.
void close_port(Port p);

// A monotonic clock in milliseconds, and a short sleep on it.
int64_t now_ms();
void nap_ms(int ms);

// One keystroke from the keyboard, raw; false when there is none to read.
bool read_keystroke(bios::Key *key);

// ---- TCP, for the ports behind a network serial server (remote.h) ----
// An address as the OS's connect takes it.
struct NetAddress {
    bool ipv6;
    unsigned char bytes[16];
};
// A numeric address (dotted IPv4, or IPv6 where ipv6) to its bytes.
bool net_address(const char *text, bool ipv6, NetAddress *out);
enum NetFailure { NET_REFUSED, NET_NO_ANSWER, NET_OTHER };
// A connected socket, by deadline; NO_PORT with the failure and the OS's text.
Port net_connect(const NetAddress &to, unsigned port, int64_t deadline, NetFailure *failure,
                 const char **text);
// All len bytes handed to the connection by deadline, or false.
bool net_send(Port s, const unsigned char *bytes, size_t len, int64_t deadline);
// What came from the server by deadline: its length; 0 once the connection
// has ended (closed by the server, or reset); -1 where nothing came in time.
long net_receive(Port s, unsigned char *buf, size_t size, int64_t deadline);
// Shuts the sending side: the server sees the end once what was sent has left.
void net_finish(Port s);
void net_close(Port s);
// The first size - 1 bytes of the hosts file, NUL-ended; "" where it cannot be read.
void read_hosts(char *out, size_t size);

// For the verbose lines. An OS looks further into a refusal (who holds the
// port) only when verbose() says they are wanted.
const char *program_name();
int format(char *out, size_t size, const char *format, va_list args);
// One line to stderr, by the screen's deadline: it never holds up the priming.
void write_diagnostic(const char *text, size_t len);

} // namespace backend

// ---- Given by the front (platform/common), for the OS's code and the tests ----
namespace front {

// Whether $PORTPRIME_VERBOSE is set to anything but "" or "0".
bool verbose();

// Writes story->refused, printf-style.
void refuse(backend::PortStory *story, const char *format, ...) __attribute__((format(printf, 2, 3)));

// For tests that change the port table within one process: closes the ports
// opened so far and forgets them.
void forget_ports();

} // namespace front

#endif
