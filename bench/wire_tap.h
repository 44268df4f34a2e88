#pragma once
// The far end of the panel's serial line for measurements: a pseudo-terminal whose master a
// reader thread drains as fast as bytes come, feeding a TWireCounter. The slave side is what
// the panel opens; it is held open here too, so the master never sees the line hang up.

#include "bench/wire_counter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zuv::bench {

class TWireTap {
public:
    // Opens the pseudo-terminal and starts the reader. Throws std::runtime_error on failure.
    explicit TWireTap(bool KeepMarks = true);
    // Stops the reader and closes both sides.
    ~TWireTap();
    TWireTap(const TWireTap&) = delete;
    TWireTap& operator=(const TWireTap&) = delete;

    const std::string& SlavePath() const { return FSlavePath; }
    // The slave side held open here: writes to it reach the reader as the panel's would.
    int SlaveFd() const { return FSlaveHold; }

    // Runs Use on the counter while the reader is held off.
    void Inspect(const std::function<void(TWireCounter&)>& Use);
    std::uint64_t Bytes();
    std::uint64_t Loads();
    // Waits until at least Count bytes have come; false when Timeout passed first.
    bool WaitForBytes(std::uint64_t Count, std::chrono::milliseconds Timeout);
    // The largest number of bytes found waiting at one read since the last call (how far the
    // reader ever was behind the writer).
    std::size_t TakeMaxBacklog() { return FMaxBacklog.exchange(0); }

private:
    void Run();

    int FMaster = -1;
    int FSlaveHold = -1;
    int FWake = -1; // eventfd that ends the reader
    std::string FSlavePath;
    std::mutex FLock;
    TWireCounter FCounter;
    std::atomic<std::size_t> FMaxBacklog{0};
    std::thread FReader;
};

} // namespace zuv::bench
