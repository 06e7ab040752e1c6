// One keystroke from the console's key events, raw, for the common front's INT 16h.
#include "backend.h"
#include "key_event.h"

#include <cstdlib>
#include <windows.h>

namespace winbios {
namespace {

// The console input, raw from the first read to the end of the run, as the
// BIOS keyboard has no cooked mode: processed input off, so Ctrl-C is a key,
// and virtual-terminal input off, so keys come as key events and not as
// escape sequences. The mode found is put back at exit and on every console
// event that ends the program (Ctrl-Break, the window closed, log-off).
HANDLE keyboard = INVALID_HANDLE_VALUE;
DWORD saved_mode;

// A key Windows reports with a repeat count: the rest of its keystrokes.
bios::Key repeated;
unsigned repeats_left;

void put_back()
{
    SetConsoleMode(keyboard, saved_mode);
}

BOOL WINAPI on_console_event(DWORD)
{
    put_back();
    return FALSE; // and on to the default: the program ends
}

bool keyboard_raw()
{
    if (keyboard != INVALID_HANDLE_VALUE)
        return true;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
        if (in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode))
            return false; // no console to read
    }
    saved_mode = mode;
    keyboard = in;
    SetConsoleCtrlHandler(on_console_event, TRUE); // before the change: no moment is unguarded
    DWORD raw = mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                           ENABLE_VIRTUAL_TERMINAL_INPUT);
    if (!SetConsoleMode(in, raw)) {
        SetConsoleCtrlHandler(on_console_event, FALSE);
        keyboard = INVALID_HANDLE_VALUE;
        return false;
    }
    std::atexit(put_back);
    return true;
}

// The next keystroke; false when the console can no longer be read.
bool next_key(bios::Key *key)
{
    if (repeats_left > 0) {
        repeats_left--;
        *key = repeated;
        return true;
    }
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(keyboard, &record, 1, &n) || n == 0)
            return false;
        if (record.EventType != KEY_EVENT)
            continue;
        unsigned count = key_event(record.Event.KeyEvent, key);
        if (count > 0) {
            repeated = *key;
            repeats_left = count - 1;
            return true;
        }
    }
}

} // namespace
} // namespace winbios

bool backend::read_keystroke(bios::Key *key)
{
    return winbios::keyboard_raw() && winbios::next_key(key);
}
