// Test helper: writes key events into the console, as Windows shapes them, then runs a program that reads them.
//
//   injectkeys [--mode M] [--break] [--times N] PROGRAM.exe EVENT...
//
// EVENT is hex fields D:VK:SCAN:CHAR:STATE[:REPEAT] (D 1 key down, 0 key up;
// STATE the dwControlKeyState bits). --mode sets the console input mode
// first. The events go in once PROGRAM has changed the mode, as it does
// when it starts to wait for a key; --break sends Ctrl-Break then instead.
// --times writes the events N times over, then an Esc press (a burst).
// On stderr: "MODE before during after", the console input mode before the
// run, while PROGRAM waits for keys, and after it; "WRITTEN", as soon as
// the events are in the console (before PROGRAM ends); "LEFT n", the input
// records PROGRAM left in the console; "TOOK ms", from the first event
// written to PROGRAM's end. Exit status: PROGRAM's, or 90 and up for a
// failure of the helper's own (96: PROGRAM did not end, and was ended).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

static BOOL WINAPI ignore_break(DWORD)
{
    return TRUE;
}

int wmain(int argc, wchar_t **argv)
{
    int i = 1;
    DWORD mode = 0;
    bool set_mode = false, send_break = false;
    unsigned long times = 1;
    bool esc = false;
    for (; i < argc && argv[i][0] == L'-'; i++) {
        if (wcscmp(argv[i], L"--mode") == 0 && i + 1 < argc) {
            mode = wcstoul(argv[++i], nullptr, 16);
            set_mode = true;
        } else if (wcscmp(argv[i], L"--break") == 0) {
            send_break = true;
        } else if (wcscmp(argv[i], L"--times") == 0 && i + 1 < argc) {
            times = wcstoul(argv[++i], nullptr, 10);
            esc = true;
        } else {
            return 90;
        }
    }
    if (i >= argc)
        return 90;
    const wchar_t *program = argv[i++];

    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return 91; // no console: run this with a terminal on stdin
    if (set_mode && !SetConsoleMode(in, mode))
        return 92;
    DWORD before = 0, during = 0, after = 0;
    GetConsoleMode(in, &before);

    std::vector<INPUT_RECORD> records;
    for (; i < argc; i++) {
        unsigned down, vk, scan, ch, state, repeat = 1;
        if (swscanf(argv[i], L"%x:%x:%x:%x:%x:%x", &down, &vk, &scan, &ch, &state, &repeat) < 5)
            return 93;
        INPUT_RECORD r = {};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down != 0;
        r.Event.KeyEvent.wRepeatCount = static_cast<WORD>(repeat);
        r.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(vk);
        r.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(scan);
        r.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(ch);
        r.Event.KeyEvent.dwControlKeyState = state;
        records.push_back(r);
    }
    std::vector<INPUT_RECORD> burst;
    for (unsigned long t = 0; t < times; t++)
        burst.insert(burst.end(), records.begin(), records.end());
    if (esc) {
        INPUT_RECORD r = {};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = TRUE;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = VK_ESCAPE;
        r.Event.KeyEvent.wVirtualScanCode = 0x01;
        r.Event.KeyEvent.uChar.UnicodeChar = 0x1B;
        burst.push_back(r);
    }
    records.swap(burst);

    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    SetConsoleCtrlHandler(ignore_break, TRUE);
    if (!CreateProcessW(program, nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 95;
    // Until the program has set the console raw: then it waits for a key, and
    // the mode it reads in can be seen.
    for (int tries = 0; tries < 2000 && GetConsoleMode(in, &during) && during == before; tries++)
        if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0)
            break;
    ULONGLONG started = GetTickCount64();
    if (send_break) {
        GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0); // every process on the console; this one ignores it
    } else {
        for (size_t at = 0; at < records.size();) { // in pieces a console takes at once
            DWORD written = 0,
                  piece = static_cast<DWORD>(records.size() - at < 4096 ? records.size() - at : 4096);
            if (!WriteConsoleInputW(in, records.data() + at, piece, &written) || written == 0)
                return 94;
            at += written;
        }
        std::fprintf(stderr, "WRITTEN\n");
        std::fflush(stderr);
    }
    if (WaitForSingleObject(pi.hProcess, times > 1 ? 600000 : 10000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 96);
        return 96;
    }
    ULONGLONG took = GetTickCount64() - started;
    GetConsoleMode(in, &after);
    DWORD left = 0;
    GetNumberOfConsoleInputEvents(in, &left);
    std::fprintf(stderr, "MODE %lx %lx %lx\nLEFT %lu\nTOOK %llu\n", before, during, after, left, took);
    DWORD status = 97;
    GetExitCodeProcess(pi.hProcess, &status);
    return static_cast<int>(status);
}
