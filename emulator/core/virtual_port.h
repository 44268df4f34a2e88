#pragma once
// The emulator's end of a virtual serial line: a pseudo-terminal in raw mode, offered to the
// panel as COMn through the ports folder ($XDG_RUNTIME_DIR/zuv, or /tmp/zuv-<uid> when
// XDG_RUNTIME_DIR is unset or empty; created with mode 0700 when missing).
//
// Publishing: the symbolic link COMn and beside it the lock file COMn.lock, flock-ed for the
// whole life of the object. Without --port, n is the lowest of 1..9 that has no entry, or
// whose entry is stale (a lock file that nobody holds: a killed emulator), which is then taken
// over. The destructor removes the link (if it is still ours) and the lock file; a pin set by
// the user (a COMn without a lock file) is never touched. So does a fatal error of the toolkit
// (GLib's, when a descriptor cannot be had) or an abort, which end the process past every
// destructor: the one port a process has published is removed on SIGTRAP (then status 1, the
// toolkit having said why) and SIGABRT (which then goes on).
//
// The emulator keeps one descriptor of the slave side open itself, so the line stays up while
// clients come and go (no hang-up, no EIO on the master between them). The link leads to the
// terminal through that descriptor: COMn -> /proc/<our pid>/fd/<n>. While we live that opens
// our terminal like /dev/pts/<k> does; once we are gone it leads nowhere, so a dead
// emulator's entry is stale on its own, even without its lock file and even after the
// terminal's number went to somebody else's new terminal. (Only where /proc does not lead to
// our terminal, the link names /dev/pts/<k> itself.)
//
// A client that dies without leaving exclusive mode would lock everybody else out of the
// terminal for as long as it exists. ReleaseStaleExclusive() undoes that, but only when no
// process other than the emulator has the terminal open and nobody holds a flock on it (see
// TerminalWatch): a live client in exclusive mode keeps it, whether or not it took a flock.
// Pseudo-terminals have no modem lines; nothing here touches DTR/RTS.

#include "common/byte_string.h"
#include "common/unique_fd.h"
#include "emulator/core/terminal_watch.h"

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
    const std::string& LinkTarget() const { return FLinkTarget; }
    const std::string& LockPath() const { return FLockPath; }
    int MasterFd() const { return FMaster.Get(); }
    // Turns readable when other programs opened or closed the terminal: call
    // ReleaseStaleExclusive() then. -1 when there is no such word: call it from time to time.
    int OpensFd() const { return FWatch->Fd(); }

    enum class ReadStatus {
        Data,     // Out holds what was waiting (at most one read's worth)
        Nothing,  // nothing waiting right now
        NoClient, // nobody has the other end open (EIO; not expected while the slave is held)
        Failed,   // any other read error
    };
    // Non-blocking read from the master; Out is replaced.
    ReadStatus Read(ByteString& Out);

    // Writes Bytes to the other end, without waiting: nothing is written while more than
    // MaxUnread bytes sent before are still unread there (nobody is reading), and a full
    // terminal takes what fits. Returns true when all of Bytes was written.
    bool Send(ByteView Bytes, std::size_t MaxUnread);

    // Clears the terminal's exclusive mode when it is set while no other process has the
    // terminal open: whoever set it is gone. Returns true when it cleared it.
    bool ReleaseStaleExclusive();

    // The ports folder this process uses (it may not exist yet). Never fails.
    static std::string PortsFolder();

private:
    enum class ClaimResult { Claimed, Taken, Failed };
    ClaimResult Claim(int Number, std::string& Error);
    void Unpublish();

    UniqueFd FMaster;
    UniqueFd FSlaveHold;
    UniqueFd FLock;
    std::optional<TerminalWatch> FWatch;
    int FNumber = 0;
    std::string FSlavePath;
    std::string FLinkTarget;
    std::string FFolder;
    std::string FLinkPath;
    std::string FLockPath;
    bool FFatalCleanup = false; // this port's entry is what a fatal signal removes
};

} // namespace zuv::emu
