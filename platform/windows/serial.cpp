// The serial primitives of the common front over the Win32 communications API.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "windows_layer.h"

#include <windows.h>

namespace winbios {

// The system's text for an error, on one line.
const char *error_text(DWORD error)
{
    // The buffer is shared by all calls, so the returned text holds only until the next one;
    // callers format it at once and never free it.
    static char text[160];
    // No arguments are passed, so inserts such as %1 must be left as they are. The count excludes
    // the terminator and is 0 on failure.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' '))
        n--;
    text[n] = '\0';
    return n > 0 ? text : "no text for the error";
}

} // namespace winbios

namespace backend {
namespace {

using winbios::error_text;

HANDLE handle_of(Port p)
{
    return reinterpret_cast<HANDLE>(p); // NOLINT(performance-no-int-to-ptr): a HANDLE kept as an integer
}

} // namespace

// Milliseconds since system start, unaffected by clock changes; deadlines given to write_byte must
// be on this scale.
int64_t now_ms()
{
    return static_cast<int64_t>(GetTickCount64());
}

// ms must not be negative: -1 would convert to INFINITE.
void nap_ms(int ms)
{
    Sleep(static_cast<DWORD>(ms));
}

// The variable's value is read as UTF-16 with no code page between
// (port_name.cpp): only ASCII is taken, so that a look-alike digit
// ("COM\uFF12") cannot become another port's name.
Port open_device(const char *name, PortStory *story)
{
    char device[16];
    lstrcpynA(story->given, name, sizeof story->given);
    if (!winbios::com_device(name, device, sizeof device)) {
        front::refuse(story, "not a COM port name");
        return NO_PORT;
    }
    if (lstrcmpA(name, device) != 0)
        lstrcpynA(story->device, device, sizeof story->device);
    HANDLE h = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        front::refuse(story,
                      error == ERROR_ACCESS_DENIED ? "in use by another program (%s)" : "cannot open: %s",
                      error_text(error));
        return NO_PORT;
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &dcb)) { // not a serial port, or a dangling one
        front::refuse(story, "not a serial port: %s", error_text(GetLastError()));
        CloseHandle(h);
        return NO_PORT;
    }
    return reinterpret_cast<Port>(h);
}

// Starts from the port's current settings, so whatever line_dcb leaves alone is kept.
bool set_line(Port p, unsigned char param)
{
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_of(p), &dcb))
        return false;
    winbios::line_dcb(param, &dcb);
    return SetCommState(handle_of(p), &dcb) != 0;
}

// The deadline is absolute: 1000 at time 400 leaves 600 ms for the write. With nothing left it
// must return early, since a total timeout of 0 means no timeout and the write could block
// forever.
bool write_byte(Port p, unsigned char byte, int64_t deadline)
{
    int64_t left = deadline - now_ms();
    if (left <= 0)
        return false;
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = MAXDWORD; // reads, which nothing here makes, return at once
    timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(left);
    DWORD written = 0;
    // A write that times out can still return success, so the count decides.
    return SetCommTimeouts(handle_of(p), &timeouts) && WriteFile(handle_of(p), &byte, 1, &written, nullptr) &&
           written == 1;
}

// A failed query counts as an empty queue, so close_port then skips its purge.
long queued(Port p)
{
    DWORD errors = 0;
    COMSTAT stat = {};
    return ClearCommError(handle_of(p), &errors, &stat) ? static_cast<long>(stat.cbOutQue) : 0;
}

unsigned modem_lines(Port p)
{
    DWORD lines = 0;
    if (!GetCommModemStatus(handle_of(p), &lines))
        return 0;
    return (lines & MS_CTS_ON ? bios::MODEM_CTS : 0u) | (lines & MS_DSR_ON ? bios::MODEM_DSR : 0u) |
           (lines & MS_RING_ON ? bios::MODEM_RI : 0u) | (lines & MS_RLSD_ON ? bios::MODEM_DCD : 0u);
}

void close_port(Port p)
{
    if (queued(p) > 0) // a stuck line: closing would wait for it
        PurgeComm(handle_of(p), PURGE_TXABORT | PURGE_TXCLEAR);
    CloseHandle(handle_of(p));
}

} // namespace backend
