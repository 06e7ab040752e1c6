// The Linux layer's BIOS calls on a pseudo-terminal: line settings read back, and the calls it refuses.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "backend.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs each test on a fresh pseudo-terminal: the slave's path stands in for COM1 through the
// environment, while the test keeps both ends open. BIOS-style calls go in through bioscom, and
// their effect is read back from the slave's termios or from bytes reaching the master. The
// environment must be set and the ports forgotten before the first call of a test. A last test,
// without the terminal, covers int86.
class PtyTest : public testing::Test {
protected:
    int master = -1, slave = -1;
    struct termios initial;

    void SetUp() override
    {
        char name[64];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave, &initial), 0);
        // The parameter byte selects speeds from 110 to 9600, so 38400 still being there shows
        // that no call set the line.
        cfsetspeed(&initial, B38400);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &initial), 0);
        // Read back once more, so that the baseline holds what the terminal driver kept, not what
        // was asked for.
        ASSERT_EQ(tcgetattr(slave, &initial), 0);
        setenv("PORTPRIME_COM1", name, 1);
        setenv("PORTPRIME_COM2", "", 1); // absent
        front::forget_ports();           // the layer opens each port once a run: a test is a run
    }

    void TearDown() override
    {
        front::forget_ports();
        close(master);
        close(slave);
    }

    // Settings belong to the terminal, not to a descriptor, so the test's own slave descriptor
    // shows changes made through another one.
    struct termios now() const
    {
        struct termios t;
        tcgetattr(slave, &t);
        return t;
    }
};

// The top three bits of param pick the speed and bit 2 the second stop bit: 0xA7 is 101 00 1 11,
// so 2400 with two stop bits.
struct ReadBack {
    unsigned char param;
    speed_t speed;
    bool two_stop;
};

void PrintTo(const ReadBack &c, std::ostream *os)
{
    *os << "param 0x" << std::hex << unsigned(c.param);
}

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LineReadBack : public PtyTest, public testing::WithParamInterface<ReadBack> {};

TEST_P(LineReadBack, SpeedAndStopBitsReachTheLine)
{
    int status = bioscom(0, static_cast<signed char>(GetParam().param), 0);
    // Bit 15 of the BIOS status is the time-out flag, used here as the sign of failure.
    EXPECT_EQ(status & 0x8000, 0);
    struct termios t = now();
    EXPECT_EQ(cfgetospeed(&t), GetParam().speed);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, GetParam().two_stop);
    EXPECT_EQ(t.c_cflag & HUPCL, 0u);
}

INSTANTIATE_TEST_SUITE_P(Bytes, LineReadBack,
                         testing::Values(ReadBack{0xE3, B9600, false}, ReadBack{0x07, B110, true},
                                         ReadBack{0x43, B300, false}, ReadBack{0xA7, B2400, true},
                                         ReadBack{0xC3, B4800, false}),
                         [](const testing::TestParamInfo<ReadBack> &param_info) {
                             char name[8];
                             snprintf(name, sizeof name, "x%02X", param_info.param.param);
                             return std::string(name);
                         });

TEST_F(PtyTest, RefusedCallsTouchNothing)
{
    EXPECT_NE(bioscom(2, 0x55, 0) & 0x8000, 0); // no such command
    EXPECT_NE(bioscom(3, 0x55, 0) & 0x8000, 0);
    EXPECT_NE(bioscom(0, 0xE3, 1) & 0x8000, 0); // COM2 set empty: absent
    EXPECT_NE(bioscom(1, 0x55, 7) & 0x8000, 0); // no such port
    EXPECT_NE(bioscom(1, 0x55, -1) & 0x8000, 0);
    struct termios t = now();
    EXPECT_EQ(t.c_iflag, initial.c_iflag);
    EXPECT_EQ(t.c_oflag, initial.c_oflag);
    EXPECT_EQ(t.c_cflag, initial.c_cflag);
    EXPECT_EQ(t.c_lflag, initial.c_lflag);
    EXPECT_EQ(memcmp(t.c_cc, initial.c_cc, sizeof t.c_cc), 0);
    EXPECT_EQ(cfgetospeed(&t), B38400);
    char c;
    // With nothing to read, a blocking read would hang the test instead of returning -1.
    fcntl(master, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(read(master, &c, 1), -1); // nothing sent
}

TEST_F(PtyTest, SendReportsSuccessAndTheByteArrives)
{
    ASSERT_EQ(bioscom(0, static_cast<signed char>(0xE3), 0) & 0x8000, 0);
    // The byte -1 goes out as 0xFF. The mask keeps bits 15 to 13, and 0x6000 is bits 14 and 13 set
    // with 15 clear.
    EXPECT_EQ(bioscom(1, -1, 0) & 0xE000, 0x6000); // both transmit registers empty, no time-out
    unsigned char c = 0;
    ASSERT_EQ(read(master, &c, 1), 1);
    EXPECT_EQ(c, 0xFF);
}

TEST(Int86, OnlyReadKeystrokeIsServedAndTheRestComeBackAsTheyWentIn)
{
    const struct {
        int intno;
        unsigned char ah;
    } refused[] = {{0x16, 0x01}, {0x16, 0x10}, {0x10, 0x00}, {0x14, 0x00}, {0x21, 0x4C}};
    for (const auto &call : refused) {
        union REGS in, out;
        memset(&in, 0, sizeof in);
        in.h.ah = call.ah;
        // A marker in a register the call has no use for, to show that the inputs are copied to
        // out.
        in.x.bx = 0x1234;
        int86(call.intno, &in, &out);
        EXPECT_EQ(out.x.cflag, 0) << call.intno << " " << +call.ah; // entered clear, as on DOS
        EXPECT_EQ(out.x.bx, 0x1234);                                // the rest as it went in
        EXPECT_EQ(out.h.ah, call.ah);
    }
}

} // namespace
