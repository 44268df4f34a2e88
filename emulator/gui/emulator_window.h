#pragma once
// The emulator's window: slot 0's magnitude response, the mute state, both codecs' register
// tables, the counters and the last decoded units. Every setter only stores and schedules a
// repaint; repaints are coalesced to the screen's rate, so callers never wait for painting.
// The setters may be called from any thread; the widgets are updated on the window's thread.

#include "emulator/dsp/q24_coeffs.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zuv::emu {

class EmulatorWindow : public QWidget {
    Q_OBJECT
public:
    explicit EmulatorWindow(QWidget* parent = nullptr);
    ~EmulatorWindow() override;

    // "COM1 (/dev/pts/7)" or similar, shown in the title and the header.
    void SetPortText(const QString& Text);
    void SetSlot0(const Q24Coeffs& Coeffs);
    void SetMuted(bool Muted);
    // Codec 0 or 1, register 0..127, 9-bit value.
    void SetCodecRegister(int Codec, int Reg, int Value);
    // Name/value pairs, shown in the given order.
    void SetCounters(const std::vector<std::pair<QString, std::uint64_t>>& Counters);
    // Appends one line to the list of decoded units (the list keeps the last few hundred).
    void AddUnitLine(const QString& Line);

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
