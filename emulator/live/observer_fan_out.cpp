/*
 * Each event walks one list of borrowed pointers and calls the observers one after another, so a
 * slow one delays those behind it, and none may call Add from inside an event, which could
 * invalidate the running loop.
 */
#include "emulator/live/observer_fan_out.h"

namespace zuv::emu {

void ObserverFanOut::Add(EmulatorSession::Observer* Obs)
{
    // Dropping null here lets the loops below call through each pointer unchecked.
    if (Obs)
        FObservers.push_back(Obs);
}

void ObserverFanOut::OnUnitLine(const std::string& Line)
{
    for (EmulatorSession::Observer* o : FObservers)
        o->OnUnitLine(Line);
}

void ObserverFanOut::OnRunningSlot(const Q24Coeffs& Coeffs)
{
    for (EmulatorSession::Observer* o : FObservers)
        o->OnRunningSlot(Coeffs);
}

void ObserverFanOut::OnMuted(bool Muted)
{
    for (EmulatorSession::Observer* o : FObservers)
        o->OnMuted(Muted);
}

void ObserverFanOut::OnStatusRequest()
{
    for (EmulatorSession::Observer* o : FObservers)
        o->OnStatusRequest();
}

void ObserverFanOut::OnCodecWrite(const CodecBus::Write& W)
{
    for (EmulatorSession::Observer* o : FObservers)
        o->OnCodecWrite(W);
}

} // namespace zuv::emu
