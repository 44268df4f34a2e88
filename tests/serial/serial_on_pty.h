#pragma once
// The fixture of the serial unit's tests: one pseudo-terminal offered as COM1 through a private
// ports folder; whatever port a test leaves open is closed after it.
#include "serial/simple232.h"
#include "tests/support/pty_fixture.h"

#include <gtest/gtest.h>

namespace zuv::test {

class SerialOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder.InstallInProcess();
        Folder.Pin(1, Far.SlavePath());
    }
    void TearDown() override { ComClose(); }

    PortsFolder Folder;
    Pty Far;
};

} // namespace zuv::test
