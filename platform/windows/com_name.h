// Which names are COM port names, and the device each opens (com_name.cpp has the grammar).
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_COM_NAME_H
#define PORTPRIME_COM_NAME_H

namespace winbios {

// The Win32 device for a port name ("COM3", "com3: " or "\\.\COM3" gives
// "\\.\COM3"), written to out; false for any other name.
bool com_device(const char *name, char *out, unsigned size);

} // namespace winbios

#endif
