#pragma once
// A port that went away, watched for its return. A COM number is only a name: once the device
// behind it has gone, the number may come to lead somewhere else (a second adapter moving up,
// another pinned target). The watch therefore remembers which device the number led to when it
// was opened, its identity, and reports the number as back only when it leads to that same
// device again and the mapping says it may be opened.
//
// The watch reads the mapping four times a second at most and only while it exists; it opens
// nothing, and it looks at no number but its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace zuv {

// What tells the device behind COM<Number> from any other, as PlatformPortIdentity words it;
// empty when nothing stands behind the number or the device cannot be told apart. Opens
// nothing.
std::string ComPortIdentity(int Number);

class TPortReturnWatch {
public:
    // The longest wait between two looks at the mapping.
    static constexpr int LookIntervalMs = 250;

    // Starts watching COM<Number> for the device known as Identity (ComPortIdentity, taken
    // while it was there). OnReturn runs on this thread's event loop at every look that finds
    // the number leading to that device with nothing against opening it; the owner ends the
    // watch by destroying it, typically once its open has gone through.
    TPortReturnWatch(int Number, std::string Identity, std::function<void()> OnReturn);
    ~TPortReturnWatch();

    TPortReturnWatch(const TPortReturnWatch&) = delete;
    TPortReturnWatch& operator=(const TPortReturnWatch&) = delete;

    int Number() const { return FNumber; }
    const std::string& Identity() const { return FIdentity; }
    // How many times the watch has looked at the mapping so far.
    std::uint64_t Looks() const { return FLooks; }

private:
    void Look();

    int FNumber;
    std::string FIdentity;
    std::function<void()> FOnReturn;
    std::unique_ptr<QTimer> FTimer;
    std::uint64_t FLooks = 0;
};

} // namespace zuv
