#pragma once
// Hands everything the session decodes to each of several observers (the log, the window, the
// sound), in the order they were added.

#include "emulator/core/emulator_session.h"

#include <vector>

namespace zuv::emu {

class ObserverFanOut : public EmulatorSession::Observer {
public:
    // Obs may be null (nothing is added); it must outlive this object's use.
    void Add(EmulatorSession::Observer* Obs);

    void OnUnitLine(const std::string& Line) override;
    void OnRunningSlot(const Q24Coeffs& Coeffs) override;
    void OnMuted(bool Muted) override;
    void OnCodecWrite(const CodecBus::Write& W) override;
    void OnStatusRequest() override;

private:
    std::vector<EmulatorSession::Observer*> FObservers;
};

} // namespace zuv::emu
