// The pid a UUCP lock file names, from a table of what real lockers write.
#include "port_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Runs a table of lock file contents through linuxbios::lock_pid, one test per row, and compares
// the pid it returns. Contents go in as a pointer and a length, so a row may be empty or hold zero
// bytes.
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

// Digits count only when a space, a newline or the end follows: "1234 \n" names 1234, but
// "1234abc\n" names nothing. binary(-1) is four FFh bytes and must give 0, not 4294967295.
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

class LockPidTest : public testing::TestWithParam<LockCase> {};

TEST_P(LockPidTest, NamesThePidItsLockerWrote)
{
    const LockCase &c = GetParam();
    EXPECT_EQ(linuxbios::lock_pid(c.content.data(), c.content.size()), c.pid) << c.what;
}

// Tests are named by row position, case0 onwards, so a failure's readable text comes from the what
// streamed into the EXPECT_EQ.
INSTANTIATE_TEST_SUITE_P(Locks, LockPidTest, testing::ValuesIn(lock_cases),
                         [](const testing::TestParamInfo<LockCase> &param) { return "case" + std::to_string(param.index); });

} // namespace
