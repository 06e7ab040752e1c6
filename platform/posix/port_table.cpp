// Which device a BIOS port number stands for: the port table's variable, else the n-th built-in UART.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "posix_layer.h"
#include "unix_os.h"

namespace posixbios {

const char *port_path(int port)
{
    if (port < 0 || port >= bios::PORT_COUNT)
        return nullptr;
    static char defaults[bios::PORT_COUNT][32];
    default_device(port, defaults[port], sizeof defaults[port]);
    return bios::port_name(port, defaults[port]);
}

} // namespace posixbios
