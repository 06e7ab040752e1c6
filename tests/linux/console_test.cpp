// The kernel's console as sysfs names it, over a class folder of the test's own: the lists it is found through.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "linux_layer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Tree = std::map<std::string, std::map<std::string, std::string>>; // tty -> attribute -> text

struct ConsoleCase {
    const char *what;
    Tree tree;
    bool console; // whether 4:64, the line, is found
};

std::string many()
{
    std::string names;
    for (int i = 0; i < 40; i++)
        names += "serial" + std::to_string(i) + " ";
    return names + "ttyS0";
}

// clang-format off
const ConsoleCase console_cases[] = {
    {"the console names it", {{"console", {{"dev", "5:1"}, {"active", "ttyS0"}}}, {"ttyS0", {{"dev", "4:64"}}}},
     true},
    {"through tty0 to the virtual console in front",
     {{"console", {{"dev", "5:1"}, {"active", "tty0"}}},
      {"tty0", {{"dev", "4:0"}, {"active", "ttyS0"}}},
      {"ttyS0", {{"dev", "4:64"}}}},
     true},
    {"last of a long list", {{"console", {{"dev", "5:1"}, {"active", many()}}}, {"ttyS0", {{"dev", "4:64"}}}}, true},
    {"another line is the console",
     {{"console", {{"dev", "5:1"}, {"active", "ttyS1"}}}, {"ttyS0", {{"dev", "4:64"}}}, {"ttyS1", {{"dev", "4:65"}}}},
     false},
    {"the virtual console in front is another",
     {{"console", {{"dev", "5:1"}, {"active", "tty0"}}},
      {"tty0", {{"dev", "4:0"}, {"active", "tty3"}}},
      {"tty3", {{"dev", "4:3"}}}},
     false},
    {"a list that names itself ends", {{"console", {{"dev", "5:1"}, {"active", "console tty0"}}},
                                       {"tty0", {{"dev", "4:0"}, {"active", "tty0 console"}}}},
     false},
    {"a name that leaves the folder is not followed",
     {{"console", {{"dev", "5:1"}, {"active", "../ttyS0 ttyS0/.. .."}}}, {"ttyS0", {{"dev", "4:64"}}}}, false},
    {"a device number that does not parse", {{"console", {{"dev", "5:1"}, {"active", "ttyS0"}}},
                                              {"ttyS0", {{"dev", "464"}}}},
     false},
    {"no console entry", {}, false},
};
// clang-format on

void PrintTo(const ConsoleCase &c, std::ostream *os)
{
    *os << c.what;
}

class ConsoleTest : public testing::TestWithParam<ConsoleCase> {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/portprime-class-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
        for (const auto &[tty, files] : GetParam().tree) {
            ASSERT_EQ(mkdir((root_ + "/" + tty).c_str(), 0755), 0);
            for (const auto &[attr, text] : files)
                std::ofstream(root_ + "/" + tty + "/" + attr) << text << "\n";
        }
    }
    void TearDown() override
    {
        std::string rm = "rm -rf '" + root_ + "'";
        ASSERT_EQ(std::system(rm.c_str()), 0);
    }
    std::string root_;
};

TEST_P(ConsoleTest, FoundThroughTheListsThatNameIt)
{
    EXPECT_EQ(unixos::is_kernel_console(root_.c_str(), makedev(4, 64)), GetParam().console)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Consoles, ConsoleTest, testing::ValuesIn(console_cases),
                         [](const testing::TestParamInfo<ConsoleCase> &param) {
                             return "case" + std::to_string(param.index);
                         });

} // namespace
