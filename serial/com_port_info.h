#pragma once
// One COM number and what stands behind it, as the platform's port mapping reports it.

#include "serial/port_state.h"

#include <string>

namespace zuv {

struct ComPortInfo {
    int number = 0;          // the n of COMn, 1 and up; 0 for a device that gets no number
    std::string device;      // the device an open uses
    std::string description; // adapter description where known, else empty
    bool pinned = false;     // true when the user assigned the number (the ports folder)
    // What the mapping knows without opening anything: Ok when an open may be tried, else why
    // it must not be (StaleLink, Missing, NotATerminal, Console).
    PortState state = PortState::Ok;
};

} // namespace zuv
