// scankey and speckey over scripted keystrokes, through a stand-in for the BIOS keyboard service.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "scank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace {

// Replaces int86 with a recorder, so that scankey and speckey can run without a keyboard. A test
// puts the AX value of one keystroke in next_ax and calls the function; the fake int86 logs the
// request in calls and hands that value back. The test then checks both the decoded codes and the
// log. Both variables are shared by all tests, so the fixture resets them before each one.
struct Call {
    int intno;
    unsigned char ah;
};

std::vector<Call> calls;
uint16_t next_ax; // AH scan code, AL character code

} // namespace

// Defined outside the unnamed namespace because it needs external linkage for the code under test
// to link to it.
int int86(int intno, const union REGS *in, union REGS *out)
{
    // Every call starts from a known set: only AH has a value.
    const union REGS zero_but_ah = [in] {
        union REGS r {
        };
        r.h.ah = in->h.ah;
        return r;
    }();
    EXPECT_EQ(std::memcmp(in, &zero_but_ah, sizeof *in), 0) << "registers other than AH are not 0";
    calls.push_back({intno, in->h.ah});
    out->x.ax = next_ax;
    out->x.cflag = 0;
    return out->x.ax;
}

namespace {

struct KeyCase {
    const char *name;
    uint16_t ax;
    // 0 for an ordinary key; otherwise the scan code, where 0x84 reads as -124 in a signed char.
    signed char special; // what speckey returns
    signed char left;    // what speckey leaves in *ch
};

const KeyCase key_cases[] = {
    {"Up", 0x4800, 0x48, 0x48},
    {"F1", 0x3B00, 0x3B, 0x3B},
    {"Ctrl-PgUp, scan code 128 or more", 0x8400, static_cast<signed char>(0x84),
     static_cast<signed char>(0x84)},
    {"letter", 0x1E61, 0, 'a'},
    {"digit", 0x0231, 0, '1'},
    {"Enter", 0x1C0D, 0, 0x0D},
    {"Esc", 0x011B, 0, 0x1B},
    {"grey cursor key with E0h", 0x48E0, 0, static_cast<signed char>(0xE0)},
    {"both codes 0", 0x0000, 0, 0},
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeyTest : public testing::TestWithParam<KeyCase> {
protected:
    void SetUp() override
    {
        calls.clear();
        next_ax = GetParam().ax;
    }
};

TEST_P(KeyTest, SpeckeyTellsSpecialKeysByCharacterCodeZero)
{
    // No case expects 'x' (0x78), so a character left unwritten fails the test.
    char ch = 'x';
    char result = speckey(&ch);
    EXPECT_EQ(static_cast<signed char>(result), GetParam().special);
    EXPECT_EQ(static_cast<signed char>(ch), GetParam().left);
    // Must be an ASSERT, as calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u); // exactly one keystroke consumed
    EXPECT_EQ(calls[0].intno, 0x16);
    EXPECT_EQ(calls[0].ah, 0x00);
}

TEST_P(KeyTest, ScankeyStoresBothCodesWhateverTheyAre)
{
    char scan = 'x', ch = 'x';
    scankey(&scan, &ch);
    // Compared unsigned, so that 0x84 is not sign-extended and matches AX >> 8.
    EXPECT_EQ(static_cast<unsigned char>(scan), GetParam().ax >> 8);
    EXPECT_EQ(static_cast<unsigned char>(ch), GetParam().ax & 0xFF);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].intno, 0x16);
    EXPECT_EQ(calls[0].ah, 0x00);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTest, testing::ValuesIn(key_cases),
                         [](const testing::TestParamInfo<KeyCase> &param_info) {
                             // GoogleTest takes only letters, digits and underscores here, so
                             // "both codes 0" becomes both_codes_0; names must still differ after
                             // that.
                             std::string name;
                             for (const char *p = param_info.param.name; *p; p++)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

} // namespace
