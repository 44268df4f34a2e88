/*
 * Keeps no state: each sequence is a fixed order of calls on the processor passed in.
 */
#include "app/panel_sequences.h"

namespace zuv {

void SendResetBlock(TFPGAZUV& Processor)
{
    Processor.BeginWrite(0);
    for (std::uint32_t word : ResetBlockWords)
        Processor.WriteLongWord(word);
    Processor.EndWrite();
}

void SendPowerUp(TFPGAZUV& Processor, const std::function<bool()>& Stop)
{
    Processor.InitCodecs();
    // An unset Stop counts as false, so the reset block then always follows.
    if (Stop && Stop())
        return;
    SendResetBlock(Processor);
}

void SendFilterLoad(TFPGAZUV& Processor, TFilterResponse Response, float Cutoff, float Resonance)
{
    Processor.LoadFilter(FilterSlot, Design(Response, Cutoff, Resonance));
}

} // namespace zuv
