// Forced ahead of the layer's keyboard.cpp in keyboard_model: the console input calls go to the model's own console.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_FAKE_CONSOLE_H
#define PORTPRIME_FAKE_CONSOLE_H

#include <windows.h>

BOOL fake_GetConsoleMode(HANDLE, LPDWORD);
BOOL fake_SetConsoleMode(HANDLE, DWORD);
BOOL fake_SetConsoleCtrlHandler(PHANDLER_ROUTINE, BOOL);
BOOL fake_PeekConsoleInputW(HANDLE, PINPUT_RECORD, DWORD, LPDWORD);
BOOL fake_ReadConsoleInputW(HANDLE, PINPUT_RECORD, DWORD, LPDWORD);

#define GetConsoleMode fake_GetConsoleMode
#define SetConsoleMode fake_SetConsoleMode
#define SetConsoleCtrlHandler fake_SetConsoleCtrlHandler
#define PeekConsoleInputW fake_PeekConsoleInputW
#define ReadConsoleInputW fake_ReadConsoleInputW

#endif
