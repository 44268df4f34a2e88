#!/usr/bin/env bash
# zuv-rtl-sim's memory over a long session: its resident size (VmRSS) after the given numbers of
# minutes of a sweep's bytes (zuv-ctl's sweep, 4000 bytes a second) sent through its port, each
# minute's log lines read before the next minute is sent, so that the design has simulated it.
#
#   scripts/rtl-sim-memory.sh [BUILD_DIR] [MINUTES...]     (default build, 1 10)
#
# A private XDG_RUNTIME_DIR whose ports folder pins COM2..COM9 to nothing; the machine's own
# serial ports are never looked at. The simulation runs faster than the line, about 1.4 minutes
# of a sweep a minute.
set -euo pipefail
build=${1:-build}
shift || true
marks=("${@:-1 10}")
read -r -a marks <<<"${marks[*]}"
sim="$build/rtl/sim/zuv-rtl-sim"
ctl="$build/tools/zuv-ctl"
emu="$build/emulator/zuv-emulator"
for p in "$sim" "$ctl" "$emu"; do
  [ -x "$p" ] || { echo "rtl-sim-memory: $p is not built" >&2; exit 1; }
done

rt=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$rt"
}
trap cleanup EXIT
mkdir -m 700 "$rt/zuv"
for n in 2 3 4 5 6 7 8 9; do ln -s "$rt/no-device-$n" "$rt/zuv/COM$n"; done
export XDG_RUNTIME_DIR=$rt

"$ctl" --dry-run sweep --seconds 60 >"$rt/minute.bin"
per_minute=$("$emu" decode "$rt/minute.bin" | wc -l)

"$sim" --port 1 --log >"$rt/log.txt" 2>"$rt/err.txt" &
pid=$!
for _ in $(seq 1 200); do
  grep -q ' on COM1 ' "$rt/err.txt" && break
  sleep 0.05
done
slave=$(sed -n 's/.* on COM1 (\(.*\))$/\1/p' "$rt/err.txt")
[ -n "$slave" ] || { echo "rtl-sim-memory: zuv-rtl-sim did not offer its port" >&2; exit 1; }
exec 3<>"$slave"
stty -F "$slave" raw -echo

last=${marks[-1]}
sent=0
start=$(date +%s)
for m in $(seq 1 "$last"); do
  cat "$rt/minute.bin" >&3
  sent=$((sent + per_minute))
  while [ "$(wc -l <"$rt/log.txt")" -lt "$sent" ]; do sleep 0.2; done
  for mark in "${marks[@]}"; do
    if [ "$mark" = "$m" ]; then
      rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
      printf 'after %s minute(s) of a sweep'"'"'s bytes (%s bytes): VmRSS %s KiB (%s s)\n' \
        "$m" "$((m * $(stat -c %s "$rt/minute.bin")))" "$rss" "$(($(date +%s) - start))"
    fi
  done
done
