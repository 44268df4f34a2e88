#!/usr/bin/env bash
# Starts a far end on a virtual port, then the panel beside it; closing the panel ends the far
# end too.
#
#   scripts/run-demo.sh [BUILD] [emulator|rtl]
#
# emulator (the default): the processor emulator, the filter heard (--play: one line, and no
# sound, where there is no audio device); when it is not built, the panel starts alone.
# rtl: the processor's RTL (zuv-rtl-sim, the Verilated design), heard through its I2S pins
# (--play: noise on the default sound device), its --log lines on standard output, so what the
# hardware did with each unit is seen as the panel sends it.
set -euo pipefail
build=${1:-build}
far_end=${2:-emulator}
panel="$build/app/zuv-filter-demo"
case "$far_end" in
  emulator) program="$build/emulator/zuv-emulator"; args=(--play); name="the emulator" ;;
  rtl) program="$build/rtl/sim/zuv-rtl-sim"; args=(--log --play); name="zuv-rtl-sim" ;;
  *) echo "run-demo.sh: the far end is emulator or rtl, not '$far_end'" >&2; exit 2 ;;
esac

if [ ! -x "$panel" ]; then
  echo "zuv-filter-demo is not built yet ($panel missing)"; exit 1
fi
if [ ! -x "$program" ]; then
  if [ "$far_end" = emulator ]; then
    echo "zuv-emulator is not built yet; starting the panel alone"
    exec "$panel"
  fi
  echo "$(basename "$program") is not built yet ($program missing)"; exit 1
fi

out=$(mktemp)
# The line naming its port comes on standard error (standard output carries only --log lines).
"$program" "${args[@]}" 2> >(tee "$out" >&2) &
far=$!
trap 'kill $far 2>/dev/null || true; wait $far 2>/dev/null || true; rm -f "$out"' EXIT INT TERM
# Wait until the far end has published its port, so that the dialog lists it.
for _ in $(seq 1 200); do
  grep -q ' on COM' "$out" && break
  kill -0 $far 2>/dev/null || { echo "$name did not start"; exit 1; }
  sleep 0.05
done
"$panel"
