// Test helper: every line-parameter byte's DCB against the rules SetCommState holds it to; prints each that breaks one.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "windows_layer.h"

#include <cstdio>

int main()
{
    int bad = 0;
    for (unsigned param = 0; param < 256; param++) {
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        dcb.XonChar = dcb.XoffChar = 0; // as a port may report them
        winbios::line_dcb(static_cast<unsigned char>(param), &dcb);
        const char *why = nullptr;
        if (dcb.ByteSize == 5 && dcb.StopBits == TWOSTOPBITS)
            why = "two stop bits with five data bits (the 8250 means 1.5)";
        else if (dcb.ByteSize > 5 && dcb.StopBits == ONE5STOPBITS)
            why = "1.5 stop bits with more than five data bits";
        else if (dcb.XonChar == dcb.XoffChar)
            why = "Xon and Xoff the same character";
        if (why != nullptr) {
            std::printf("%02X: %s\n", param, why);
            bad++;
        }
    }
    return bad == 0 ? 0 : 1;
}
