#!/usr/bin/env bash
# Mutation check of the gate-level tests (tests/gate): shows that a one-bit change in the
# synthesized netlist of each of the core's modules is caught by them.
#
# Usage: scripts/mutate-netlist.sh [OUT] [PER_MODULE]     (OUT defaults to build-mutate, PER_MODULE
# to 8; SEED=N picks other LUTs and bits, JOBS=N runs that many at once)
#
# The core (zuv_core and the modules of rtl/'s own source list) is synthesized as the gate-level
# tests synthesize it (synth_ice40 -dsp), once as they run it and once for the slow clock their
# heartbeat test uses, with its modules kept apart (-noflatten) so that every cell belongs to one
# module. Every LUT is made a zuv_mutable_lut4 with a number, the gate-level tests of the core
# are built once against those netlists and run once per mutant: the flip of one bit of one LUT's
# truth table, PER_MODULE of them drawn at random in every module of each netlist among the bits
# the LUT's inputs can reach (an input tied to a constant rules out half). A mutant is caught
# when the tests report an output of the netlist differing from the RTL's. A run without a
# mutant must pass first. Prints one line per module (LUTs, mutants, caught) and every mutant
# not caught, and exits 1 when a module has none caught in either netlist. Not part of make
# test: it takes some minutes.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-build-mutate}
per_module=${2:-8}
seed=${SEED:-1}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in yosys verilator cmake g++ awk; do
  command -v "$tool" >/dev/null || { echo "mutate-netlist: $tool not found (scripts/install-deps.sh test installs it)" >&2; exit 1; }
done

# The core's sources, as rtl/sources.cmake lists them.
sources=$(cmake -P "$root/rtl/proof/core_sources.cmake")
[ -n "$sources" ] || { echo "mutate-netlist: no source list from rtl/sources.cmake" >&2; exit 1; }

# The variants the gate-level tests of the core run: name, parameters, first LUT number, tests.
variants=(
  "zuv_core - 0 GateCore.*"
  "zuv_core_slow_clock CLK_HZ=64000,BAUD=2000 100000 GateCoreSlowClock.*"
)

# Every SB_LUT4 a numbered zuv_mutable_lut4. The map gives each number its variant, its module
# (a module's parameterised copy, \$paramod...\NAME\..., is named by NAME) and the bits of its
# truth table that its inputs can reach: an input tied to a constant rules out half of them.
cmake -DYOSYS="$(command -v yosys)" -DOUT="$out" -P "$root/rtl/proof/netlist.cmake"
: > "$out/luts.txt"
for v in "${variants[@]}"; do
  read -r name params first tests <<< "$v"
  [ "$params" = - ] && params=
  echo "Synthesizing $name with its modules kept apart"
  cmake -DYOSYS="$(command -v yosys)" -DTOP=zuv_core -DNAME="$name" -DSOURCES="$sources" \
    -DPARAMS="$params" -DOUT="$out" -DHIERARCHY=ON -P "$root/rtl/proof/netlist.cmake"
  awk -v map="$out/luts.txt" -v variant="$name" -v id="$first" '
    /^module / {
      module = $2; sub(/\(.*/, "", module); sub(/^\\/, "", module)
      if (module ~ /^\$paramod/) { split(module, part, "\\"); module = part[2] }
    }
    /^  SB_LUT4 #\($/ { ++id; lut = 1; split("", tied)
                       print "  zuv_mutable_lut4 #("; print "    .ID(" id "),"; next }
    lut && /^    \.I[0-3]\(1.h[01]\),?$/ { tied[substr($0, 7, 1) + 0] = substr($0, 12, 1) + 0 }
    lut && /^  \);$/ {
      bits = ""
      for (b = 0; b < 16; ++b) {
        ok = 1
        for (k in tied) if (int(b / 2 ^ k) % 2 != tied[k]) ok = 0
        if (ok) bits = bits (bits == "" ? "" : ",") b
      }
      print id, variant, module, bits >> map
      lut = 0
    }
    { print }
  ' "$out/${name}_netlist.v" > "$out/${name}_mutable.v"
done

echo "Building the gate-level tests of the core against the mutable netlists"
vl=(-Wno-fatal -Wno-lint -Wno-style -Wno-TIMESCALEMOD -Wno-COMBDLY -Wno-UNOPTFLAT
    +define+NO_ICE40_DEFAULT_ASSIGNMENTS --x-assign 0 --x-initial 0 -O3 --cc --build -j "$jobs"
    -CFLAGS -O1)
