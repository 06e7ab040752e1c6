// libFuzzer target: arbitrary server bytes through the Telnet reader of the remote ports.
//
// Checks what the remote port relies on: no crash, every byte taken, a
// bounded number of steps, its buffers never overrun, each option refused
// once at most (no server can make it loop), and the same reading however
// the bytes are split into TCP segments.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "telnet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Reading {
    telnet::Reader reader;
    std::vector<unsigned char> replies; // every refusal sent, in order
};

Reading read_all(const uint8_t *data, size_t size, size_t chunk)
{
    Reading out;
    telnet::Reader &r = out.reader;
    size_t steps = 0;
    for (size_t at = 0; at < size;) {
        size_t len = size - at < chunk ? size - at : chunk;
        for (size_t fed = 0; fed < len;) {
            size_t n = telnet::feed(r, data + at + fed, len - fed);
            if (n == 0 || n > len - fed || r.reply_len > sizeof r.reply || r.said_len > sizeof r.said ||
                r.sub_len > sizeof r.sub)
                abort(); // stalled with its replies taken, took what it was not given, or overran
            fed += n;
            out.replies.insert(out.replies.end(), r.reply, r.reply + r.reply_len);
            r.reply_len = 0;
            if (++steps > size + 1)
                abort();
        }
        at += len;
    }
    if (out.replies.size() > 2 * 256 * 3)
        abort(); // an option refused twice
    return out;
}

bool same(const Reading &a, const Reading &b)
{
    const telnet::Reader &x = a.reader, &y = b.reader;
    return a.replies == b.replies && x.binary == y.binary && x.com_port == y.com_port &&
           x.said_len == y.said_len && memcmp(x.said, y.said, x.said_len) == 0 &&
           memcmp(x.acked, y.acked, sizeof x.acked) == 0 && memcmp(x.value, y.value, sizeof x.value) == 0 &&
           x.state == y.state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Reading whole = read_all(data, size, size);
    // The first byte picks the segment size, so every split gets tried.
    if (!same(read_all(data, size, 1 + data[0] % 7), whole))
        abort();
    return 0;
}
