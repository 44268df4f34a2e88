#!/usr/bin/env bash
# Starts the processor emulator on a virtual port and the panel beside it.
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

"$emulator" &
emu=$!
trap 'kill $emu 2>/dev/null || true; wait $emu 2>/dev/null || true' EXIT INT TERM
# Wait until the emulator has published its port, so the dialog lists it.
for _ in $(seq 1 100); do
  d="${XDG_RUNTIME_DIR:-/tmp/zuv-$(id -u)}"
  [ -n "${XDG_RUNTIME_DIR:-}" ] && d="$XDG_RUNTIME_DIR/zuv"
  ls "$d"/COM*.lock >/dev/null 2>&1 && break
  kill -0 $emu 2>/dev/null || { echo "the emulator did not start"; exit 1; }
  sleep 0.05
done
"$panel"