IFS=, read -r -a source_files <<< "$sources"
models=()
for v in "${variants[@]}"; do
  read -r name params _ _ <<< "$v"
  gparams=()
  [ "$params" = - ] || for p in ${params//,/ }; do gparams+=("-G$p"); done
  verilator "${vl[@]}" "${gparams[@]}" --top-module zuv_core --prefix "Vgold_$name" -Mdir "$out/gold_$name" \
    "${source_files[@]}" >/dev/null
  verilator "${vl[@]}" --top-module zuv_core --prefix "Vgate_$name" -Mdir "$out/gate_$name" \
    "$out/${name}_mutable.v" "$out/ice40_cells_sim.v" "$root/tests/gate/zuv_mutable_lut4.v" >/dev/null
  models+=(-I"$out/gold_$name" -I"$out/gate_$name" "$out/gold_$name/Vgold_${name}__ALL.a" "$out/gate_$name/Vgate_${name}__ALL.a")
done
# The debug map, as the build makes it from the core.
cmake -DCORE="$root/rtl/zuv_core.v" -DOUT="$out/generated/rtl/sim/debug_map.h" -P "$root/rtl/sim/debug_map.cmake"
vinc=/usr/share/verilator/include
g++ -std=c++20 -O2 -w -I"$root" -I"$out" -I"$out/generated" -I"$vinc" -I"$vinc/vltstd" \
  "$root/tests/gate/gate_core_test.cpp" "$root/rtl/sim/uart_sender.cpp" "$root/rtl/sim/i2s_far_end.cpp" \
  "$vinc/verilated.cpp" "$vinc/verilated_threads.cpp" "${models[@]}" \
  -lgtest_main -lgtest -pthread -o "$out/gate_core_mutants"

echo "Running the tests without a mutant"
if ! "$out/gate_core_mutants" >"$out/run_none.log" 2>&1; then
  echo "mutate-netlist: the tests fail on the netlists without a mutant (see $out/run_none.log)" >&2
  exit 1
fi

# PER_MODULE mutants in every module of every variant, drawn from all its (LUT, bit) pairs whose
# bit the LUT's inputs can reach (all of them in a module with fewer): lines "ID BIT TESTS".
: > "$out/mutants.txt"
for v in "${variants[@]}"; do
  read -r name _ _ tests <<< "$v"
  for module in $(awk -v n="$name" '$2 == n {print $3}' "$out/luts.txt" | sort -u); do
    awk -v n="$name" -v m="$module" '$2 == n && $3 == m { k = split($4, bit, ","); for (i = 1; i <= k; ++i) print $1, bit[i] }' \
        "$out/luts.txt" \
      | shuf --random-source=<(yes "$seed$name$module") -n "$per_module" | sed "s|\$| $tests|" >> "$out/mutants.txt"
  done
done

run() { # run ID BIT TESTS: prints "ID BIT caught|missed|..."
  if ZUV_GATE_PLUSARGS="+mutant=$1 +mutant_bit=$2" "$out/gate_core_mutants" --gtest_fail_fast \
       --gtest_filter="$3" >"$out/run_$1_$2.log" 2>&1; then
    echo "$1 $2 missed"
  elif grep -q "in the netlist" "$out/run_$1_$2.log"; then
    echo "$1 $2 caught"
  else
    echo "$1 $2 failed-otherwise"
  fi
}
export -f run
export out
echo "Running $(wc -l < "$out/mutants.txt") mutants, $jobs at a time"
xargs -P "$jobs" -L 1 bash -c 'run "$0" "$1" "$2"' < "$out/mutants.txt" > "$out/results.txt"

status=0
printf '%-20s %-18s %6s %8s %7s\n' variant module LUTs mutants caught
while read -r name module; do
  read -r luts tried caught < <(awk -v n="$name" -v m="$module" '
    NR == FNR { if ($2 == n && $3 == m) { ++l; in_module[$1] = 1 } next }
    in_module[$1] { ++t; if ($3 == "caught") ++c } END { print l + 0, t + 0, c + 0 }' \
    "$out/luts.txt" "$out/results.txt")
  printf '%-20s %-18s %6d %8d %7d\n' "$name" "$module" "$luts" "$tried" "$caught"
done < <(awk '{print $2, $3}' "$out/luts.txt" | sort -u)
# Every module must have a mutant caught in some variant.
for module in $(awk '{print $3}' "$out/luts.txt" | sort -u); do
  awk -v m="$module" 'NR == FNR { if ($3 == m) in_module[$1] = 1; next } in_module[$1] && $3 == "caught" { found = 1 }
    END { exit !found }' "$out/luts.txt" "$out/results.txt" \
    || { echo "no mutant of $module caught"; status=1; }
done
awk 'NR == FNR { where[$1] = $2 " " $3; next } $3 != "caught" { print "not caught: LUT " $1 " (" where[$1] ") bit " $2 ": " $3 }' \
  "$out/luts.txt" "$out/results.txt"
exit $status
