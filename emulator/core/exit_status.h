#pragma once
// The far ends' exit statuses (zuv-emulator, zuv-rtl-sim): done, failure, bad arguments or an
// unusable file.

namespace zuv::emu {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

} // namespace zuv::emu
