// One keystroke from the raw terminal, as the PC BIOS's codes: bytes read with short waits for the rest of a sequence, then decoded.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "keydecode.h"
#include "raw_terminal.h"
#include "terminfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace posixbios {
namespace {

// How long a lone Esc waits for the rest of a sequence, and how long a
// sequence may pause between its bytes before it counts as complete.
constexpr int ESC_WAIT_MS = 50;
constexpr int SEQUENCE_WAIT_MS = 100;

// Bytes read but not yet handed out: the BIOS keyboard buffer's part.
unsigned char pending[MAX_SEQUENCE * 2];
size_t pending_len;

// The key sequences terminfo gives for $TERM, read once, as the keyboard goes raw.
constexpr size_t MAX_KNOWN = 176;
struct KnownKeys {
    KeySequence entries[MAX_KNOWN];
    char storage[MAX_KNOWN][MAX_SEQUENCE + 1];
    size_t count;
} known;

void know(const char *s, Key key)
{
    if (s == nullptr || *s == '\0' || strlen(s) > MAX_SEQUENCE || known.count == MAX_KNOWN)
        return;
    char *copy = known.storage[known.count];
    snprintf(copy, MAX_SEQUENCE + 1, "%s", s);
    known.entries[known.count++] = KeySequence{copy, key};
}

// Only escape sequences: a single byte is the built-in table's, but for Backspace.
void know_sequence(const char *cap, Key key)
{
    const char *s = terminfo_string(cap);
    if (s != nullptr && s[0] == 0x1B)
        know(s, key);
}

// The editing keys by terminfo's names: plain, Shift (kLFT, ...), and the
// extended names with xterm's modifier number (kLFT3 Alt ... kLFT7 Ctrl-Alt).
void load_editing_keys()
{
    static const struct {
        const char *plain, *shifted;
        int key;
    } keys[] = {
        {"kcuu1", "kUP", bios::UP},    {"kcud1", "kDN", bios::DOWN},  {"kcuf1", "kRIT", bios::RIGHT},
        {"kcub1", "kLFT", bios::LEFT}, {"khome", "kHOM", bios::HOME}, {"kend", "kEND", bios::END},
        {"kpp", "kPRV", bios::PGUP},   {"knp", "kNXT", bios::PGDN},   {"kich1", "kIC", bios::INS},
        {"kdch1", "kDC", bios::DEL},
    };
    for (const auto &k : keys) {
        know_sequence(k.plain, bios::special_key(k.key, 0));
        know_sequence(k.shifted, bios::special_key(k.key, bios::SHIFT));
        for (unsigned modifier = 3; modifier <= 7; modifier++) {
            char name[16];
            snprintf(name, sizeof name, "%s%u", k.shifted, modifier);
            know_sequence(name, bios::special_key(k.key, modifier - 1));
        }
    }
}

// F1-F12, and kf13-kf63 as ncurses numbers them for xterm: twelve a modifier
// (Shift, Ctrl, Ctrl-Shift, Alt, Alt-Shift). rxvt and the Linux console
// number theirs from Shift-F3 = F13 instead (Shift adds ten); their entries
// say so by kf13 = ESC [ 25 ~, and the built-in table has their forms.
void load_function_keys()
{
    static const unsigned groups[] = {
        0, bios::SHIFT, bios::CTRL, bios::CTRL | bios::SHIFT, bios::ALT, bios::ALT | bios::SHIFT};
    const char *f13 = terminfo_string("kf13");
    bool shift_adds_ten = f13 != nullptr && strcmp(f13, "\033[25~") == 0;
    for (unsigned n = 1; n <= (shift_adds_ten ? 12u : 63u); n++) {
        char name[8];
        snprintf(name, sizeof name, "kf%u", n);
        know_sequence(name,
                      bios::special_key(bios::F1 + static_cast<int>((n - 1) % 12), groups[(n - 1) / 12]));
    }
}

// Backspace is the byte kbs names; the other of ^H and DEL is Ctrl with it
// (Ctrl-H 23 08) or Ctrl-Backspace (0E 7F), as a PC gives them.
void load_backspace()
{
    const char *kbs = terminfo_string("kbs");
    if (kbs == nullptr || kbs[1] != '\0' || (kbs[0] != 0x08 && kbs[0] != 0x7F))
        return;
    know(kbs, bios::Key{0x0E, 0x08});
    if (kbs[0] == 0x7F)
        know("\010", bios::Key{0x23, 0x08});
    else
        know("\177", bios::Key{0x0E, 0x7F});
}

// The keypad as the entry names it, for its keypad-transmit mode: its
// corners and centre (ka1 ... kc3), Enter, and xterm's extended names for
// the rest. Digits and the point are the keys without Num Lock, as the
// built-in table has them (keypad_key); 5 names no key. The VT100 keypad's
// own sequences (ESC O and a letter) keep their VT100 meaning, the key
// printed on it, whatever the entry says: mlterm's entry names its corners
// by others than mlterm sends. After the editing keys, which win where an
// entry gives both the same string.
void load_keypad_keys()
{
    static const struct {
        const char *cap;
        Key key;
    } keys[] = {
        {"ka1", {0x47, 0x00}},   {"ka3", {0x49, 0x00}},   {"kb2", {0, 0}},         {"kc1", {0x4F, 0x00}},
        {"kc3", {0x51, 0x00}},   {"kent", {0x1C, 0x0D}},  {"kpADD", {0x4E, 0x2B}}, {"kpSUB", {0x4A, 0x2D}},
        {"kpMUL", {0x37, 0x2A}}, {"kpDIV", {0x35, 0x2F}}, {"kpDOT", {0x53, 0x00}}, {"kpZRO", {0x52, 0x00}},
        {"kpCMA", {0x53, 0x2C}}, {"kp5", {0, 0}},
    };
    for (const auto &k : keys) {
        const char *s = terminfo_string(k.cap);
        bool vt100 = s != nullptr && s[0] == 0x1B && s[1] == 'O' && s[2] != '\0' && s[3] == '\0';
        if (!vt100)
            know_sequence(k.cap, k.key);
    }
}

void load_known_keys(int fd)
{
    if (!terminfo_load(fd))
        return;
    know_sequence("kcbt", bios::Key{0x0F, 0});
    load_editing_keys();
    load_function_keys();
    load_keypad_keys();
    load_backspace();
    // The mode those sequences are for: the keypad's, not the cursor's.
    keypad_transmit(terminfo_string("smkx"), terminfo_string("rmkx"));
}

// Reads one byte, waiting at most timeout_ms (-1: for ever). 1 read, 0 timed
// out, -1 the terminal is gone.
int read_byte(int fd, int timeout_ms, unsigned char *byte)
{
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, timeout_ms);
        if (n < 0 && errno == EINTR)
            continue; // a handled signal; the wait for a key goes on
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        ssize_t r = read(fd, byte, 1);
        if (r == 1)
            return 1;
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return -1;
    }
}

