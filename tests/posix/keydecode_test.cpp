// Terminal byte sequences onto BIOS key codes, whole and split at every point.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "keydecode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using posixbios::Key;
using posixbios::key_decode;

struct SeqCase {
    const char *bytes;
    unsigned code; // AH << 8 | AL
};

// clang-format off
const SeqCase seq_cases[] = {
    {"a", 0x1E61}, {"A", 0x1E41}, {"7", 0x0837}, {"/", 0x352F}, {"~", 0x297E},
    {" ", 0x3920}, {"\r", 0x1C0D}, {"\x7f", 0x0E08}, {"\t", 0x0F09}, {"\x01", 0x1E01},
    {"\x1a", 0x2C1A}, {"\n", 0x240A}, {"\x1b", 0x011B},
    {"\x1b[Z", 0x0F00},                                       // Shift-Tab
    {"\x1bx", 0x2D00}, {"\x1b" "1", 0x7800}, {"\x1b=", 0x8300}, // Alt forms
    {"\x1b[A", 0x4800}, {"\x1bOA", 0x4800}, {"\x1b[B", 0x5000}, {"\x1b[C", 0x4D00},
    {"\x1b[D", 0x4B00}, {"\x1b[H", 0x4700}, {"\x1bOF", 0x4F00}, {"\x1b[1~", 0x4700},
    {"\x1b[4~", 0x4F00}, {"\x1b[5~", 0x4900}, {"\x1b[6~", 0x5100}, {"\x1b[2~", 0x5200},
    {"\x1b[3~", 0x5300},
    {"\x1b[1;5D", 0x7300}, {"\x1b[5;5~", 0x8400}, {"\x1b[1;3A", 0x9800}, {"\x1b[1;2C", 0x4D00},
    {"\x1bOP", 0x3B00}, {"\x1b[11~", 0x3B00}, {"\x1b[[A", 0x3B00}, {"\x1b[[E", 0x3F00},
    {"\x1b[15~", 0x3F00}, {"\x1b[21~", 0x4400}, {"\x1b[1;2P", 0x5400}, {"\x1b[15;5~", 0x6200},
    {"\x1b[21;3~", 0x7100}, {"\x1b[23~", 0x8500}, {"\x1b[24~", 0x8600}, {"\x1b[24;5~", 0x8A00},
    {"\x1b\x7f", 0x0E00}, {"\x1b\r", 0x1C00}, {"\x1b\t", 0xA500}, {"\x1b ", 0x3920}, // Alt with Backspace, Enter, Tab, Space
    {"\x1b[", 0x1A00}, {"\x1bO", 0x1800},                   // Alt-[ and Alt-O, with nothing after them
    {"\x1bOS", 0x3E00}, {"\x1bOM", 0x1C0D},                 // F4, keypad Enter in application mode
    {"\x1c", 0x2B1C}, {"\x1d", 0x1B1D}, {"\x1e", 0x071E}, {"\x1f", 0x0C1F}, // Ctrl with \ ] ^ _
    {"\xc3\xa9", 0x0082},     // é is 82h in code page 437
    {"\xe2\x96\x88", 0x00DB}, // full block
    {"\xe2\x82\xac", 0x0000}, // euro sign: not in code page 437
    {"\x1b[99~", 0x0000},     // unknown, taken whole (the reader drops it)
    {"\x1b[?1;2c", 0x0000},
    // rxvt's own: Shift adds ten to F1-F10 ($ is Shift, ^ Ctrl, @ both), lower-case arrows.
    {"\x1b[25~", 0x5600}, {"\x1b[34~", 0x5D00}, {"\x1b[23$", 0x8700}, {"\x1b[24$", 0x8800},
    {"\x1b[11^", 0x5E00}, {"\x1b[24^", 0x8A00}, {"\x1b[a", 0x4800}, {"\x1b[d", 0x4B00},
    {"\x1bOa", 0x8D00}, {"\x1bOd", 0x7300}, {"\x1b[7$", 0x4700}, {"\x1b[8^", 0x7500},
    {"\x1b[3$", 0x5300}, {"\x1b[5^", 0x8400}, {"\x1b[2@", 0x9200},
    // Esc at once before a key is Alt with it.
    {"\x1b\x1b[A", 0x9800}, {"\x1b\x1b[11~", 0x6800}, {"\x1b\x1bOP", 0x6800}, {"\x1b\x1b[3~", 0xA300},
    {"\x1b\x1b[24~", 0x8C00}, {"\x1b\x1b[6~", 0xA100}, {"\x1b\x01", 0x1E00}, {"\x1b\x1a", 0x2C00},
    {"\x1b\x1b", 0x0100}, // Alt-Esc
    // The application keypad (VT100, VT220), as its keys without Num Lock: 0-9 and the point,
    // the operators, Enter; 5 names no key.
    {"\x1bOp", 0x5200}, {"\x1bOq", 0x4F00}, {"\x1bOr", 0x5000}, {"\x1bOs", 0x5100}, {"\x1bOt", 0x4B00},
    {"\x1bOu", 0x0000}, {"\x1bOv", 0x4D00}, {"\x1bOw", 0x4700}, {"\x1bOx", 0x4800}, {"\x1bOy", 0x4900},
    {"\x1bOn", 0x5300}, {"\x1bOl", 0x532C}, {"\x1bOj", 0x372A}, {"\x1bOk", 0x4E2B}, {"\x1bOm", 0x4A2D},
    {"\x1bOo", 0x352F}, {"\x1bOE", 0x0000}, {"\x1b[E", 0x0000},
    // Modifier parameters: 1 is none, 2-16 are xterm's; any other names no key.
    {"\x1b[5;1~", 0x4900}, {"\x1b[5;16~", 0x9900}, {"\x1b[1;9A", 0x4800}, {"\x1b[5;17~", 0x0000},
    {"\x1b[5;99~", 0x0000}, {"\x1b[1;17A", 0x0000}, {"\x1b[1;99D", 0x0000}, {"\x1b[99A", 0x0000},
    {"\x1bO17P", 0x0000}, {"\x1b[15;1000~", 0x0000},
};
// clang-format on

