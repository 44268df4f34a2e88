#pragma once
// Test support: real pseudo-terminals offered as COM numbers through a private ports folder.
// Nothing here touches the machine's own serial devices: the in-process mapping is given the
// private folder and an empty hardware list.

#include "common/byte_string.h"
#include "tests/support/wire_bytes.h" // Hex() for assertion messages

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace zuv::test {

// A private ports folder: <tmp>/zuv, owned by us, mode 0700. The runtime dir <tmp> can be
// handed to child processes as XDG_RUNTIME_DIR.
class PortsFolder {
public:
    PortsFolder();
    ~PortsFolder();
    PortsFolder(const PortsFolder&) = delete;
    PortsFolder& operator=(const PortsFolder&) = delete;

    const std::string& RuntimeDir() const { return FRuntimeDir; }
    const std::string& Path() const { return FPath; } // RuntimeDir()/zuv
    // A made-up sysfs root, RuntimeDir()/sys, empty unless a test fills it: the mapping and
    // the probe read it instead of the machine's /sys, so no active console of the machine
    // changes what a test sees.
    const std::string& SysRoot() const { return FSysRoot; }

    // Points COMn at Target (a symbolic link; the target need not exist).
    void Pin(int Number, const std::string& Target);
    void Unpin(int Number);
    // Pins every number from First to Last that is not pinned yet to a target that does not
    // exist: those numbers are taken (no hardware port gets them) and none can be opened.
    void PinMissing(int First, int Last);

    // Makes the in-process mapping read this folder and SysRoot() and see no hardware ports.
    void InstallInProcess() const;

private:
    std::string FRuntimeDir;
    std::string FPath;
    std::string FSysRoot;
};

// One pseudo-terminal: the test holds the master (the far end); the slave is what the product
// opens. The master is in raw mode and non-blocking.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& SlavePath() const { return FSlavePath; }
    int MasterFd() const { return FMaster; }

    // Reads what the product wrote until Count bytes have come or Timeout passes.
    ByteString Read(std::size_t Count, std::chrono::milliseconds Timeout = std::chrono::milliseconds(2000));
    // Reads until nothing has arrived for Quiet (or Timeout passes in all).
    ByteString ReadUntilQuiet(std::chrono::milliseconds Quiet = std::chrono::milliseconds(100),
                              std::chrono::milliseconds Timeout = std::chrono::milliseconds(5000));
    // Discards whatever is waiting.
    void Drain();
    // Sends bytes to the product (the far end talking back). Returns false on failure.
    bool Write(ByteView Data);
    // Closes the master: the far end goes away.
    void CloseMaster();

private:
    int FMaster = -1;
    int FSlaveHold = -1; // keeps the slave side alive while the product has it closed
    std::string FSlavePath;
};

} // namespace zuv::test
