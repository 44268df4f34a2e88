#pragma once
// Test support: a private X server (Xvfb) for tests that run real windows. The server names
// its display through a pipe, so no display number is guessed; it is stopped when the object
// goes.

#include "tests/support/child_process.h"

#include <memory>
#include <string>

namespace zuv::test {

class XvfbServer {
public:
    static constexpr int kNameGuardMs = 20000; // hang guard on the server naming its display

    // Starts Xvfb with one screen of Screen ("WIDTHxHEIGHTxDEPTH"), no TCP, and waits until it
    // names its display. Never throws: Started() or Number() tell whether that worked.
    explicit XvfbServer(const std::string& Screen);

    // Whether the server process started.
    bool Started() const { return FServer && FServer->Started(); }
    // The display number as text ("7"); empty when the server named none.
    const std::string& Number() const { return FNumber; }
    // "DISPLAY=:N", for a child's environment; "DISPLAY=:" when the server named none.
    std::string Display() const { return "DISPLAY=:" + FNumber; }

private:
    std::unique_ptr<ChildProcess> FServer;
    std::string FNumber;
};

} // namespace zuv::test
