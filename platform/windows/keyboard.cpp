// One keystroke from the console's key events, raw, for the common front's INT 16h.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "key_event.h"
#include "windows_layer.h"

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
KeyState compose;

// Records are looked at in batches, and taken out of the console's queue
// only once their keystrokes are handed over, so that keys typed ahead of
// the one that ends the program stay for whatever reads the console next.
// (From the heap: as zeroed globals they would take up room in the program file.)
constexpr DWORD BATCH = 256;
INPUT_RECORD *batch; // BATCH records, then BATCH more to look at the queue's front with
DWORD batch_size;    // records in batch, oldest first
DWORD taken;         // of them, those already out of the console's queue
DWORD next;          // the first not yet decoded
DWORD handed;        // those whose keystrokes have all been handed over

// A held key's repeats: the console merges a new one into the last record in
// its queue, if it is of the same key, by raising the record's repeat count.
// Such a record, grown after its strokes were handed over, stays at the
// queue's front; given is how many of its repeats were, so that each stroke
// is given once.
INPUT_RECORD grown;
WORD given;

WORD repeat_count(const INPUT_RECORD &r)
{
    return r.EventType == KEY_EVENT && r.Event.KeyEvent.wRepeatCount > 1 ? r.Event.KeyEvent.wRepeatCount : 1;
}

// Records compared by what they say, padding and the repeat count aside.
bool same_key(const INPUT_RECORD &a, const INPUT_RECORD &b)
{
    if (a.EventType != b.EventType)
        return false;
    if (a.EventType != KEY_EVENT)
        return true;
    const KEY_EVENT_RECORD &x = a.Event.KeyEvent, &y = b.Event.KeyEvent;
    return x.bKeyDown == y.bKeyDown && x.wVirtualKeyCode == y.wVirtualKeyCode &&
           x.wVirtualScanCode == y.wVirtualScanCode && x.uChar.UnicodeChar == y.uChar.UnicodeChar &&
           x.dwControlKeyState == y.dwControlKeyState;
}

// Takes the batch's records up to end out of the console's queue, if they
// are still the first in it (another process may have flushed it): a read
// of records no longer there would wait for new ones. The last of them may
// have grown meanwhile: it stays, with its repeats so far noted as given.
void take_until(DWORD end)
{
    INPUT_RECORD *front = batch + BATCH;
    DWORD want = end - taken, n = 0;
    if (end <= taken || !PeekConsoleInputW(keyboard, front, want, &n) || n < want)
        return;
    for (DWORD i = 0; i < want; i++)
        if (!same_key(front[i], batch[taken + i]) ||
            repeat_count(front[i]) < repeat_count(batch[taken + i]) ||
            (i + 1 < want && repeat_count(front[i]) != repeat_count(batch[taken + i])))
            return;
    const INPUT_RECORD &last = batch[end - 1];
    if (repeat_count(front[want - 1]) > repeat_count(last)) {
        grown = last;
        given = repeat_count(last);
        want--;
    }
    if (want == 0 || ReadConsoleInputW(keyboard, front, want, &n))
        taken = end;
}

// The strokes of a record still to give: all of them, but for the grown record's already given.
INPUT_RECORD still_to_give(const INPUT_RECORD &record, DWORD at)
{
    INPUT_RECORD rest = record;
    if (at == 0 && given > 0 && same_key(record, grown) && repeat_count(record) > given)
        rest.Event.KeyEvent.wRepeatCount = static_cast<WORD>(repeat_count(record) - given);
    return rest;
}

void take_handed()
{
    take_until(handed);
}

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
    if (batch == nullptr)
        batch = static_cast<INPUT_RECORD *>(HeapAlloc(GetProcessHeap(), 0, sizeof *batch * 2 * BATCH));
    if (batch == nullptr)
        return false;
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
    std::atexit(take_handed); // runs first: the records go while the mode is still raw
    interactive = true;
    return true;
}

// A new batch: what the console holds, or, when it holds nothing, the next record as it comes.
bool refill()
{
    given = 0; // unless the batch's last record has grown, and stays at the front
    take_until(batch_size);
    batch_size = taken = next = handed = 0;
    DWORD n = 0;
    if (!PeekConsoleInputW(keyboard, batch, BATCH, &n))
        return false;
    if (n == 0) {
        if (!ReadConsoleInputW(keyboard, batch, 1, &n) || n == 0)
            return false;
        taken = n;
    }
    batch_size = n;
    return true;
}

// The next keystroke; false when the console can no longer be read.
bool next_key(bios::Key *key)
{
    if (repeats_left > 0) {
        *key = repeated;
        if (--repeats_left == 0)
            handed = next;
        return true;
    }
    for (;;) {
        while (next < batch_size) {
            DWORD at = next++;
            if (batch[at].EventType != KEY_EVENT)
                continue;
            INPUT_RECORD record = still_to_give(batch[at], at);
            unsigned count = key_event(record.Event.KeyEvent, &compose, key);
            if (count > 0) {
                repeated = *key;
                repeats_left = count - 1;
                if (repeats_left == 0)
                    handed = next;
                return true;
            }
        }
        if (!refill())
            return false;
    }
}

} // namespace
} // namespace winbios

bool backend::read_keystroke(bios::Key *key)
{
    return winbios::keyboard_raw() && winbios::next_key(key);
}
