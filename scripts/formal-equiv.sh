#!/usr/bin/env bash
# Formal equivalence of the processor's modules and their iCE40 netlists (make formal): each
# module of rtl/'s own source list, on its own and with its default parameters, proven equal to
# what synth_ice40 -dsp makes of it by Yosys' equiv_opt (rtl/proof/equiv.cmake), JOBS at a time.
# Prints one line per module with its time, and exits 1 when one is not proven.
#
# Left out, with the reason, and covered instead by the gate-level tests (tests/gate):
#   zuv_core        the composition of the others, the filter and the receiver among them
#   zuv_biquad      its 32 x 24 multiply is beyond the induction in reasonable time; the DSP
#                   blocks it maps to are checked on the vectors of tests/gate's multiply test
#   zuv_uart_rx     its netlist agrees with the RTL only from reachable states (Yosys drops
#                   the low bits of the bit-time accumulator, which stay 0 from reset, and
#                   re-encodes the state machine), which induction from any state cannot see
#   zuv_codec_mirror  it keeps the data line's level of the step before, which it never reads;
#                   synthesis drops that bit, and the induction cannot prove a signal that is gone
# Usage: scripts/formal-equiv.sh [OUT]   (OUT defaults to build/formal)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build/formal}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$out"
out=$(cd "$out" && pwd)
command -v yosys >/dev/null || { echo "formal-equiv: yosys not found (scripts/install-deps.sh fpga installs it)" >&2; exit 1; }

sources=$(cmake -P "$root/rtl/proof/core_sources.cmake")
[ -n "$sources" ] || { echo "formal-equiv: no source list from rtl/sources.cmake" >&2; exit 1; }
left_out=" zuv_core zuv_biquad zuv_uart_rx zuv_codec_mirror "

modules=()
for file in ${sources//,/ }; do
  module=$(basename "$file" .v)
  [[ $left_out == *" $module "* ]] || modules+=("$module")
done

prove() { # prove MODULE: one line, "MODULE proven in N s" or why not
  local start=$SECONDS
  if cmake -DYOSYS="$(command -v yosys)" -DMODULE="$1" -DSOURCES="$sources" -DOUT="$out" \
       -P "$root/rtl/proof/equiv.cmake" >"$out/$1_equiv.out" 2>&1; then
    echo "$1 proven in $((SECONDS - start)) s"
  else
    echo "$1 NOT PROVEN after $((SECONDS - start)) s: $(grep -m1 -o 'ERROR: .*' "$out/$1_equiv.log" || echo "see $out/$1_equiv.out")"
  fi
}
export -f prove
export sources out root

start=$SECONDS
printf '%s\n' "${modules[@]}" | xargs -P "$jobs" -I{} bash -c 'prove {}' | tee "$out/results.txt"
echo "formal-equiv: ${#modules[@]} modules in $((SECONDS - start)) s"
! grep -q "NOT PROVEN" "$out/results.txt"
