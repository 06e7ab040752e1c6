// libFuzzer target: arbitrary terminal bytes through the key decoder.
//
// Checks what the keyboard layer relies on: no crash or hang, every byte
// consumed, each call taking between 1 and len bytes, and the same keys
// however the bytes are split into reads.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "keydecode.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using posixbios::Key;

// A few terminfo-style entries, so the known-sequence path is fuzzed too.
const posixbios::KeySequence known[] = {
    {"\x1b[7~", {0x47, 0}},
    {"\x1b[8~", {0x4F, 0}},
    {"\x1bOw", {0x4F, 0}},
    {"\x1b[[A", {0x3B, 0}},
};

// Every key the decoder hands out, for the bytes fed chunk at a time; unset
// stands where it leaves a key unset.
std::vector<unsigned> decode_all(const uint8_t *data, size_t size, size_t chunk, Key unset)
{
    std::vector<unsigned> keys;
    std::vector<uint8_t> buf;
    size_t fed = 0;
    for (;;) {
        Key k = unset;
        bool final = fed == size;
        size_t n =
            posixbios::key_decode(buf.data(), buf.size(), final, known, sizeof known / sizeof known[0], &k);
        if (n > buf.size() || (final && !buf.empty() && n == 0))
            abort(); // took bytes it was not given, or stalled with nothing more coming
        if (n > 0) {
            keys.push_back(static_cast<unsigned>(k.scan) << 8 | k.ch);
            buf.erase(buf.begin(), buf.begin() + static_cast<long>(n));
            continue;
        }
        if (final)
            return keys;
        size_t take = size - fed < chunk ? size - fed : chunk;
        buf.insert(buf.end(), data + fed, data + fed + take);
        fed += take;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<unsigned> whole = decode_all(data, size, size, Key{0xAA, 0xAA});
    // A key the decoder did not set would show what was there before.
    if (decode_all(data, size, size, Key{0x55, 0x55}) != whole)
        abort();
    // The first byte picks the read size, so every split gets tried.
    size_t chunk = 1 + data[0] % 9;
    if (decode_all(data, size, chunk, Key{0xAA, 0xAA}) != whole)
        abort();
    return 0;
}
