// INT 14h for the native layers: the port table, the line setting, the bounded send, the status word.
#include "backend.h"
#include "platform.h"

#include <cstdlib>

namespace {

// The BIOS's send time-out: the byte is on the wire within it, or the send failed.
constexpr int64_t SEND_TIMEOUT_MS = 1000;
constexpr int DRAIN_POLL_MS = 2;

// Each port is opened, checked and locked once a run, at its first call, and
// held until exit: the lock covers the line setting and the send alike.
struct OpenPort {
    bool tried;
    backend::Port port;
};
OpenPort open_ports[bios::PORT_COUNT];

void close_ports()
{
    for (auto &p : open_ports) {
        if (p.tried && p.port != backend::NO_PORT)
            backend::close_port(p.port);
        p = OpenPort{false, backend::NO_PORT};
    }
}

backend::Port port_of(int port)
{
    static bool registered;
    if (port < 0 || port >= bios::PORT_COUNT)
        return backend::NO_PORT;
    OpenPort &p = open_ports[port];
    if (!p.tried) {
        p.port = backend::open_port(port);
        p.tried = true;
        if (p.port != backend::NO_PORT && !registered)
            registered = std::atexit(close_ports) == 0; // exit must not wait on a stuck line
    }
    return p.port;
}

unsigned line_ready(backend::Port p)
{
    return bios::THR_EMPTY | bios::TSR_EMPTY | backend::modem_lines(p);
}

// The byte handed over and then shifted out, all within the one budget.
unsigned send(backend::Port p, unsigned char byte)
{
    int64_t deadline = backend::now_ms() + SEND_TIMEOUT_MS;
    if (!backend::write_byte(p, byte, deadline))
        return bios::TIMED_OUT;
    while (backend::queued(p) > 0) {
        if (backend::now_ms() >= deadline)
            return bios::TIMED_OUT;
        backend::nap_ms(DRAIN_POLL_MS);
    }
    return line_ready(p);
}

} // namespace

namespace backend {

void forget_ports()
{
    close_ports();
}

} // namespace backend

int bioscom(int cmd, int abyte, int port)
{
    if (cmd != 0 && cmd != 1)
        return static_cast<int>(bios::TIMED_OUT);
    backend::Port p = port_of(port);
    if (p == backend::NO_PORT)
        return static_cast<int>(bios::TIMED_OUT);
    auto byte = static_cast<unsigned char>(abyte & 0xFF);
    unsigned status = cmd == 1 ? send(p, byte) : backend::set_line(p, byte) ? line_ready(p) : bios::TIMED_OUT;
    return static_cast<int>(status);
}
