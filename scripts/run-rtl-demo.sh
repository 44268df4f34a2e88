#!/usr/bin/env bash
# Starts the processor's RTL (zuv-rtl-sim, the Verilated design) on a virtual port, then the
# panel beside it, the design heard (--play: noise through its I2S pins on the default sound
# device). Closing the panel ends the simulation too. The simulation's --log lines go
# to standard output, so what the hardware did with each unit is seen as the panel sends it.
set -euo pipefail
build=${1:-build}
panel="$build/app/zuv-filter-demo"
sim="$build/rtl/sim/zuv-rtl-sim"

for program in "$panel" "$sim"; do
  if [ ! -x "$program" ]; then
    echo "$(basename "$program") is not built yet ($program missing)"; exit 1
  fi
done

out=$(mktemp)
# The line naming its port comes on standard error (standard output carries only --log lines).
"$sim" --log --play 2> >(tee "$out" >&2) &
sim_pid=$!
trap 'kill $sim_pid 2>/dev/null || true; wait $sim_pid 2>/dev/null || true; rm -f "$out"' EXIT INT TERM
# Wait until the simulation has published its port, so that the dialog lists it.
for _ in $(seq 1 200); do
  grep -q ' on COM' "$out" && break
  kill -0 $sim_pid 2>/dev/null || { echo "zuv-rtl-sim did not start"; exit 1; }
  sleep 0.05
done
"$panel"
