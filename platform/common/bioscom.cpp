// INT 14h for the native layers: the port table, the line setting, the bounded send, the status word.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "platform.h"
#include "port_table.h"
#include "verbose.h"

#include <cstdlib>

namespace {

// The BIOS's send time-out: the byte is on the wire within it, or the send failed.
constexpr int64_t SEND_TIMEOUT_MS = 1000;
constexpr int DRAIN_POLL_MS = 2;

// Each port is opened, checked and locked once a run, at its first call, and
// held until exit: the lock covers the line setting and the send alike.
// What became of each is told at exit, when verbose lines are asked for.
struct OpenPort {
    bool tried;
    backend::Port port;
    backend::PortStory story;
    verbose::Outcome outcome;
    remote::Link link; // a port behind a network serial server: its own run (remote.h)
};
OpenPort open_ports[bios::PORT_COUNT] = {}; // constant: no initialiser at start-up

void close_ports()
{
    for (int i = 0; i < bios::PORT_COUNT; i++) {
        OpenPort &p = open_ports[i];
        if (p.tried && p.port != backend::NO_PORT) {
            if (p.link.scheme != remote::LOCAL)
                remote::close(p.link, &p.story);
            else
                backend::close_port(p.port);
            if (front::verbose() && p.story.refused[0] != '\0') // a remote port refused at its setting
                verbose::left_alone(i, p.story);
            else if (front::verbose())
                verbose::primed(i, p.story, p.outcome);
        }
        p = OpenPort{};
        p.port = backend::NO_PORT;
    }
}

backend::Port port_of(int port)
{
    static bool registered;
    if (port < 0 || port >= bios::PORT_COUNT)
        return backend::NO_PORT;
    OpenPort &p = open_ports[port];
    if (!p.tried) {
        p.port = bios::open_port(port, &p.story, &p.link);
        p.outcome.remote = p.link.scheme;
        p.tried = true;
        if (p.port != backend::NO_PORT && !registered)
            registered = std::atexit(close_ports) == 0; // exit must not wait on a stuck line
        if (p.port == backend::NO_PORT && front::verbose())
            verbose::left_alone(port, p.story);
    }
    return p.port;
}

// A remote port has no modem lines of its own to show.
unsigned line_ready(const OpenPort &p)
{
    return bios::THR_EMPTY | bios::TSR_EMPTY |
           (p.link.scheme != remote::LOCAL ? 0 : backend::modem_lines(p.port));
}

bool set_line(OpenPort &p, unsigned char param)
{
    return p.link.scheme != remote::LOCAL ? remote::set_line(p.link, param, &p.story)
                                          : backend::set_line(p.port, param);
}

// The byte handed over and then shifted out, all within the one budget; a
// remote port's leaves with its connection's close.
unsigned send_byte(OpenPort &p, unsigned char byte)
{
    int64_t deadline = backend::now_ms() + SEND_TIMEOUT_MS;
    if (p.link.scheme != remote::LOCAL)
        return remote::write_byte(p.link, byte, deadline) ? line_ready(p) : bios::TIMED_OUT;
    if (!backend::write_byte(p.port, byte, deadline))
        return bios::TIMED_OUT;
    while (backend::queued(p.port) > 0) {
        if (backend::now_ms() >= deadline)
            return bios::TIMED_OUT;
        backend::nap_ms(DRAIN_POLL_MS);
    }
    return line_ready(p);
}

} // namespace

namespace front {

void forget_ports()
{
    close_ports();
}

} // namespace front

int bioscom(int cmd, int abyte, int port)
{
    if (cmd != 0 && cmd != 1)
        return static_cast<int>(bios::TIMED_OUT);
    if (port_of(port) == backend::NO_PORT)
        return static_cast<int>(bios::TIMED_OUT);
    OpenPort &p = open_ports[port];
    auto byte = static_cast<unsigned char>(abyte & 0xFF);
    verbose::Outcome &outcome = p.outcome; // for the verbose line at exit
    unsigned status;
    if (cmd == 1) {
        status = send_byte(p, byte);
        outcome.sends++;
        outcome.sent += (status & bios::TIMED_OUT) == 0 ? 1 : 0;
        outcome.last_byte = byte;
    } else {
        bool set = set_line(p, byte);
        status = set ? line_ready(p) : bios::TIMED_OUT;
        outcome.set = true;
        outcome.set_ok = set;
        outcome.param = byte;
    }
    return static_cast<int>(status);
}
