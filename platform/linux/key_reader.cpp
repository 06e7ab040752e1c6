// One keystroke from the raw terminal, as the PC BIOS's codes: bytes read with short waits for the rest of a sequence, then decoded.
#include "backend.h"
#include "keydecode.h"
#include "raw_terminal.h"
#include "terminfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace linuxbios {
namespace {

// How long a lone Esc waits for the rest of a sequence, and how long a
// sequence may pause between its bytes before it counts as complete.
constexpr int ESC_WAIT_MS = 50;
constexpr int SEQUENCE_WAIT_MS = 100;

// Bytes read but not yet handed out: the BIOS keyboard buffer's part.
unsigned char pending[MAX_SEQUENCE * 2];
size_t pending_len;

// The key sequences terminfo gives for $TERM, read once, as the keyboard goes raw.
struct KnownKeys {
    KeySequence entries[32];
    size_t count;
} known;

void load_known_keys(int fd)
{
    static const struct {
        const char *cap;
        Key key;
    } caps[] = {
        {"kcuu1", {0x48, 0}}, {"kcud1", {0x50, 0}}, {"kcuf1", {0x4D, 0}}, {"kcub1", {0x4B, 0}},
        {"khome", {0x47, 0}}, {"kend", {0x4F, 0}},  {"kpp", {0x49, 0}},   {"knp", {0x51, 0}},
        {"kich1", {0x52, 0}}, {"kdch1", {0x53, 0}}, {"kcbt", {0x0F, 0}},  {"kf1", {0x3B, 0}},
        {"kf2", {0x3C, 0}},   {"kf3", {0x3D, 0}},   {"kf4", {0x3E, 0}},   {"kf5", {0x3F, 0}},
        {"kf6", {0x40, 0}},   {"kf7", {0x41, 0}},   {"kf8", {0x42, 0}},   {"kf9", {0x43, 0}},
        {"kf10", {0x44, 0}},  {"kf11", {0x85, 0}},  {"kf12", {0x86, 0}},
    };
    static char storage[sizeof caps / sizeof caps[0]][MAX_SEQUENCE + 1];

    if (!terminfo_load(fd))
        return;
    for (size_t i = 0; i < sizeof caps / sizeof caps[0]; i++) {
        const char *s = terminfo_string(caps[i].cap);
        // Only escape sequences: single bytes such as kbs are the table's own.
        if (s == nullptr || s[0] != 0x1B || strlen(s) > MAX_SEQUENCE)
            continue;
        snprintf(storage[i], sizeof storage[i], "%s", s);
        known.entries[known.count++] = KeySequence{storage[i], caps[i].key};
    }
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
        return true;
    }
}

} // namespace
} // namespace linuxbios

bool backend::read_keystroke(bios::Key *key)
{
    bool opened;
    int fd = linuxbios::raw_keyboard(&opened);
    if (fd < 0)
        return false;
    if (opened)
        linuxbios::load_known_keys(fd);
    return linuxbios::read_key(fd, key);
}
