// Which device a BIOS port number stands for, as a PC's setup decides what COM1 is: the one rule, for every OS.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#include "port_table.h"
#include "backend.h"

namespace bios {

backend::Port open_port(int port, backend::PortStory *story, remote::Link *link)
{
    // Its variable, else the OS's default device; set but empty means "no
    // port here", never the default.
    const char *unusable = nullptr;
    const char *value = backend::variable_value(bios::PORT_VARIABLES[port], &unusable);
    char fallback[64];
    if (unusable != nullptr) {
        front::refuse(story, "%s %s", bios::PORT_VARIABLES[port], unusable);
        return backend::NO_PORT;
    }
    if (value != nullptr && *value == '\0') {
        front::refuse(story, "%s is set but empty", bios::PORT_VARIABLES[port]);
        return backend::NO_PORT;
    }
    if (value != nullptr && remote::is_url(value))
        return remote::open(*link, value, story);
    if (value == nullptr) {
        backend::default_device(port, fallback, sizeof fallback);
        value = fallback;
    }
    return backend::open_device(value, story);
}

} // namespace bios
