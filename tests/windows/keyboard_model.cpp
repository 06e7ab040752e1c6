// Test helper: the layer's keyboard.cpp over a console of its own that merges a held key's repeats as Windows' console host does.
//
// Windows' console host, unlike wine's, puts a new repeat of a held key into
// the last record of its queue, if that record is the same key's, by raising
// its repeat count. Here a key is held while the viewer takes time over each
// line it prints: every stroke must come out exactly once, whatever the
// speed of printing.
//   keyboard_model   prints each case that fails; exit status 0 if none does.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "fake_console.h"

#include <cstdio>
#include <deque>

namespace winbios {
bool interactive; // printf.cpp's, which the model does without
} // namespace winbios

namespace {

std::deque<INPUT_RECORD> queue;
unsigned now_ms;

INPUT_RECORD event(bool down, WORD vk, WORD scan, WCHAR ch)
{
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.wVirtualScanCode = scan;
    r.Event.KeyEvent.uChar.UnicodeChar = ch;
    return r;
}

// A key's stroke into the queue, merged into the last record if it is the same key down.
void type(const INPUT_RECORD &r)
{
    if (!queue.empty()) {
        KEY_EVENT_RECORD &last = queue.back().Event.KeyEvent;
        const KEY_EVENT_RECORD &k = r.Event.KeyEvent;
        if (k.bKeyDown && last.bKeyDown && last.wVirtualKeyCode == k.wVirtualKeyCode &&
            last.wVirtualScanCode == k.wVirtualScanCode && last.uChar.UnicodeChar == k.uChar.UnicodeChar) {
            last.wRepeatCount++;
            return;
        }
    }
    queue.push_back(r);
}

// The keyboard: 'a' held from 0 for held_ms, repeating every 33 ms, then let go, then Esc.
struct Keyboard {
    unsigned held_ms;
    unsigned strokes = 0; // of 'a', typed so far
    bool done = false;

    void until(unsigned ms)
    {
        for (; !done && strokes * 33 <= ms; strokes++) {
            if (strokes * 33 > held_ms) {
                type(event(false, 0x41, 0x1E, 'a'));
                type(event(true, VK_ESCAPE, 0x01, 0x1B));
                type(event(false, VK_ESCAPE, 0x01, 0x1B));
                done = true;
                return;
            }
            type(event(true, 0x41, 0x1E, 'a'));
        }
    }
} keyboard;

} // namespace

BOOL fake_GetConsoleMode(HANDLE, LPDWORD mode)
{
    *mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    return TRUE;
}

BOOL fake_SetConsoleMode(HANDLE, DWORD)
{
    return TRUE;
}

BOOL fake_SetConsoleCtrlHandler(PHANDLER_ROUTINE, BOOL)
{
    return TRUE;
}

BOOL fake_PeekConsoleInputW(HANDLE, PINPUT_RECORD out, DWORD want, LPDWORD n)
{
    keyboard.until(now_ms);
    DWORD i = 0;
    for (; i < want && i < queue.size(); i++)
        out[i] = queue[i];
    *n = i;
    return TRUE;
}

BOOL fake_ReadConsoleInputW(HANDLE, PINPUT_RECORD out, DWORD want, LPDWORD n)
{
    keyboard.until(now_ms);
    while (queue.empty() && !keyboard.done) // a read waits for the next event
        keyboard.until(now_ms += 1);
    DWORD i = 0;
    for (; i < want && !queue.empty(); i++) {
        out[i] = queue.front();
        queue.pop_front();
    }
    *n = i;
    return i > 0;
}

int main()
{
    // How long a key is held (31 strokes in 1 s), and how long each line takes to print.
    const unsigned held = 1000, strokes = held / 33 + 1;
    int failed = 0;
    for (unsigned print_ms : {0u, 1u, 10u, 50u, 200u, 1000u}) {
        queue.clear();
        now_ms = 0;
        keyboard = Keyboard{held};
        unsigned lines = 0;
        bios::Key key{};
        while (backend::read_keystroke(&key) && !(key.scan == 0x01 && key.ch == 0x1B)) {
            if (key.scan == 0x1E && key.ch == 'a')
                lines++;
            now_ms += print_ms;
        }
        if (lines != strokes) {
            std::printf("printing at %u ms a line: %u lines for %u strokes\n", print_ms, lines, strokes);
            failed++;
        }
    }
    return failed == 0 ? 0 : 1;
}
