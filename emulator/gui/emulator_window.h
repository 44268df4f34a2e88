#pragma once
// The emulator's window: the running slot's magnitude response, the mute state, whether the
// filter is heard (a switch for the sound, and its output), both codecs' register tables, the
// counters and the last decoded units. Every setter only stores and schedules a repaint;
// repaints are coalesced to the screen's rate, so callers never wait for painting. The
// setters may be called from any thread; the widgets are updated on the window's thread.

#include "emulator/dsp/q24_coeffs.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zuv::emu {

// The emulator's application id ("zuv-emulator", the name of its desktop entry) and its icon:
// the icon theme's, else the one built into the program.
inline constexpr const char* kEmulatorAppId = "zuv-emulator";
QIcon EmulatorIcon();

class EmulatorWindow : public QWidget {
    Q_OBJECT
public:
    explicit EmulatorWindow(QWidget* parent = nullptr);
    ~EmulatorWindow() override;

    // "COM1 (/dev/pts/7)" or similar, shown in the title and the header.
    void SetPortText(const QString& Text);
    void SetRunningSlot(const Q24Coeffs& Coeffs);
    void SetMuted(bool Muted);
    // Codec 0 or 1, register 0..127, 9-bit value.
    void SetCodecRegister(int Codec, int Reg, int Value);
    // Name/value pairs, shown in the given order.
    void SetCounters(const std::vector<std::pair<QString, std::uint64_t>>& Counters);
    // Appends one line to the list of decoded units (the list keeps the last few hundred).
    void AddUnitLine(const QString& Line);
    // Whether the filter is heard: playing or not, on which output ("default"), and why it could
    // not start (one line; empty when it did or was not asked to). From the window's thread.
    void SetSound(bool Playing, const QString& Output, const QString& Problem = {});

signals:
    // The user switched the sound on (true) or off. The switch shows what SetSound says next.
    void SoundSwitched(bool On);

protected:
    // The first time: the window takes a size that fits its screen (FitToScreen).
    void showEvent(QShowEvent* Event) override;
    // The page's resizes: the counters take as many columns as its width holds.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FitToScreen();
    void PlaceCounters();
    void ScheduleFlush();
    void Flush();
    void ApplyMute(bool Muted);
    void ShowCounters(const std::vector<std::pair<QString, std::uint64_t>>& Counters);

    struct Impl;
    std::unique_ptr<Impl> FImpl;
    bool FFitted = false;
};

} // namespace zuv::emu
