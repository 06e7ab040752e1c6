// Test helper: holds a COM port open, as another program would, until its stdin closes.
//   holdport COM1      prints "held" once the port is open, or "shared" when a second
//                      open of it succeeds too (the system does not keep a port to one)
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include <cstdio>
#include <windows.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    char device[32];
    std::snprintf(device, sizeof device, "\\\\.\\%s", argv[1]);
    HANDLE h = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE again = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::printf(again == INVALID_HANDLE_VALUE ? "held\n" : "shared\n");
    if (again != INVALID_HANDLE_VALUE)
        CloseHandle(again);
    std::fflush(stdout);
    char c;
    DWORD n;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n > 0) {
    }
    CloseHandle(h);
    return 0;
}
