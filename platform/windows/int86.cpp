// INT 16h function 00h over the console: waits for one key-down event and hands back its BIOS codes.
#include "platform.h"
#include "windows_layer.h"

#include <cstdlib>
#include <windows.h>

namespace winbios {
namespace {

// The console input, raw from the first read to the end of the run, as the
// BIOS keyboard has no cooked mode: processed input off, so Ctrl-C is a key.
HANDLE keyboard = INVALID_HANDLE_VALUE;
DWORD saved_mode;

void put_back()
{
    SetConsoleMode(keyboard, saved_mode);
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
    if (!SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)))
        return false;
    keyboard = in;
    std::atexit(put_back);
    return true;
}

// The special key a virtual key code stands for, or NO_KEY.
int special_of(WORD vk)
{
    switch (vk) {
    case VK_UP: return bios::UP;
    case VK_DOWN: return bios::DOWN;
    case VK_RIGHT: return bios::RIGHT;
    case VK_LEFT: return bios::LEFT;
    case VK_HOME: return bios::HOME;
    case VK_END: return bios::END;
    case VK_PRIOR: return bios::PGUP;
    case VK_NEXT: return bios::PGDN;
    case VK_INSERT: return bios::INS;
    case VK_DELETE: return bios::DEL;
    default:
        return vk >= VK_F1 && vk <= VK_F12 ? bios::F1 + (vk - VK_F1) : bios::NO_KEY;
    }
}

// A key-down event as the BIOS codes of a US keyboard; false for keys the
// BIOS does not hand over (Shift, Ctrl, Alt, the locks, the Windows keys).
bool bios_key(const KEY_EVENT_RECORD &k, bios::Key *key)
{
    switch (k.wVirtualKeyCode) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LWIN: case VK_RWIN: case VK_APPS:
        return false;
    default:
        break;
    }
    DWORD state = k.dwControlKeyState;
    unsigned mods = (state & SHIFT_PRESSED ? bios::SHIFT : 0u) |
                    (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED) ? bios::CTRL : 0u) |
                    (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED) ? bios::ALT : 0u);
    int special = special_of(k.wVirtualKeyCode);
    WCHAR ch = k.uChar.UnicodeChar;
    if (special != bios::NO_KEY && (ch == 0 || (state & ENHANCED_KEY))) {
        *key = bios::special_key(special, mods);
        return true;
    }
    if (k.wVirtualKeyCode == VK_TAB && (mods & bios::SHIFT)) {
        *key = bios::Key{0x0F, 0x00}; // Shift-Tab
        return true;
    }
    if (ch != 0 && ch < 0x80) {
        auto c = static_cast<unsigned char>(ch);
        *key = (mods & bios::ALT) && c >= 0x20 && c < 0x7F ? bios::alt_key(c) : bios::ascii_key(c);
        return true;
    }
    auto scan = static_cast<unsigned char>(k.wVirtualScanCode);
    *key = bios::Key{scan, static_cast<unsigned char>(ch != 0 ? bios::unicode_to_cp437(ch) : 0)};
    return true;
}

} // namespace
} // namespace winbios

int int86(int intno, union REGS *in, union REGS *out)
{
    if (out != in)
        *out = *in;
    out->x.cflag = 1;
    if (intno != 0x16 || in->h.ah != 0x00) // only "read keystroke" is served
        return out->x.ax;
    if (!winbios::keyboard_raw()) {
        out->x.ax = 0;
        return out->x.ax; // no keyboard: say so rather than wait for ever
    }
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!ReadConsoleInputW(winbios::keyboard, &record, 1, &n) || n == 0) {
            out->x.ax = 0;
            return out->x.ax;
        }
        bios::Key key{0, 0};
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            winbios::bios_key(record.Event.KeyEvent, &key)) {
            out->h.al = key.ch;
            out->h.ah = key.scan;
            out->x.cflag = 0;
            return out->x.ax;
        }
    }
}
