// UUCP locks as real lockers write them: the pid a lock file names, and the names a lock goes by.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "port_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LockCase {
    const char *what;
    std::string content;
    int64_t pid; // 0: names no process
};

std::string binary(int32_t pid)
{
    std::string s(sizeof pid, '\0');
    memcpy(&s[0], &pid, sizeof pid);
    return s;
}

const LockCase lock_cases[] = {
    {"HDB: ten columns and a newline", "      1234\n", 1234},
    {"HDB with the locker's name and user (minicom, picocom)", "      1234 minicom someone\n", 1234},
    {"zero-padded with a name, no newline (older cu)", "01234 cu someone", 1234},
    {"bare digits, no newline", "1234", 1234},
    {"trailing space before the newline", "1234 \n", 1234},
    {"a newline and more after it", "1234\nextra", 1234},
    {"four bytes of text are text, not binary", "  1\n", 1},
    {"binary: a native int", binary(4321), 4321},
    {"binary zero", binary(0), 0},
    {"binary negative", binary(-1), 0},
    {"empty", "", 0},
    {"spaces only", "     \n", 0},
    {"a sign is not a pid", "-1\n", 0},
    {"text after the digits without a space", "1234abc\n", 0},
    {"not a lock", "hello, world\n", 0},
    {"ten digits, past 32 bits", "4294967297\n", 4294967297},
    {"twenty digits, past 64 bits: too large for any pid", "99999999999999999999\n", INT64_MAX},
    {"a thousand digits", std::string(1000, '9') + "\n", INT64_MAX},
};

void PrintTo(const LockCase &c, std::ostream *os)
{
    *os << c.what;
}

class LockPidTest : public testing::TestWithParam<LockCase> {};

TEST_P(LockPidTest, NamesThePidItsLockerWrote)
{
    const LockCase &c = GetParam();
    EXPECT_EQ(posixbios::lock_pid(c.content.data(), c.content.size()), c.pid) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Locks, LockPidTest, testing::ValuesIn(lock_cases),
                         [](const testing::TestParamInfo<LockCase> &param) {
                             return "case" + std::to_string(param.index);
                         });

// The names a lock goes by, over a devices' folder of the test's own whose serial/by-id and
// by-path links lead to /dev/null (the "device") or /dev/zero (another one).
class LockNamesTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/portprime-dev-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dev = tmpl;
        for (const char *sub : {"/serial", "/serial/by-id", "/serial/by-path"})
            ASSERT_EQ(mkdir((dev + sub).c_str(), 0700), 0);
        link_to("/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", "/dev/null");
        link_to("/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", "/dev/null");
        link_to("/serial/by-id/usb-Other_B2-if00", "/dev/zero");
        struct stat st;
        ASSERT_EQ(stat("/dev/null", &st), 0);
        device = st.st_rdev;
        ASSERT_EQ(stat("/dev/zero", &st), 0);
        other = st.st_rdev;
    }

    void TearDown() override { ASSERT_EQ(system(("rm -rf " + dev).c_str()), 0); }

    void link_to(const std::string &name, const char *target)
    {
        ASSERT_EQ(symlink(target, (dev + name).c_str()), 0);
    }

    std::set<std::string> names(const std::string &path, const std::string &resolved, dev_t rdev) const
    {
        static posixbios::LockNames out;
        posixbios::lock_names(path.c_str(), resolved.c_str(), rdev, dev.c_str(), &out);
        std::set<std::string> got(out.name, out.name + out.count);
        EXPECT_EQ(got.size(), out.count) << "a name twice";
        return got;
    }

    std::string dev;
    dev_t device = 0, other = 0;
};

TEST_F(LockNamesTest, AByIdPathGoesByEveryNameLockersGiveIt)
{
    // minicom on the by-id path, cu and picocom on its last part, anyone on the device, and
    // the by-path link to the same device.
    EXPECT_EQ(
        names(dev + "/serial/by-id/usb-FTDI_FT232R_A1-if00-port0", dev + "/ttyUSB0", device),
        (std::set<std::string>{"usb-FTDI_FT232R_A1-if00-port0", "serial_by-id_usb-FTDI_FT232R_A1-if00-port0",
                               "ttyUSB0", "pci-0000:00:14.0-usb-0:1:1.0-port0",
                               "serial_by-path_pci-0000:00:14.0-usb-0:1:1.0-port0"}));
}

TEST_F(LockNamesTest, TheDeviceGivenGoesByItsLinksToo)
{
    // The unit's instance names the device; minicom locked it through its by-id link.
    std::set<std::string> got = names(dev + "/ttyUSB0", dev + "/ttyUSB0", device);
    EXPECT_TRUE(got.count("serial_by-id_usb-FTDI_FT232R_A1-if00-port0"));
    EXPECT_TRUE(got.count("ttyUSB0"));
    EXPECT_FALSE(got.count("serial_by-id_usb-Other_B2-if00")) << "a link to another device";
}

TEST_F(LockNamesTest, APtyAndAPathOutsideTheDevicesFolder)
{
    EXPECT_EQ(names(dev + "/pts/3", dev + "/pts/3", other),
              (std::set<std::string>{"3", "pts_3", "usb-Other_B2-if00", "serial_by-id_usb-Other_B2-if00"}));
    EXPECT_EQ(names("modem", dev + "/ttyS1", 0), (std::set<std::string>{"modem", "ttyS1"}));
}

} // namespace
