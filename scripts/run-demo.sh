#!/usr/bin/env bash
# Starts the processor emulator on a virtual port, then the panel beside it.
# Closing the panel ends the emulator too.
set -euo pipefail
build=${1:-build}
panel="$build/app/zuv-filter-demo"
emulator="$build/emulator/zuv-emulator"

if [ ! -x "$panel" ]; then
  echo "zuv-filter-demo is not built yet ($panel missing)"; exit 1
fi
if [ ! -x "$emulator" ]; then
  echo "zuv-emulator is not built yet; starting the panel alone"
  exec "$panel"
fi

out=$(mktemp)
# --play: the filter is heard as well as seen (one line, and no sound, where there is no audio device).
# The line naming its port comes on standard error (standard output carries only --log lines).
"$emulator" --play 2> >(tee "$out" >&2) &
emu=$!
trap 'kill $emu 2>/dev/null || true; wait $emu 2>/dev/null || true; rm -f "$out"' EXIT INT TERM
# Wait until the emulator has published its port, so that the dialog lists it.
for _ in $(seq 1 200); do
  grep -q ' on COM' "$out" && break
  kill -0 $emu 2>/dev/null || { echo "the emulator did not start"; exit 1; }
  sleep 0.05
done
"$panel"