// Reads until the buffered bytes make one key. false if the terminal went
// away with nothing buffered.
bool read_key(int fd, Key *key)
{
    for (;;) {
        size_t n = key_decode(pending, pending_len, false, known.entries, known.count, key);
        if (n == 0 && pending_len < sizeof pending) {
            int timeout = pending_len == 0 ? -1 : pending_len == 1 ? ESC_WAIT_MS : SEQUENCE_WAIT_MS;
            unsigned char byte;
            int got = read_byte(fd, timeout, &byte);
            if (got == 1) {
                pending[pending_len++] = byte;
                continue;
            }
            if (got < 0 && pending_len == 0)
                return false;
        }
        if (n == 0) // no more bytes coming, or no room for them: decide now
            n = key_decode(pending, pending_len, true, known.entries, known.count, key);
        memmove(pending, pending + n, pending_len - n);
        pending_len -= n;
        if (key->scan == 0 && key->ch == 0)
            continue; // a sequence of no known key, or a character code page 437 lacks: dropped
        return true;
    }
}

} // namespace
} // namespace posixbios

bool backend::read_keystroke(bios::Key *key)
{
    bool opened;
    int fd = posixbios::raw_keyboard(&opened);
    if (fd < 0)
        return false;
    if (opened)
        posixbios::load_known_keys(fd);
    return posixbios::read_key(fd, key);
}
