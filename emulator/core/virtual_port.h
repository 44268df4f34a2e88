#pragma once
// The emulator's end of a virtual serial line: a pseudo-terminal in raw mode, offered to the
// panel as COMn through the ports folder ($XDG_RUNTIME_DIR/zuv, or /tmp/zuv-<uid> when
// XDG_RUNTIME_DIR is unset or empty; created with mode 0700 when missing).
//
// Publishing: the symbolic link COMn -> /dev/pts/<k> and beside it the lock file COMn.lock,
// flock-ed for the whole life of the object. Without --port, n is the lowest of 1..9 that has
// no entry, or whose entry is stale (a lock file that nobody holds: a killed emulator), which
// is then taken over. The destructor removes the link (if it still points at our terminal) and
// the lock file; a pin set by the user (a COMn without a lock file) is never touched.
//
// The emulator keeps one descriptor of the slave side open itself, so the line stays up while
// clients come and go (no hang-up, no EIO on the master between them). A client that dies
// without leaving exclusive mode would lock everybody else out of the terminal for as long as
// it exists; ReleaseStaleExclusive() undoes that once nobody holds the client's flock any more.
// Pseudo-terminals have no modem lines; nothing here touches DTR/RTS.

#include "serial/byte_string.h"

#include <memory>
#include <optional>
#include <string>

namespace zuv::emu {

class VirtualPort {
public:
    static constexpr int kFirstNumber = 1;
    static constexpr int kLastNumber = 9;

    // Creates the terminal and publishes it as COM<Number> (or the first free number). Returns
    // nullptr with a one-line Error when the folder is unsafe or cannot be made, the number is
    // taken, no number is free, or the terminal cannot be created.
    static std::unique_ptr<VirtualPort> Open(std::optional<int> Number, std::string& Error);

    struct Key {
    private:
        friend class VirtualPort;
        Key() = default;
    };
    explicit VirtualPort(Key) {}
    ~VirtualPort();
    VirtualPort(const VirtualPort&) = delete;
    VirtualPort& operator=(const VirtualPort&) = delete;

    int Number() const { return FNumber; }
    const std::string& SlavePath() const { return FSlavePath; }
    const std::string& LinkPath() const { return FLinkPath; }
    const std::string& LockPath() const { return FLockPath; }
    int MasterFd() const { return FMaster; }

    enum class ReadStatus {
        Data,     // Out holds what was waiting (at most one read's worth)
        Nothing,  // nothing waiting right now
        NoClient, // nobody has the other end open (EIO; not expected while the slave is held)
        Failed,   // any other read error
    };
    // Non-blocking read from the master; Out is replaced.
    ReadStatus Read(ByteString& Out);

    // Clears the terminal's exclusive mode when it is set but no process holds a flock on the
    // terminal: the client that set it is gone (a live client takes its flock before it sets
    // exclusive mode and keeps it until after it clears it). Returns true when it cleared it.
    bool ReleaseStaleExclusive();

    // The ports folder this process uses (it may not exist yet). Never fails.
    static std::string PortsFolder();

private:
    bool Claim(int Number, std::string& Error);
    void Unpublish();

    int FMaster = -1;
    int FSlaveHold = -1;
    int FLock = -1;
    int FNumber = 0;
    std::string FSlavePath;
    std::string FFolder;
    std::string FLinkPath;
    std::string FLockPath;
};

} // namespace zuv::emu
