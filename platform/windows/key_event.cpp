// Console key events to BIOS keystrokes: the reported scan code, the layout's character, the BIOS's rules for the modifiers.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "key_event.h"

namespace winbios {
namespace {

// The special key a virtual key code stands for, or NO_KEY.
int special_of(WORD vk)
{
    // clang-format off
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
    // clang-format on
}

// The digit of a numpad digit key, by its scan code (7 8 9, 4 5 6, 1 2 3, 0),
// which Alt turns into a character's code; -1 for any other key. The grey
// keys share some codes, but Windows marks those ENHANCED_KEY.
int numpad_digit(const KEY_EVENT_RECORD &k)
{
    if (k.dwControlKeyState & ENHANCED_KEY)
        return -1;
    // clang-format off
    switch (k.wVirtualScanCode) {
    case 0x47: return 7;
    case 0x48: return 8;
    case 0x49: return 9;
    case 0x4B: return 4;
    case 0x4C: return 5;
    case 0x4D: return 6;
    case 0x4F: return 1;
    case 0x50: return 2;
    case 0x51: return 3;
    case 0x52: return 0;
    default:
        return k.wVirtualKeyCode >= VK_NUMPAD0 && k.wVirtualKeyCode <= VK_NUMPAD9 ? k.wVirtualKeyCode - VK_NUMPAD0
                                                                                : -1;
    }
    // clang-format on
}

bool modifier_only(WORD vk)
{
    // clang-format off
    switch (vk) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
        return true;
    default:
        return false;
    }
    // clang-format on
}

// A character as code page 437 has it; false where it has none.
bool cp437(WCHAR ch, unsigned char *out)
{
    unsigned c = bios::unicode_to_cp437(ch);
    if (c == 0 && ch != 0)
        return false;
    *out = static_cast<unsigned char>(c);
    return true;
}

// The Alt key-up: the code typed on the numpad meanwhile, or a character Windows hands over with it.
bool alt_released(const KEY_EVENT_RECORD &k, KeyState *compose, bios::Key *key)
{
    unsigned char c = 0;
    KeyState was = *compose;
    *compose = KeyState{};
    if (was.composing) {
        *key = bios::Key{0, static_cast<unsigned char>(was.code)};
        return was.code != 0;
    }
    if (was.typed)
        return false; // what Windows made of the keys (hex entry): the BIOS saw only the keys
    WCHAR ch = k.uChar.UnicodeChar;
    if (ch == 0 || !cp437(ch, &c))
        return false;
    *key = bios::Key{0, c};
    return true;
}

bool decide(const KEY_EVENT_RECORD &k, unsigned repeats, KeyState *compose, bios::Key *key)
{
    DWORD state = k.dwControlKeyState;
    WORD vk = k.wVirtualKeyCode;
    WCHAR ch = k.uChar.UnicodeChar;
    auto scan = static_cast<unsigned char>(k.wVirtualScanCode);
    unsigned char c = 0;

    if (!k.bKeyDown)
        return vk == VK_MENU && alt_released(k, compose, key);

    // Windows takes Ctrl with either Alt for AltGr: with a character it types that character.
    bool altgr = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) &&
                 (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) && ch != 0;
    bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) && !altgr;
    bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) && !altgr;
    unsigned mods =
        (state & SHIFT_PRESSED ? bios::SHIFT : 0u) | (ctrl ? bios::CTRL : 0u) | (alt ? bios::ALT : 0u);

    if (vk == VK_MENU && !compose->alt_down) // Alt goes down: what it is held for starts afresh
        *compose = KeyState{false, 0, true, false};
    if (modifier_only(vk))
        return false;
    int digit = alt ? numpad_digit(k) : -1;
    if (digit >= 0) { // a digit of an Alt+numpad code, once a repeat: the BIOS adds it up in one byte
        for (unsigned i = 0; i < repeats; i++)
            compose->code = (compose->code * 10 + static_cast<unsigned>(digit)) & 0xFF;
        compose->composing = true;
        return false;
    }
    // Any other key ends the code unfinished; under Alt, it is a key typed with it.
    compose->composing = false;
    compose->code = 0;
    compose->typed = compose->alt_down;
    if (vk == VK_ESCAPE) {
        *key = bios::Key{0x01, static_cast<unsigned char>(alt ? 0x00 : 0x1B)};
        return true;
    }
    int special = special_of(vk);
    if (special != bios::NO_KEY && (ch == 0 || (state & ENHANCED_KEY))) {
        *key = bios::special_key(special, mods);
        return true;
    }
    if (vk == VK_TAB && (mods & bios::SHIFT) && !alt && !ctrl) {
        *key = bios::Key{0x0F, 0x00}; // Shift-Tab
        return true;
    }
    if (alt && scan != 0) {
        *key = bios::alt_scan_key(scan);
        return true;
    }
    if (ch != 0) {
        if (!cp437(ch, &c))
            return false;
        *key = bios::Key{scan, c};
        return true;
    }
    if (ctrl && scan == 0x03) { // Ctrl-2 is Ctrl-@: character 0
        *key = bios::Key{0x03, 0x00};
        return true;
    }
    return false;
}

} // namespace

unsigned key_event(const KEY_EVENT_RECORD &event, KeyState *state, bios::Key *key)
{
    unsigned repeats = event.bKeyDown && event.wRepeatCount > 1 ? event.wRepeatCount : 1;
    return decide(event, repeats, state, key) ? repeats : 0;
}

} // namespace winbios
