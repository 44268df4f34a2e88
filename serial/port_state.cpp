/*
 * Gives each port state a fixed text, viewed in a string literal and so valid for the whole run.
 */
#include "serial/port_state.h"

namespace zuv {

std::string_view PortStateText(PortState State)
{
    switch (State) {
    case PortState::Ok:
        return "ok";
    case PortState::Busy:
        return "busy";
    case PortState::LockFile:
        return "lock file";
    case PortState::PermissionDenied:
        return "permission denied";
    case PortState::StaleLink:
        return "stale link";
    case PortState::Missing:
        return "missing";
    case PortState::NotATerminal:
        return "not a terminal";
    case PortState::Console:
        return "console";
    }
    // Reached only by a value that is no enumerator, such as a cast 99.
    return "unknown";
}

} // namespace zuv
