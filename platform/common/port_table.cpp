// Which device a BIOS port number stands for, as a PC's setup decides what COM1 is.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "bios.h"

#include <cstdlib>

namespace bios {

const char *port_rule(const char *value, const char *fallback)
{
    if (value == nullptr)
        return fallback;
    // Set but empty means "no port here", never the default device.
    return *value != '\0' ? value : nullptr;
}

const char *port_name(int port, const char *os_default)
{
    if (port < 0 || port >= PORT_COUNT)
        return nullptr;
    return port_rule(std::getenv(PORT_VARIABLES[port]), os_default);
}

} // namespace bios
