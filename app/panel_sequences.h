#pragma once
// The sequences the panel sends to the processor, written once for the controller (TfrmMain)
// and for zuv-ctl, which re-enacts the panel from the shell: the reset block, what a processor
// that has just been powered needs (at start-up and when a lost port comes back), one filter
// load, and the start-up's setting and loads. Plain functions on a processor object; no
// window, no timer.

#include "design/filter_response.h"
#include "design/panel_grid.h"
#include "device/fpga_zuv.h"

#include <functional>

namespace zuv {

// ResetProcessor's bytes: ResetBlockWords as one block write from register 0.
void SendResetBlock(TFPGAZUV& Processor);

// What a processor needs before its first filter: both codec set-ups (InitCodecs), then the
// reset block. Stop, when set, is asked after the codec set-ups; true leaves the reset block
// unsent (zuv-ctl stops a run at its first failed write).
void SendPowerUp(TFPGAZUV& Processor, const std::function<bool()>& Stop = {});

// SendFilter's bytes: the design of Response at the note Cutoff and the resonance Resonance,
// loaded into FilterSlot.
void SendFilterLoad(TFPGAZUV& Processor, TFilterResponse Response, float Cutoff, float Resonance);

// The setting start-up gives the panel: the low pass with tbCutoff at 400 (note 80) and tbRes
// at -20 (resonance 0.2), the positions start-up sets from StartCutoff and StartResonance.
inline constexpr TFilterResponse StartResponse = TFilterResponse::LowPass;
inline constexpr int StartCutoffPosition = CutoffPositionOf(StartCutoff);
inline constexpr int StartResonancePosition = ResonancePositionOf(StartResonance);

// The loads of that setting that start-up sends: one from the change event of each slider as
// it is set, one from the click event of the response button, and one directly.
inline constexpr int StartUpLoads = 4;

} // namespace zuv
