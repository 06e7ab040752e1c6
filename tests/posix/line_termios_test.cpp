// The BIOS line-parameter byte onto the termios settings the Linux layer applies.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "posix_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

struct LineCase {
    unsigned char param;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity; // PARENB and PARODD as set
    bool two_stop;
};

const LineCase line_cases[] = {
    {0xE3, B9600, CS8, 0, false}, // what the programs send: 9600 8N1
    {0x00, B110, CS5, 0, false},  // slowest, fewest bits
    {0x22, B150, CS7, 0, false},
    {0x47, B300, CS8, 0, true},                // two stop bits
    {0x6A, B600, CS7, PARENB | PARODD, false}, // odd
    {0x9B, B1200, CS8, PARENB, false},         // even
    {0xB1, B2400, CS6, 0, false},              // parity 10 is none
    {0xDE, B4800, CS7, PARENB, true},
    {0xFF, B9600, CS8, PARENB, true},
};

// What GoogleTest prints for a case: its parameter byte, not the struct's bytes.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << "param 0x" << std::hex << unsigned(c.param);
}

class LineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineTest, ParameterByteGivesRawLine)
{
    const LineCase &c = GetParam();
    struct termios t;
    memset(&t, 0xff, sizeof t); // every flag set: all that stays must be meant
    ASSERT_TRUE(posixbios::line_termios(c.param, &t));

    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
#ifdef CIBAUD // where the system keeps the input speed apart in c_cflag
    EXPECT_EQ((t.c_cflag & CIBAUD) >> __builtin_ctz(CIBAUD), c.speed)
        << "the input speed is the output speed";
#endif
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 0);

    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    EXPECT_EQ(t.c_cflag & (CRTSCTS | HUPCL), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

INSTANTIATE_TEST_SUITE_P(Bytes, LineTest, testing::ValuesIn(line_cases),
                         [](const testing::TestParamInfo<LineCase> &param_info) {
                             char name[8];
                             snprintf(name, sizeof name, "x%02X", param_info.param.param);
                             return std::string(name);
                         });

} // namespace
