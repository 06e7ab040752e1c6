// The front's port table: port n opened by the device its variable or the OS names.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_COMMON_PORT_TABLE_H
#define PORTPRIME_COMMON_PORT_TABLE_H

#include "backend.h"
#include "remote.h"

namespace bios {

// Opens port n (0 <= n < bios::PORT_COUNT): the device its variable
// (bios::PORT_VARIABLES) names, else the OS's default; a variable set but
// empty, or holding what names no device here, is an absent port, never the
// default. A URL is a remote port, connected through link (remote.h), and
// never a local device. NO_PORT, with why in story, for an absent port or
// one refused.
backend::Port open_port(int port, backend::PortStory *story, remote::Link *link);

} // namespace bios

#endif