// Decodes all of s as reads of the given sizes would deliver it.
std::vector<unsigned> decode_all(const std::string &s, size_t chunk)
{
    std::vector<unsigned> keys;
    std::string buf;
    size_t fed = 0;
    for (;;) {
        Key k;
        size_t n = key_decode(reinterpret_cast<const unsigned char *>(buf.data()), buf.size(),
                              fed == s.size(), nullptr, 0, &k);
        if (n > 0) {
            keys.push_back(static_cast<unsigned>(k.scan << 8 | k.ch));
            buf.erase(0, n);
            continue;
        }
        if (fed == s.size())
            return keys;
        buf += s.substr(fed, chunk);
        fed += std::min(chunk, s.size() - fed);
    }
}

void PrintTo(const SeqCase &c, std::ostream *os)
{
    *os << testing::PrintToString(std::string(c.bytes)) << " as 0x" << std::hex << c.code;
}

class SeqTest : public testing::TestWithParam<SeqCase> {};

TEST_P(SeqTest, OneKeystrokeWithItsBiosCodes)
{
    std::vector<unsigned> keys = decode_all(GetParam().bytes, 64);
    ASSERT_EQ(keys.size(), 1u) << "split into stray keys";
    EXPECT_EQ(keys[0], GetParam().code) << std::hex << keys[0];
}

INSTANTIATE_TEST_SUITE_P(Table, SeqTest, testing::ValuesIn(seq_cases),
                         [](const testing::TestParamInfo<SeqCase> &param_info) {
                             char name[32];
                             snprintf(name, sizeof name, "n%zu_%04X", param_info.index,
                                      param_info.param.code);
                             return std::string(name);
                         });

TEST(KeyDecode, SameKeysHoweverTheReadsAreSplit)
{
    std::string all;
    std::vector<unsigned> expected;
    for (const SeqCase &c : seq_cases) {
        std::string bytes = c.bytes;
        if (bytes == "\x1b" || bytes == "\x1b[" || bytes == "\x1bO" || bytes == "\x1b\x1b")
            continue; // a lone Esc, Alt-[, Alt-O and Alt-Esc are told apart by the wait, not the bytes
        all += c.bytes;
        expected.push_back(c.code);
    }
    for (size_t chunk = 1; chunk <= 8; chunk++)
        EXPECT_EQ(decode_all(all, chunk), expected) << "reads of " << chunk;
}

TEST(KeyDecode, LoneEscWaitsThenStandsAlone)
{
    Key k;
    const unsigned char esc[] = {0x1b};
    EXPECT_EQ(key_decode(esc, 1, false, nullptr, 0, &k), 0u);
    ASSERT_EQ(key_decode(esc, 1, true, nullptr, 0, &k), 1u);
    EXPECT_EQ(k.scan << 8 | k.ch, 0x011B);
}

TEST(KeyDecode, CtrlAtIsCharacterZero)
{
    Key k;
    const unsigned char nul[] = {0x00};
    ASSERT_EQ(key_decode(nul, 1, true, nullptr, 0, &k), 1u);
    EXPECT_EQ(k.scan << 8 | k.ch, 0x0300); // as the BIOS gives Ctrl-2
}

TEST(KeyDecode, TerminfoSequencesWinAndAreWaitedFor)
{
    const posixbios::KeySequence known[] = {{"\x1b[7~", {0x47, 0}}, {"\x1b[7~x", {0x4F, 0}}};
    const unsigned char seq[] = "\x1b[7~";
    Key k;
    EXPECT_EQ(key_decode(seq, 4, false, known, 2, &k), 0u); // the longer one may still come
    ASSERT_EQ(key_decode(seq, 4, true, known, 2, &k), 4u);
    EXPECT_EQ(k.scan, 0x47);
}

TEST(KeyDecode, BackspaceIsTheByteTheEntryNames)
{
    // As the key reader loads them for kbs=^? (xterm, rxvt, st) and for kbs=^H.
    const posixbios::KeySequence del[] = {{"\x7f", {0x0E, 0x08}}, {"\x08", {0x23, 0x08}}};
    const posixbios::KeySequence bs[] = {{"\x08", {0x0E, 0x08}}, {"\x7f", {0x0E, 0x7F}}};
    const struct {
        const posixbios::KeySequence *known;
        unsigned char byte;
        unsigned code;
    } cases[] = {{del, 0x7F, 0x0E08}, {del, 0x08, 0x2308}, {bs, 0x08, 0x0E08}, {bs, 0x7F, 0x0E7F}};
    for (const auto &c : cases) {
        Key k;
        ASSERT_EQ(key_decode(&c.byte, 1, false, c.known, 2, &k), 1u);
        EXPECT_EQ(k.scan << 8 | k.ch, c.code) << std::hex << unsigned(c.byte);
    }
}

TEST(KeyDecode, OverlongSequenceIsTakenInBoundedPieces)
{
    // Nothing a terminal sends is this long: the decoder must only stay
    // bounded, taking the first MAX_SEQUENCE bytes as one unknown key.
    std::string s = "\x1b[" + std::string(100, '1') + "~";
    std::vector<unsigned> keys = decode_all(s, 7);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys[0], 0u);
    EXPECT_EQ(keys.size(), 1 + s.size() - posixbios::MAX_SEQUENCE);
}

} // namespace
