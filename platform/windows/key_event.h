// A console key event as the keystrokes the PC BIOS would hand over for it.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_KEY_EVENT_H
#define PORTPRIME_KEY_EVENT_H

#include "bios.h"

#include <windows.h>

namespace winbios {

// What a run of events builds up that no single event carries: the code
// typed with Alt held on the numpad's digits, and whether a key was given
// while Alt was held.
struct KeyState {
    bool composing = false;
    unsigned code = 0;
    bool alt_down = false;
    bool typed = false;
};

// The keystroke an event stands for, in *key, and how many times (its repeat
// count); 0 for an event that is no keystroke of the BIOS's. Rules, after the
// PC BIOS with the keyboard layout Windows has:
//   - a key with a character: the scan code Windows reports and the character
//     in code page 437, whatever the layout (AZERTY's A is 10 61) and Ctrl
//     (Ctrl+[ 1A 1B, Ctrl+Enter 1C 0A, Ctrl+Backspace 0E 7F); AltGr
//     characters likewise (German AltGr+Q is 10 40), and so are those of
//     Ctrl with either Alt, which Windows takes for AltGr (Ctrl+Alt+Q);
//   - Alt with a key: its scan code and character 0 (the digit row 78..83);
//   - the keys with no character (cursor block, grey and numpad keys without
//     Num Lock, F1-F12): the BIOS's codes by Shift, Ctrl and Alt; Esc is 01 1B
//     whether or not the event carries its character;
//   - Alt with numpad digits: the BIOS's sum of them, modulo 256, as 00 and
//     that code at the Alt key-up (Alt+0233 is 00 E9 whatever character
//     Windows composes); a digit's event with a repeat count adds the digit
//     once for each (Alt+6 held for 2, then 5: 665, 00 99); a code of 0, or
//     another key between, gives none; a character Windows hands over at an
//     Alt key-up with no key at all while Alt was held (a pasted one with
//     no key of its own) comes as 00 and the character; after keys, as in
//     Windows' hex entry (Alt, numpad +, E, A), those keys come as the BIOS
//     gives them with Alt and the release gives nothing;
//   - none: modifiers and locks alone, a character code page 437 lacks
//     (a surrogate pair's halves among them), keys the BIOS has no code for
//     (media, browser and Windows keys, numpad 5 without Num Lock).
unsigned key_event(const KEY_EVENT_RECORD &event, KeyState *state, bios::Key *key);

} // namespace winbios

#endif
