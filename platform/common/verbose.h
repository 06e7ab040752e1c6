// The front's verbose lines (PORTPRIME_VERBOSE): what became of each port a run looks at.
//
// SPDX-FileCopyrightText: 2026 The portprime developers
// SPDX-License-Identifier: MIT
#ifndef PORTPRIME_VERBOSE_H
#define PORTPRIME_VERBOSE_H

#include "backend.h"

namespace verbose {

// What a run did with a port it opened.
struct Outcome {
    bool set;            // a line setting was asked for
    bool set_ok;         // and applied
    unsigned char param; // the last parameter byte asked for
    int sends, sent;     // bytes asked to be sent, and the ones that left in time
    unsigned char last_byte;
    unsigned char remote; // remote::Scheme: a local line, or how a network serial server took it
};

void left_alone(int port, const backend::PortStory &story);
void primed(int port, const backend::PortStory &story, const Outcome &outcome);

} // namespace verbose

#endif
