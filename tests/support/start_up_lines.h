#pragma once
// Test support: the far end's unit lines for what the panel sends when it starts (both codecs
// set up, the reset block, the default low pass loaded into slot 0), written by hand from the
// published blocks and codec set-up.

#include <string>

namespace zuv::test {

// Codec set-up: registers 15, 0..9 with their values; register 7 differs (046 and 006).
inline const std::string kCodec0 = "codec 582 states => c0.r15=000 c0.r0=117 c0.r1=117 c0.r2=1F9 c0.r3=1F9 c0.r4=012 "
                                   "c0.r5=001 c0.r6=000 c0.r7=046 c0.r8=000 c0.r9=001";
inline const std::string kCodec1 = "codec 582 states => c1.r15=000 c1.r0=117 c1.r1=117 c1.r2=1F9 c1.r3=1F9 c1.r4=012 "
                                   "c1.r5=001 c1.r6=000 c1.r7=006 c1.r8=000 c1.r9=001";
inline const std::string kReset = "frame F1 00 00 00 00 00 00 10 00 08 11 10 00 10 22 10 00 18 33 10 00 00 00 01 => "
                                  "write 0000 x5: 10000000 10110800 10221000 10331800 01000000; reset";
// The default low pass (note 80, resonance 0.2): 184962 369924 184962 30676321 -14638953.
inline const std::string kDefaultCoeffs = "frame F1 00 20 00 82 D2 02 00 04 A5 05 00 82 D2 02 00 61 15 D4 01 97 A0 20 FF => "
                                          "write 2000 x5: 0002D282 0005A504 0002D282 01D41561 FF20A097";
inline const std::string kDefaultCommit = "frame F1 00 20 20 00 05 00 00 => write 2020 x1: 00000500; "
                                          "slot 0 = 184962 369924 184962 30676321 -14638953";

} // namespace zuv::test
