// INT 14h over the Win32 communications API: initialise a port from its parameter byte, send one byte.
#include "platform.h"
#include "windows_layer.h"

#include <cstdlib>
#include <windows.h>

namespace winbios {
namespace {

// Each port is opened once a run, at its first call, and held until exit.
struct OpenPort {
    bool tried;
    HANDLE handle;
};
OpenPort open_ports[bios::PORT_COUNT];

HANDLE open_port(const char *name)
{
    char device[16];
    if (!com_device(name, device, sizeof device))
        return INVALID_HANDLE_VALUE;
    HANDLE h = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return h; // absent, or held by another program (access denied)
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &dcb)) { // not a serial port, or a dangling one
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// Bytes the driver still holds for the line; 0 where it cannot tell.
DWORD queued(HANDLE h)
{
    DWORD errors = 0;
    COMSTAT stat = {};
    return ClearCommError(h, &errors, &stat) ? stat.cbOutQue : 0;
}

void close_ports()
{
    for (auto &p : open_ports) {
        if (p.tried && p.handle != INVALID_HANDLE_VALUE) {
            if (queued(p.handle) > 0) // a stuck line: closing would wait for it
                PurgeComm(p.handle, PURGE_TXABORT | PURGE_TXCLEAR);
            CloseHandle(p.handle);
        }
        p = OpenPort{false, INVALID_HANDLE_VALUE};
    }
}

HANDLE port_handle(int port)
{
    static const char *const defaults[bios::PORT_COUNT] = {"COM1", "COM2"};
    static bool registered;
    if (port < 0 || port >= bios::PORT_COUNT)
        return INVALID_HANDLE_VALUE;
    OpenPort &p = open_ports[port];
    if (!p.tried) {
        char name[16];
        p.handle = port_name(port, defaults, name, sizeof name) ? open_port(name) : INVALID_HANDLE_VALUE;
        p.tried = true;
        if (p.handle != INVALID_HANDLE_VALUE && !registered)
            registered = std::atexit(close_ports) == 0;
    }
    return p.handle;
}

// AL: the modem lines, in the bits a PC UART's modem status register has them.
unsigned modem_status(HANDLE h)
{
    DWORD lines = 0;
    if (!GetCommModemStatus(h, &lines))
        return 0;
    return (lines & MS_CTS_ON ? bios::MODEM_CTS : 0u) | (lines & MS_DSR_ON ? bios::MODEM_DSR : 0u) |
           (lines & MS_RING_ON ? bios::MODEM_RI : 0u) | (lines & MS_RLSD_ON ? bios::MODEM_DCD : 0u);
}

unsigned line_ready(HANDLE h)
{
    return bios::THR_EMPTY | bios::TSR_EMPTY | modem_status(h);
}

unsigned init_port(HANDLE h, unsigned char param)
{
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb))
        return bios::TIMED_OUT;
    line_dcb(param, &dcb);
    if (!SetCommState(h, &dcb))
        return bios::TIMED_OUT;
    return line_ready(h);
}

unsigned send_byte(HANDLE h, unsigned char byte)
{
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = MAXDWORD; // reads, which nothing here makes, return at once
    timeouts.WriteTotalTimeoutConstant = SEND_TIMEOUT_MS;
    DWORD started = GetTickCount();
    DWORD written = 0;
    if (!SetCommTimeouts(h, &timeouts) || !WriteFile(h, &byte, 1, &written, nullptr) || written != 1)
        return bios::TIMED_OUT;
    while (queued(h) > 0) { // on the wire before the program ends, within the same second
        if (GetTickCount() - started >= SEND_TIMEOUT_MS)
            return bios::TIMED_OUT;
        Sleep(2);
    }
    return line_ready(h);
}

} // namespace
} // namespace winbios

int bioscom(int cmd, int abyte, int port)
{
    if (cmd != 0 && cmd != 1)
        return static_cast<int>(bios::TIMED_OUT);
    HANDLE h = winbios::port_handle(port);
    if (h == INVALID_HANDLE_VALUE)
        return static_cast<int>(bios::TIMED_OUT);
    unsigned char byte = static_cast<unsigned char>(abyte & 0xFF);
    unsigned status = cmd == 0 ? winbios::init_port(h, byte) : winbios::send_byte(h, byte);
    return static_cast<int>(status);
}
