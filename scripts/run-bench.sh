#!/usr/bin/env bash
# Runs every measurement of the panel, the design tool and the emulator on a Release build and
# (re)writes BENCHMARKS.md at the top of the source tree: each figure with the command that
# reproduces it, the machine, medians, and the peer measured in the same run.
#
#   scripts/run-bench.sh [BUILD_DIR]        (default build-bench; `make bench` builds it first)
#   scripts/run-bench.sh --fpga-only        (only §7, the processor on the iCE40: needs no build,
#                                            replaces that section and its summary row alone)
#
# Needs jq, hyperfine, sox, Xvfb and xdotool (scripts/install-deps.sh test installs them); a
# section whose tool is missing is marked as not measured. The panel only ever sees
# pseudo-terminals: every run gets a private ports folder whose COM1 is a wire meter and whose
# COM2..COM9 point at nothing. About three minutes.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
FPGA_ONLY=0
if [ "${1:-}" = "--fpga-only" ]; then
    FPGA_ONLY=1
    shift
fi
BUILD_ARG=${1:-build-bench}
[ -d "$BUILD_ARG" ] || BUILD_ARG="$ROOT/$BUILD_ARG"
if [ "$FPGA_ONLY" = 1 ]; then
    BUILD=$BUILD_ARG # not used by §7
else
    BUILD=$(cd "$BUILD_ARG" && pwd)
fi
OUT="$ROOT/BENCHMARKS.md"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zuv-bench-run-XXXXXX")
chmod 700 "$WORK"

PIDS=()
cleanup() {
    local p
    for p in "${PIDS[@]}"; do
        kill -TERM "$p" 2>/dev/null || true
    done
    for p in "${PIDS[@]}"; do
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

BENCH="$BUILD/bench"
PANEL="$BUILD/app/zuv-filter-demo"
DESIGN="$BUILD/tools/zuv-design"
EMULATOR="$BUILD/emulator/zuv-emulator"
METER="$BENCH/wire_meter"
BODY="$WORK/body.md"
SUMMARY="$WORK/summary.md"
: >"$BODY"
: >"$SUMMARY"

say() { printf '[bench] %s\n' "$*" >&2; }
have() { command -v "$1" >/dev/null 2>&1; }
md() { printf '%s\n' "$@" >>"$BODY"; }
# Shows a command with the build folder written as it was given.
shown() { printf '%s' "$*" | sed "s#$BUILD#$BUILD_ARG#g; s#$WORK#\$WORK#g"; }
# The value of NAME= in a name=value file, or "nan".
val() { local v; v=$(grep -m1 "^$2=" "$1" 2>/dev/null | cut -d= -f2-); printf '%s' "${v:-nan}"; }
# awk arithmetic on numbers: calc 'EXPR' (variables a, b, c from the arguments).
calc() { awk -v a="${2:-0}" -v b="${3:-0}" -v c="${4:-0}" "BEGIN { printf \"%s\", $1 }" </dev/null; }
fmt() { calc "sprintf(\"%.${2}f\", a)" "$1"; }
ms() { calc 'sprintf("%.1f", a * 1000)' "$1"; } # seconds as milliseconds, one decimal
# verdict VALUE OP LIMIT [LIMIT2]: "met" or "**missed**" (op le, ge, within = a within b +- c)
verdict() {
    local ok
    case $2 in
        le) ok=$(calc '(a <= b) ? 1 : 0' "$1" "$3") ;;
        ge) ok=$(calc '(a >= b) ? 1 : 0' "$1" "$3") ;;
        within) ok=$(calc '(a >= b - c && a <= b + c) ? 1 : 0' "$1" "$3" "$4") ;;
    esac
    [ "$ok" = 1 ] && printf 'met' || printf '**missed**'
}
row() { local s="" a; for a in "$@"; do s+=" $a |"; done; printf '|%s\n' "$s" >>"$SUMMARY"; }
# Median of a list of numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# A Google Benchmark JSON value: gbv FILE RUN_NAME_PREFIX AGGREGATE FIELD
gbv() {
    jq -r --arg p "$2" --arg a "$3" --arg f "$4" \
        '[.benchmarks[] | select((.run_name | startswith($p)) and (.aggregate_name // "") == $a)][0][$f] // "nan"' "$1"
}
now_ns() { date +%s%N; }
RUN_TIMED="$BENCH/run_timed"
# timed NAME RUN_TIMED_ARGS...: one run; appends "wall_s cpu_s status" to $WORK/t-NAME.txt
timed() {
    local name=$1; shift
    "$RUN_TIMED" "$@" 2>>"$WORK/timed.err" | awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        printf "%s %.6f %s\n", v["wall_s"], v["user_s"] + v["sys_s"], v["status"] }' >>"$WORK/t-$name.txt"
}
# tstat NAME COLUMN min|median|max (column 1 wall, 2 CPU)
tstat() {
    awk -v c="$2" '{ print $c }' "$WORK/t-$1.txt" | case $3 in
        min) sort -g | head -1 ;;
        max) sort -g | tail -1 ;;
        *) median ;;
    esac
}

# §7: the processor placed and routed for the UP5K, as built by default, and the fmax of the two
# other builds (exactly 48 kHz from a 12.288 MHz oscillator; the design as master of the audio
# clocks).
fpga_section() {
    md "## 7. The processor on an iCE40 UP5K" ""
    if ! have yosys || ! have nextpnr-ice40; then
        md "Not measured: yosys or nextpnr-ice40 missing." ""
        return
    fi
    say "synthesis, place and route of the processor"
    CMD_FPGA="cmake -DOUT=$WORK/fpga -DPCF=rtl/boards/icebreaker.pcf -P rtl/fpga_flow.cmake"
    if ! (cd "$ROOT" && $CMD_FPGA) >"$WORK/fpga.out" 2>&1; then
        md "Not measured: the flow failed ($(grep -m1 'fpga_flow:' "$WORK/fpga.out" || echo 'see its output'))." ""
        return
    fi
    local F="$WORK/fpga/zuv_top_up5k.summary.txt"
    cells() { val "$F" "cells.$1" | sed 's#/# of #'; }
    FMAX=$(fmt "$(val "$F" fmax)" 2)
    local target period
    target=$(val "$F" target)
    period=$(calc 'sprintf("%.1f", 1000 / a)' "$target")
    md "\`zuv_top_up5k\` as \`make fpga\` builds it (the core, the PLL, the reset, the pads; the design a slave to codec 0's" \
       "audio clocks) for the UP5K in the SG48 package with the iCEBreaker pin file, Yosys \`synth_ice40 -dsp\`," \
       "nextpnr-ice40 \`--up5k --package sg48 --freq $target --seed 1\`. The system clock is the PLL's $target MHz from" \
       "the board's 12 MHz oscillator, which is also the codecs' master clock at 256 fs: **the sample rate on this board" \
       "is $(fmt "$(calc 'a / 1000' "$(val "$F" sample_rate_hz)")" 2) kHz**, not 48 kHz. The test suite runs the same flow and fails when the design does" \
       "not fit, misses the clock or leaves a path untimed; \`make fpga\` adds the bitstream. The figures do not" \
       "depend on the machine." "" \
       '```' "$(shown "$CMD_FPGA")" '```' ""
    md "| Resource | Used |" "|---|---|"
    md "| Logic cells (a LUT4 and a flip-flop each) | $(cells ICESTORM_LC) |"
    md "| Yosys's mapping: LUT4 / flip-flops / carry cells | $(val "$F" yosys.SB_LUT4) / $(val "$F" yosys.flipflops) / $(val "$F" yosys.SB_CARRY) |"
    md "| DSP blocks (SB_MAC16, their input registers used) | $(cells ICESTORM_DSP) |"
    md "| Block RAMs (4 kbit) | $(cells ICESTORM_RAM) |"
    md "| Single-port RAMs (256 kbit) | $(cells ICESTORM_SPRAM) |"
    md "| PLL | $(cells ICESTORM_PLL) |"
    md "| Global buffers | $(cells SB_GB) |"
    md "| I/O pins | $(cells SB_IO) |" ""
    md "nextpnr's timing report has one clock, \`$(val "$F" clock)\`, and no path between clocks (the flow fails" \
       "otherwise). The longest path of each kind:" ""
    md "| Path | Longest delay | fmax |" "|---|---|---|"
    md "| Register to register (every one, through the DSP blocks too) | $(val "$F" 'path.posedge->posedge') ns | $FMAX MHz (target $target MHz, period $period ns) |"
    md "| Input pin to its synchroniser's first flip-flop | $(val "$F" 'path.async->posedge') ns | none: the input is asynchronous |"
    md "| Register to output pin | $(val "$F" 'path.posedge->async') ns | none: the pad's own delay follows |" ""
    # The other two builds: their clock and fmax.
    local variant args name
    md "| Build | System clock | Sample rate | fmax |" "|---|---|---|---|"
    md "| Default (PLL, slave to codec 0's clocks) | $target MHz | $(val "$F" sample_rate_hz) Hz | $FMAX MHz |"
    for variant in exact48 master; do
        case $variant in
            exact48) args="-DCLK_HZ=12288000 -DPCF=rtl/boards/icebreaker-12288k.pcf"; name="\`FPGA_CLK_HZ=12288000\` (a 12.288 MHz oscillator, no PLL)" ;;
            master) args="-DI2S_MASTER=1 -DPCF=rtl/boards/icebreaker.pcf"; name="\`FPGA_I2S_MASTER=1\` (the design makes BCLK and LRCLK)" ;;
        esac
        # shellcheck disable=SC2086
        if (cd "$ROOT" && cmake -DOUT="$WORK/fpga-$variant" $args -P rtl/fpga_flow.cmake) >"$WORK/fpga-$variant.out" 2>&1; then
            local V="$WORK/fpga-$variant/zuv_top_up5k.summary.txt"
            md "| $name | $(val "$V" target) MHz | $(val "$V" sample_rate_hz) Hz | $(fmt "$(val "$V" fmax)" 2) MHz |"
        else
            md "| $name | | | flow failed: $(grep -m1 'fpga_flow:' "$WORK/fpga-$variant.out" || echo 'see its output') |"
        fi
    done
    md ""
    row "FPGA (UP5K): fmax of the system clock" "$FMAX MHz" "≥ $target MHz" "logic cells $(cells ICESTORM_LC), DSP $(cells ICESTORM_DSP), block RAM $(cells ICESTORM_RAM)" "$(verdict "$(val "$F" fmax)" ge "$target")"
}

# §7 alone: the section and its summary row replaced in BENCHMARKS.md, nothing else measured.
if [ "$FPGA_ONLY" = 1 ]; then
    fpga_section
    [ -f "$OUT" ] || { echo "run-bench: $OUT is missing; run the whole script first" >&2; exit 2; }
    awk -v body="$BODY" -v summary="$SUMMARY" '
        /^\| FPGA \(UP5K\)/ { while ((getline l < summary) > 0) print l; next }
        /^## 7\. / { while ((getline l < body) > 0) print l; skip = 1; next }
        /^## / && skip { skip = 0 }
        !skip' "$OUT" >"$OUT.tmp"
    mv "$OUT.tmp" "$OUT"
    say "wrote §7 of $OUT"
    exit 0
fi

for tool in jq; do
    have "$tool" || { echo "run-bench: $tool is needed (scripts/install-deps.sh test)" >&2; exit 2; }
done
for exe in "$BENCH/bench_filter_load" "$BENCH/bench_design" "$BENCH/bench_panel_offscreen" "$METER" "$PANEL" "$DESIGN" "$RUN_TIMED"; do
    [ -x "$exe" ] || { echo "run-bench: $exe is missing; build $BUILD_ARG first (make bench)" >&2; exit 2; }
done

BUILD_TYPE=$(grep -m1 '^CMAKE_BUILD_TYPE:' "$BUILD/CMakeCache.txt" | cut -d= -f2 || true)
CXX=$(grep -m1 '^CMAKE_CXX_COMPILER:' "$BUILD/CMakeCache.txt" | cut -d= -f2 || true)
CXX_VERSION=$("${CXX:-c++}" --version 2>/dev/null | head -1 || true)
QT_VERSION=$(dpkg-query -W -f '${Version}' libqt6core6 2>/dev/null || echo unknown)
CPU_MODEL=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
CORES=$(nproc)
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
STARTED=$(date -u '+%Y-%m-%d %H:%M UTC')
T_BEGIN=$(date +%s)

# ---- 1. One filter load, host side --------------------------------------------------------------
say "filter load"
CMD_LOAD="$BENCH/bench_filter_load --benchmark_report_aggregates_only=true --benchmark_format=json"
$CMD_LOAD >"$WORK/load.json" 2>/dev/null
L50=$(gbv "$WORK/load.json" BM_FilterLoad/ median p50_us)
L99=$(gbv "$WORK/load.json" BM_FilterLoad/ median p99_us)
LMAX=$(gbv "$WORK/load.json" BM_FilterLoad/ median max_us)
LBYTES=$(gbv "$WORK/load.json" BM_FilterLoad/ median bytes_per_load)
N50=$(gbv "$WORK/load.json" BM_FilterLoadNoPort/ median p50_us)
N99=$(gbv "$WORK/load.json" BM_FilterLoadNoPort/ median p99_us)
W50=$(gbv "$WORK/load.json" BM_SixPlainWrites/ median p50_us)
W99=$(gbv "$WORK/load.json" BM_SixPlainWrites/ median p99_us)
P50=$(gbv "$WORK/load.json" BM_SixPolledWrites/ median p50_us)
P99=$(gbv "$WORK/load.json" BM_SixPolledWrites/ median p99_us)
WIRE_US=$(calc '40 * 10 / 115200 * 1e6')
row "One filter load, host side (median)" "$(fmt "$L50" 1) µs ($(calc 'sprintf("%.2f", a / b * 100)' "$L50" "$WIRE_US") % of the wire's $(fmt "$WIRE_US" 0) µs)" "≤ 35 µs" "six plain write(2) calls: $(fmt "$W50" 1) µs" "$(verdict "$L50" le 35)"
row "One filter load, host side (99th percentile)" "$(fmt "$L99" 1) µs" "—" "six plain write(2) calls: $(fmt "$W99" 1) µs" "—"
md "## 1. One filter load, host side" ""
md "The design, the framing and the six port writes of one filter load, into a pseudo-terminal whose far" \
   "end a reader thread drains. The cutoff steps by 3 positions per load as a sweep moves it (low pass," \
   "resonance 0.2). Each load is timed on its own; 5 runs of 20,000 loads, the median of the runs' figures." ""
md '```' "$(shown "$CMD_LOAD")" '```' ""
md "| Variant | Median | 99th percentile | Largest |" "|---|---|---|---|"
md "| Filter load onto the pseudo-terminal | $(fmt "$L50" 2) µs | $(fmt "$L99" 2) µs | $(fmt "$LMAX" 1) µs |"
md "| The same with no port open (design and framing only; the link drops the sends) | $(fmt "$N50" 2) µs | $(fmt "$N99" 2) µs | |"
md "| Peer: six plain \`write(2)\` calls of a load's pieces (2, 24, 2, 2, 8, 2 bytes) to a drained pseudo-terminal | $(fmt "$W50" 2) µs | $(fmt "$W99" 2) µs | |"
md "| Peer: the same six writes, each after a zero-timeout \`poll(2)\` for POLLOUT | $(fmt "$P50" 2) µs | $(fmt "$P99" 2) µs | |"
md "" "Bytes per load on the wire: $(fmt "$LBYTES" 3) (40 plus the doubled 1B bytes of some coefficient sets)." \
   "The load's 40 bytes take $(fmt "$WIRE_US" 1) µs on the wire at 115200 baud; the median load is $(calc 'sprintf("%.2f", a / b * 100)' "$L50" "$WIRE_US") % of that." \
   "Against the six plain writes the load takes $(calc 'sprintf("%.2f", a / b)' "$L50" "$W50")×; the design and framing alone are $(fmt "$N50" 2) µs, so the rest is the" \
   "six writes and the readiness check that precedes each one in the port's bounded write (the polled" \
   "peer: $(fmt "$P50" 1) µs)." ""

# ---- 2. The panel offscreen, in process ---------------------------------------------------------
say "panel offscreen"
OFFRT="$WORK/xdg-offscreen"
mkdir -m 700 "$OFFRT"
CMD_OFF="env QT_QPA_PLATFORM=offscreen $BENCH/bench_panel_offscreen 10"
XDG_RUNTIME_DIR="$OFFRT" $CMD_OFF >"$WORK/offscreen.txt" 2>"$WORK/offscreen.err" || say "offscreen run failed: $(head -c 300 "$WORK/offscreen.err")"
O=$WORK/offscreen.txt
CMD_TIMERS="$BENCH/bench_idle_timers 10"
if [ -x "$BENCH/bench_idle_timers" ]; then $CMD_TIMERS >"$WORK/timers.txt" 2>/dev/null || true; fi
md "## 2. The panel offscreen, in process" ""
md "The real port dialog and main window in one process on Qt's offscreen platform, under the real" \
   "event loop; COM1 is a drained pseudo-terminal behind a private ports folder. The dialog is answered" \
   "with OK the moment it shows; \"Move It !\" is clicked and one full sweep cycle of 670 ticks is" \
   "timed; ticks are counted on the controller's 10 ms timer after it has handled them. CPU is the" \
   "GUI thread's (getrusage, RUSAGE_THREAD)." ""
md '```' "$(shown "$CMD_OFF")" '```' ""
md "| Figure | Value |" "|---|---|"
md "| Application object made → port dialog shown | $(fmt "$(val "$O" startup_dialog_ms)" 1) ms |"
md "| OK → main window shown | $(fmt "$(val "$O" startup_ok_to_window_ms)" 1) ms |"
md "| OK → all $(val "$O" startup_bytes) start-up bytes at the far end | $(fmt "$(val "$O" startup_ok_to_bytes_ms)" 1) ms (the wire needs 118 ms) |"
md "| Sweep: ticks per second over the 670-tick cycle | $(fmt "$(val "$O" sweep_ticks_per_s)" 2) |"
md "| Sweep: tick interval median / 99th percentile / largest | $(fmt "$(val "$O" sweep_tick_interval_median_ms)" 2) / $(fmt "$(val "$O" sweep_tick_interval_p99_ms)" 2) / $(fmt "$(val "$O" sweep_tick_interval_max_ms)" 2) ms |"
md "| Sweep: loads per tick | $(fmt "$(val "$O" sweep_loads_per_tick)" 3) ($(val "$O" sweep_loads) loads for $(calc 'a + 1' "$(val "$O" sweep_ticks)") ticks) |"
md "| Sweep: loads per second at the far end | $(fmt "$(val "$O" sweep_loads_per_s)" 2) |"
md "| Sweep: bytes per second at the far end | $(fmt "$(val "$O" sweep_bytes_per_s)" 0) B/s, $(fmt "$(val "$O" sweep_line_share_pct)" 1) % of the line's 11,520 B/s |"
md "| Sweep: tick → its load's last byte at the far end, median / largest | $(fmt "$(val "$O" sweep_tick_to_wire_median_ms)" 3) / $(fmt "$(val "$O" sweep_tick_to_wire_max_ms)" 3) ms |"
md "| Sweep: most bytes ever waiting unread at the far end | $(val "$O" sweep_max_backlog_bytes) |"
md "| Malformed units on the wire | $(val "$O" wire_malformed) |"
md "| CPU of the GUI thread, idle over $(fmt "$(val "$O" idle_seconds)" 1) s | $(fmt "$(val "$O" idle_cpu_pct)" 2) % of one core |"
md "| CPU of the GUI thread, sweeping (the cycle) | $(fmt "$(val "$O" sweep_cpu_pct)" 2) % of one core |"
md "| Peer: the same cycle with the window hidden (nothing painted; $(val "$O" hidden_sweep_loads) loads) | $(fmt "$(val "$O" hidden_sweep_cpu_pct)" 2) % of one core |"
md "| Peak RSS of the process (VmHWM) | $(fmt "$(val "$O" peak_rss_mb)" 1) MB |" ""
md "Peer of the idle CPU, in the same run: an application object with the idle panel's two timers (a" \
   "precise 10 ms one and a 20 ms one) whose handlers do nothing, then a plain thread that wakes 150" \
   "times a second with clock_nanosleep; CPU of the process over 10 s each:" "" '```' "$(shown "$CMD_TIMERS")" '```' ""
md "| Peer | CPU |" "|---|---|"
md "| The two Qt timers alone | $(fmt "$(val "$WORK/timers.txt" qt_timers_cpu_pct)" 3) % of one core |"
md "| 150 plain wake-ups a second | $(fmt "$(val "$WORK/timers.txt" sleep_wakeups_cpu_pct)" 3) % of one core |" ""
row "Sweep offscreen: ticks/s over 670 ticks" "$(fmt "$(val "$O" sweep_ticks_per_s)" 2), $(fmt "$(val "$O" sweep_loads_per_tick)" 3) loads/tick, $(fmt "$(val "$O" sweep_bytes_per_s)" 0) B/s, backlog ≤ $(val "$O" sweep_max_backlog_bytes) B" "100 ± 0.5, one load per tick, nothing queued" "line: 11,520 B/s" "$(verdict "$(val "$O" sweep_ticks_per_s)" within 100 0.5)"

# ---- 3. The real panel under Xvfb ----------------------------------------------------------------
XVFB_OK=1
for tool in Xvfb xdotool; do have "$tool" || { XVFB_OK=0; say "$tool missing: the Xvfb runs are skipped"; }; done
md "## 3. The real panel under Xvfb" ""
if [ "$XVFB_OK" = 1 ]; then
    say "Xvfb"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/xdisplay" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    PIDS+=("$XVFB_PID")
    for _ in $(seq 200); do [ -s "$WORK/xdisplay" ] && break; sleep 0.05; done
    export DISPLAY=":$(tr -d '\n' <"$WORK/xdisplay")"

    # wait_window TITLE_REGEX SECONDS: sets WIN_ID and T_FOUND (ns) once a window with that title
    # is mapped; each look is one xdotool call (a few ms, the resolution of these times).
    wait_window() {
        local deadline=$(( $(now_ns) + $2 * 1000000000 ))
        WIN_ID=""
        while [ "$(now_ns)" -lt "$deadline" ]; do
            WIN_ID=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
            if [ -n "$WIN_ID" ]; then T_FOUND=$(now_ns); return 0; fi
        done
        return 1
    }
    # panel_start RUN [WRAPPER...]: a private ports folder with COM1 on a fresh meter, the panel
    # launched, its dialog answered (Tab to OK, Return), the main window awaited.
    panel_start() {
        local run=$1; shift
        local rt="$WORK/xdg-$run"
        mkdir -m 700 "$rt" "$rt/zuv"
        local n
        for n in 2 3 4 5 6 7 8 9; do ln -s "$rt/no-device-$n" "$rt/zuv/COM$n"; done
        "$METER" "$rt/zuv/COM1" 670 >"$WORK/meter-$run.txt" &
        METER_PID=$!
        PIDS+=("$METER_PID")
        for _ in $(seq 200); do grep -q '^ready' "$WORK/meter-$run.txt" 2>/dev/null && break; sleep 0.02; done
        T_LAUNCH=$(now_ns)
        env XDG_RUNTIME_DIR="$rt" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 QT_SCALE_FACTOR=1 "$@" "$PANEL" >"$WORK/panel-$run.log" 2>&1 &
        PANEL_PID=$!
        PANEL_CHILD=""
        PIDS+=("$PANEL_PID")
        wait_window '^Select COM Port$' 30 || return 1
        T_DIALOG=$T_FOUND
        DIALOG_ID=$WIN_ID
        xdotool windowfocus --sync "$DIALOG_ID" key Tab
        T_OK=$(now_ns)
        xdotool key Return
        wait_window '^ZUV Filter Demo$' 30 || return 1
        T_WINDOW=$T_FOUND
        MAIN_ID=$WIN_ID
    }
    panel_stop() {
        # The panel itself, not a wrapper around it: the wrapper then reports and ends.
        kill -TERM "${PANEL_CHILD:-$PANEL_PID}" 2>/dev/null || true
        wait "$PANEL_PID" 2>/dev/null || true
        sleep 0.2
        kill -TERM "$METER_PID" 2>/dev/null || true
        wait "$METER_PID" 2>/dev/null || true
    }
    # CPU time of a process so far in ns: from /proc/PID/stat (utime + stime, clock ticks).
    CLK_TCK=$(getconf CLK_TCK)
    cpu_stat_ns() { awk -v t="$CLK_TCK" '{ sub(/^.*\) /, ""); printf "%.0f", ($12 + $13) * 1e9 / t }' "/proc/$1/stat"; }
    # ... and from the scheduler's per-thread run time (ns resolution).
    cpu_sched_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }

    # Start-up, five launches.
    : >"$WORK/startup.txt"
    for run in 1 2 3 4 5; do
        if panel_start "s$run"; then
            sleep 0.3
            panel_stop
            DONE=$(val "$WORK/meter-s$run.txt" startup_done_ns)
            BYTES=$(val "$WORK/meter-s$run.txt" bytes)
            READY=$(calc '(a > b) ? a : b' "$T_WINDOW" "$DONE")
            printf '%s %s %s %s %s\n' "$(calc '(a - b) / 1e6' "$T_DIALOG" "$T_LAUNCH")" "$(calc '(a - b) / 1e6' "$T_WINDOW" "$T_OK")" \
                "$(calc '(a - b) / 1e6' "$DONE" "$T_OK")" "$(calc '(a - b) / 1e6' "$READY" "$T_OK")" "$BYTES" >>"$WORK/startup.txt"
        else
            say "start-up run $run: no window"
            panel_stop
        fi
        # The peer, by turns with the panel: a minimal QDialog of the same title.
        if [ -x "$BENCH/dialog_peer" ]; then
            T_LAUNCH=$(now_ns)
            env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 QT_SCALE_FACTOR=1 "$BENCH/dialog_peer" >/dev/null 2>&1 &
            PEER_PID=$!
            PIDS+=("$PEER_PID")
            if wait_window '^Select COM Port$' 30; then
                calc '(a - b) / 1e6' "$T_FOUND" "$T_LAUNCH" >>"$WORK/startup-peer.txt"
                echo >>"$WORK/startup-peer.txt"
            fi
            kill -TERM "$PEER_PID" 2>/dev/null || true
            wait "$PEER_PID" 2>/dev/null || true
        fi
    done
    S_PEER=$(grep . "$WORK/startup-peer.txt" 2>/dev/null | median)
    S_DIALOG=$(awk '{ print $1 }' "$WORK/startup.txt" | median)
    S_WINDOW=$(awk '{ print $2 }' "$WORK/startup.txt" | median)
    S_BYTES=$(awk '{ print $3 }' "$WORK/startup.txt" | median)
    S_READY=$(awk '{ print $4 }' "$WORK/startup.txt" | median)
    S_COUNT=$(awk '{ print $5 }' "$WORK/startup.txt" | sort -u | paste -sd/ -)

    # One long run under /usr/bin/time -v: idle 10 s, sweeping 10 s, the peak RSS.
    say "Xvfb: idle and sweep, 25 s"
    TIMEV=()
    [ -x /usr/bin/time ] && TIMEV=(/usr/bin/time -v -o "$WORK/timev.txt")
    FULL_OK=0
    if panel_start full "${TIMEV[@]}"; then
        PID=$PANEL_PID
        if [ ${#TIMEV[@]} -gt 0 ]; then
            for _ in $(seq 100); do
                PID=$(cut -d' ' -f1 "/proc/$PANEL_PID/task/$PANEL_PID/children" 2>/dev/null || true)
                [ -n "$PID" ] && { PANEL_CHILD=$PID; break; }
                sleep 0.01
            done
        fi
        sleep 1
        I0=$(now_ns); IS0=$(cpu_stat_ns "$PID"); IC0=$(cpu_sched_ns "$PID"); IX0=$(cpu_sched_ns "$XVFB_PID")
        sleep 10
        I1=$(now_ns); IS1=$(cpu_stat_ns "$PID"); IC1=$(cpu_sched_ns "$PID"); IX1=$(cpu_sched_ns "$XVFB_PID")
        kill -USR1 "$METER_PID"
        T_MOVE=$(now_ns)
        xdotool mousemove --window "$MAIN_ID" 218 20 click 1
        W0=$(now_ns); WS0=$(cpu_stat_ns "$PID"); WC0=$(cpu_sched_ns "$PID"); WX0=$(cpu_sched_ns "$XVFB_PID")
        sleep 10
        W1=$(now_ns); WS1=$(cpu_stat_ns "$PID"); WC1=$(cpu_sched_ns "$PID"); WX1=$(cpu_sched_ns "$XVFB_PID")
        T_STOP=$(now_ns)
        xdotool mousemove --window "$MAIN_ID" 218 20 click 1
        sleep 0.5
        HWM_KB=$(awk '/^VmHWM:/ { print $2 }' "/proc/$PID/status")
        RSS_KB=$(awk '/^VmRSS:/ { print $2 }' "/proc/$PID/status")
        panel_stop
        FULL_OK=1
    else
        say "the long run found no window"
        panel_stop
    fi
    M="$WORK/meter-full.txt"

    md "The real \`zuv-filter-demo\` on a private Xvfb server (no window manager), with a private" \
       "XDG_RUNTIME_DIR whose \`zuv/\` pins COM1 to the pseudo-terminal of \`wire_meter\` (it drains the" \
       "line and timestamps every frame and load) and COM2..COM9 to missing targets. The dialog is" \
       "answered with xdotool (Tab to OK, Return) and \"Move It !\" clicked at (218, 20). A window counts as" \
       "shown once xdotool finds it mapped; each look is one xdotool call, a few ms, which bounds the" \
       "resolution of the start-up times. The steps, as \`scripts/run-bench.sh\` runs them:" ""
    md '```' \
       "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp" \
       "mkdir -m 700 \$RT \$RT/zuv; ln -s \$RT/no-device-N \$RT/zuv/COMN   # N = 2..9" \
       "$(shown "$METER") \$RT/zuv/COM1 670 &" \
       "XDG_RUNTIME_DIR=\$RT QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 $(shown "${TIMEV[*]} $PANEL") &" \
       "xdotool search --onlyvisible --name '^Select COM Port\$'      # polled: dialog shown" \
       "xdotool windowfocus --sync \$DIALOG key Tab; xdotool key Return" \
       "xdotool search --onlyvisible --name '^ZUV Filter Demo\$'      # polled: main window shown" \
       "sleep 1; 10 s idle; kill -USR1 meter; xdotool mousemove --window \$MAIN 218 20 click 1" \
       "10 s sweeping; the same click again (Stop); VmHWM from /proc/PID/status" \
       "CPU: /proc/PID/stat utime+stime, and the sum over /proc/PID/task/*/schedstat" \
       '```' ""
    md "### Start-up (median of $(wc -l <"$WORK/startup.txt") launches; host time)" ""
    md "| Figure | Median | Runs |" "|---|---|---|"
    md "| Launch → port dialog shown | $(fmt "$S_DIALOG" 1) ms | $(awk '{ printf "%.0f ", $1 }' "$WORK/startup.txt")|"
    md "| Peer: launch → a minimal QDialog of the same title shown (\`bench/dialog_peer\`, by turns with the panel) | $(fmt "$S_PEER" 1) ms | $(grep . "$WORK/startup-peer.txt" 2>/dev/null | awk '{ printf "%.0f ", $1 }')|"
    md "| OK → main window shown | $(fmt "$S_WINDOW" 1) ms | $(awk '{ printf "%.0f ", $2 }' "$WORK/startup.txt")|"
    md "| OK → all start-up bytes at the far end ($S_COUNT) | $(fmt "$S_BYTES" 1) ms | $(awk '{ printf "%.1f ", $3 }' "$WORK/startup.txt")|"
    md "| OK → both (window shown and all bytes written) | $(fmt "$S_READY" 1) ms | |"
    md "" "Peer: the 1,358 start-up bytes need 118 ms on a real line at 115200 baud; the host side is $(calc 'sprintf("%.1f", a / 117.9 * 100)' "$S_READY") % of that." ""
    DIALOG_RATIO=$(calc 'a / b' "$S_DIALOG" "$S_PEER")
    row "Start-up under Xvfb: launch → dialog (median of 5)" "$(fmt "$S_DIALOG" 0) ms, $(fmt "$DIALOG_RATIO" 2)× the peer" "≤ 1.1× the peer" "minimal QDialog: $(fmt "$S_PEER" 0) ms" "$(verdict "$DIALOG_RATIO" le 1.1)"
    row "Start-up under Xvfb: OK → window shown with all 1,358 bytes written" "$(fmt "$S_READY" 0) ms" "—" "wire: 118 ms" "—"

    if [ "$FULL_OK" = 1 ]; then
        IDLE_STAT=$(calc '(a - b) / (c) * 100' "$IS1" "$IS0" "$(calc 'a - b' "$I1" "$I0")")
        IDLE_SCHED=$(calc '(a - b) / (c) * 100' "$IC1" "$IC0" "$(calc 'a - b' "$I1" "$I0")")
        SWEEP_STAT=$(calc '(a - b) / (c) * 100' "$WS1" "$WS0" "$(calc 'a - b' "$W1" "$W0")")
        SWEEP_SCHED=$(calc '(a - b) / (c) * 100' "$WC1" "$WC0" "$(calc 'a - b' "$W1" "$W0")")
        IDLE_X=$(calc '(a - b) / (c) * 100' "$IX1" "$IX0" "$(calc 'a - b' "$I1" "$I0")")
        SWEEP_X=$(calc '(a - b) / (c) * 100' "$WX1" "$WX0" "$(calc 'a - b' "$W1" "$W0")")
        HWM_MB=$(calc 'a / 1024' "$HWM_KB")
        TIMEV_KB=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/timev.txt" 2>/dev/null || true)
        CYCLE=$(val "$M" cycle_loads_per_s)
        SWEEP_S=$(calc '(a - b) / 1e9' "$T_STOP" "$T_MOVE")
        LAST_AFTER_STOP=$(calc '(a - b) / 1e6' "$(val "$M" sweep_last_ns)" "$T_STOP")
        md "### Sweep and load (one run)" ""
        md "| Figure | Value |" "|---|---|"
        md "| Loads per second over the first full cycle (670 intervals after the first sweep load) | $(fmt "$CYCLE" 2) |"
        md "| Loads per second over the whole sweep ($(val "$M" sweep_loads) loads in $(fmt "$SWEEP_S" 2) s between the two clicks) | $(fmt "$(val "$M" sweep_loads_per_s)" 2) |"
        md "| Load interval at the far end, median / 99th percentile / largest | $(fmt "$(val "$M" sweep_interval_median_ms)" 2) / $(fmt "$(val "$M" sweep_interval_p99_ms)" 2) / $(fmt "$(val "$M" sweep_interval_max_ms)" 2) ms |"
        md "| Bytes per second at the far end while sweeping | $(fmt "$(val "$M" sweep_bytes_per_s)" 0) B/s, $(fmt "$(val "$M" sweep_line_share_pct)" 1) % of the line's 11,520 B/s |"
        md "| Most bytes ever waiting unread at the far end while sweeping | $(val "$M" sweep_max_backlog_bytes) |"
        if [ "$(calc '(a <= 20) ? 1 : 0' "$LAST_AFTER_STOP")" = 1 ]; then
            STOP_NOTE="none queued: the last load came $(fmt "$LAST_AFTER_STOP" 1) ms after the Stop click was sent (negative: before it)"
        else
            STOP_NOTE="**loads went on arriving** until $(fmt "$LAST_AFTER_STOP" 1) ms after the Stop click was sent"
        fi
        md "| Loads after Stop | $STOP_NOTE |"
        md "| Whole run on the wire: bytes / frames / codec units / loads / other frames / malformed / runs of stray bytes | $(val "$M" bytes) / $(val "$M" frames) / $(val "$M" codec_units) / $(val "$M" loads) / $(val "$M" other_frames) / $(val "$M" malformed) / $(val "$M" stray_runs) |"
        md "| CPU idle, 10 s: /proc stat (10 ms ticks) / schedstat | $(fmt "$IDLE_STAT" 2) % / $(fmt "$IDLE_SCHED" 3) % of one core |"
        md "| CPU sweeping, 10 s: /proc stat / schedstat | $(fmt "$SWEEP_STAT" 2) % / $(fmt "$SWEEP_SCHED" 3) % of one core |"
        md "| CPU of the X server (Xvfb, its own process), idle / sweeping, 10 s each: schedstat | $(fmt "$IDLE_X" 3) % / $(fmt "$SWEEP_X" 3) % of one core |"
        md "| Peak RSS: VmHWM / /usr/bin/time -v maximum resident set | $(fmt "$HWM_MB" 1) MB / $(calc 'sprintf("%.1f", a / 1024)' "${TIMEV_KB:-nan}") MB (VmRSS at the end $(calc 'sprintf("%.1f", a / 1024)' "$RSS_KB") MB) |" ""
        md "Under Xvfb the ticks are seen on the wire: every tick of the sweep moves the cutoff slider and so" \
           "sends one load, so loads per second are ticks per second." ""
        row "Sweep under Xvfb: loads (= ticks) per second over the 670-tick cycle" "$(fmt "$CYCLE" 2), $(fmt "$(val "$M" sweep_bytes_per_s)" 0) B/s, backlog ≤ $(val "$M" sweep_max_backlog_bytes) B, last load $(fmt "$LAST_AFTER_STOP" 0) ms from Stop" "100 ± 0.5, nothing queued" "line: 11,520 B/s" "$(verdict "$CYCLE" within 100 0.5)"
        row "CPU idle (10 s, schedstat)" "$(fmt "$IDLE_SCHED" 2) % of one core" "≤ 0.2 %" "the two timers alone: $(fmt "$(val "$WORK/timers.txt" qt_timers_cpu_pct)" 2) %; 150 plain wake-ups/s: $(fmt "$(val "$WORK/timers.txt" sleep_wakeups_cpu_pct)" 2) %" "$(verdict "$IDLE_SCHED" le 0.2)"
        row "CPU sweeping (10 s, schedstat)" "$(fmt "$SWEEP_SCHED" 2) % of one core" "≤ 2 %" "offscreen GUI thread: $(fmt "$(val "$O" sweep_cpu_pct)" 2) % shown, $(fmt "$(val "$O" hidden_sweep_cpu_pct)" 2) % hidden (nothing painted)" "$(verdict "$SWEEP_SCHED" le 2)"
        row "CPU of the X server while the panel sweeps (10 s, schedstat)" "$(fmt "$SWEEP_X" 2) % of one core (idle: $(fmt "$IDLE_X" 2) %)" "—" "the panel's own: $(fmt "$SWEEP_SCHED" 2) %" "—"
        row "Peak RSS of the panel (VmHWM)" "$(fmt "$HWM_MB" 1) MB" "≤ 50 MB" "—" "$(verdict "$HWM_MB" le 50)"
    else
        md "The long run did not reach the main window; see the script's output." ""
    fi
    kill -TERM "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
else
    md "Not measured: Xvfb or xdotool is not installed." ""
fi

# ---- 4. The coefficient table ---------------------------------------------------------------------
md "## 4. The coefficient table" ""
say "design"
CMD_GBD="$BENCH/bench_design --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json"
$CMD_GBD >"$WORK/design.json" 2>/dev/null
if [ -x "$BENCH/table_peer" ]; then
    # Interleaved: the tool's table, its peer, one design as a process; output to /dev/null.
    for _ in $(seq 11); do
        timed table --stdout /dev/null -- "$DESIGN" --table
        timed peer --stdout /dev/null -- "$BENCH/table_peer"
        timed one --stdout /dev/null -- "$DESIGN" lp 80 0.2
    done
    "$DESIGN" --table >"$WORK/table.csv"
    "$BENCH/table_peer" >"$WORK/peer.csv"
    ROWS=$(($(wc -l <"$WORK/table.csv") - 1))
    if cmp -s "$WORK/table.csv" "$WORK/peer.csv"; then SAME="the same bytes"; else SAME="**outputs differ**"; fi
    rm -f "$WORK/table.csv" "$WORK/peer.csv"
    TW=$(tstat table 1 median); TC=$(tstat table 2 median)
    PW=$(tstat peer 1 median); PC=$(tstat peer 2 median)
    OW=$(tstat one 1 median)
    md "Whole programs, their output to /dev/null, 11 interleaved runs each (table, peer, one design; ...)." \
       "The peer is \`bench/table_peer\`: the same $ROWS rows from a plain loop written from the design's" \
       "published rules (80-bit long double, the six 32-bit roundings, printf), sharing no code with the tool;" \
       "its output and the tool's are $SAME." "" '```' \
       "$(shown "$RUN_TIMED") --stdout /dev/null -- $(shown "$DESIGN") --table" \
       "$(shown "$RUN_TIMED") --stdout /dev/null -- $(shown "$BENCH/table_peer")" \
       "$(shown "$RUN_TIMED") --stdout /dev/null -- $(shown "$DESIGN") lp 80 0.2" '```' ""
    md "| Command | Wall min / median / max | CPU (median) | Rows per second |" "|---|---|---|---|"
    md "| \`zuv-design --table\` | $(ms "$(tstat table 1 min)") / $(ms "$TW") / $(ms "$(tstat table 1 max)") ms | $(ms "$TC") ms | $(calc 'sprintf("%.1f", b / a / 1e6)' "$TW" "$ROWS") M |"
    md "| Peer: the plain long double loop with printf | $(ms "$(tstat peer 1 min)") / $(ms "$PW") / $(ms "$(tstat peer 1 max)") ms | $(ms "$PC") ms | $(calc 'sprintf("%.1f", b / a / 1e6)' "$PW" "$ROWS") M |"
    md "| \`zuv-design lp 80 0.2\` (one design: the program's start and end) | $(ms "$(tstat one 1 min)") / $(ms "$OW") / $(ms "$(tstat one 1 max)") ms | $(ms "$(tstat one 2 median)") ms | |" ""
    row "\`zuv-design --table\` whole" "$(ms "$TW") ms wall, $(ms "$TC") ms CPU, $(calc 'sprintf("%.1f", b / a / 1e6)' "$TW" "$ROWS") M rows/s" "—" "plain long double loop: $(ms "$PW") ms ($(calc 'sprintf("%.2f", a / b)' "$PW" "$TW")× the tool)" "—"
else
    md "Whole program: not measured (table_peer is missing)." ""
fi
md "In process, per design (Google Benchmark, median of 5 repetitions):" "" '```' "$(shown "$CMD_GBD")" '```' ""
md "| Benchmark | Median time | Per design |" "|---|---|---|"
for b in LowPass HighPass BandPass Notch; do
    md "| One design, $b (note 80, resonance 0.2) | $(fmt "$(gbv "$WORK/design.json" "BM_Design/$b" median real_time)" 1) ns | |"
done
for b in BM_TableEachDesign BM_TableSharedFrontEnd; do
    TT=$(gbv "$WORK/design.json" "$b" median real_time)
    md "| $b (965,604 designs) | $(fmt "$TT" 1) ms | $(calc 'sprintf("%.1f", a * 1e6 / 965604)' "$TT") ns |"
done
md ""
row "One design (low pass), in process" "$(fmt "$(gbv "$WORK/design.json" BM_Design/LowPass median real_time)" 0) ns" "—" "—" "—"

# ---- 5. The emulator --------------------------------------------------------------------------------
md "## 5. The emulator" ""
if [ -x "$EMULATOR" ] && have sox && [ -x "$RUN_TIMED" ]; then
    say "emulator render, sox and cat, interleaved"
    # The panel's default filter: low pass, note 80, resonance 0.2.
    read -r B0 B1 B2 A1 A2 < <("$DESIGN" lp 80 0.2)
    COEFFS="$B0,$B1,$B2,$A1,$A2"
    SOXARGS=$(awk -v b0="$B0" -v b1="$B1" -v b2="$B2" -v a1="$A1" -v a2="$A2" \
        'BEGIN { s = 16777216; printf "%.17g %.17g %.17g 1 %.17g %.17g", b0 / s, b1 / s, b2 / s, -a1 / s, -a2 / s }')
    md "Input: 48 kHz, 24-bit white noise made by sox (\`sox -R -n -r 48000 -b 24 -c CHANNELS IN.wav synth SECONDS whitenoise vol 0.5\`)," \
       "mono and stereo, 60 s and 600 s, in the page cache (written just before). Coefficients: the panel's default low pass," \
       "\`zuv-design lp 80 0.2\` = $COEFFS; for sox each word divided by 2^24 and A1, A2 negated into sox's" \
       "denominator: \`biquad $SOXARGS\`." "" \
       "The four commands run interleaved (render, sox, copy, read; render, sox, ...), each timed by \`run_timed\`" \
       "(wall time, and CPU time as user + system over all its threads from wait4); every output is removed" \
       "before its run, so each side writes a new file and none pays for another's truncation or cached pages." \
       "The copy, \`cat IN > OUT\`, is the floor for reading and writing the same bytes (render writes 24-bit" \
       "samples, the same size as its input here); cat copies inside the kernel (copy_file_range), so" \
       "\`dd bs=128K\`, which reads into its own buffer and writes from it as render does, is the floor through" \
       "user space beside it; \`cat IN > /dev/null\` is the floor for reading." ""
    md '```' \
       "$(shown "$RUN_TIMED") --remove OUT.wav -- $(shown "$EMULATOR") render --coeffs $COEFFS IN.wav OUT.wav" \
       "$(shown "$RUN_TIMED") --remove OUT.wav -- sox IN.wav OUT.wav biquad $SOXARGS" \
       "$(shown "$RUN_TIMED") --remove OUT.wav --stdout OUT.wav -- cat IN.wav" \
       "$(shown "$RUN_TIMED") --remove OUT.wav --stdout OUT.wav -- dd if=IN.wav bs=128K status=none" \
       "$(shown "$RUN_TIMED") --stdout /dev/null -- cat IN.wav" '```' ""
    md "| Input | Runs | render wall min / median / max | render CPU (median) | sox biquad wall / CPU | cat IN > OUT wall / CPU | dd bs=128K wall / CPU | cat IN > /dev/null wall / CPU | render ÷ copy, wall | render ÷ dd, wall | render ÷ sox, CPU | sox ÷ render, wall | render samples/s |" \
       "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
    for ch in 1 2; do
        for secs in 60 600; do
            tag="$ch-$secs"
            IN="$WORK/noise-$tag.wav"
            sox -R -n -r 48000 -b 24 -c "$ch" "$IN" synth "$secs" whitenoise vol 0.5
            RUNS=11
            [ "$secs" = 600 ] && RUNS=5
            for _ in $(seq "$RUNS"); do
                timed "render-$tag" --remove "$WORK/out-render.wav" -- "$EMULATOR" render --coeffs "$COEFFS" "$IN" "$WORK/out-render.wav"
                timed "sox-$tag" --remove "$WORK/out-sox.wav" -- sox "$IN" "$WORK/out-sox.wav" biquad $SOXARGS
                timed "copy-$tag" --remove "$WORK/out-copy.wav" --stdout "$WORK/out-copy.wav" -- cat "$IN"
                timed "dd-$tag" --remove "$WORK/out-copy.wav" --stdout "$WORK/out-copy.wav" -- dd if="$IN" bs=128K status=none
                timed "read-$tag" --stdout /dev/null -- cat "$IN"
            done
            SAMPLES=$((secs * 48000 * ch))
            RW=$(tstat "render-$tag" 1 median); RC=$(tstat "render-$tag" 2 median)
            SW=$(tstat "sox-$tag" 1 median); SC=$(tstat "sox-$tag" 2 median)
            CW=$(tstat "copy-$tag" 1 median); CC=$(tstat "copy-$tag" 2 median)
            NW=$(tstat "read-$tag" 1 median); NC=$(tstat "read-$tag" 2 median)
            DW=$(tstat "dd-$tag" 1 median); DC=$(tstat "dd-$tag" 2 median)
            WALL_RATIO=$(calc 'a / b' "$RW" "$CW")
            CPU_RATIO=$(calc 'a / b' "$RC" "$SC")
            SOX_RATIO=$(calc 'a / b' "$SW" "$RW")
            NAME=$([ "$ch" = 1 ] && echo mono || echo stereo)
            WALL_GOAL=$([ "$ch" = 1 ] && echo 1.5 || echo 1.25)
            md "| $secs s $NAME ($SAMPLES samples) | $RUNS | $(ms "$(tstat "render-$tag" 1 min)") / $(ms "$RW") / $(ms "$(tstat "render-$tag" 1 max)") ms | $(ms "$RC") ms | $(ms "$SW") / $(ms "$SC") ms | $(ms "$CW") / $(ms "$CC") ms | $(ms "$DW") / $(ms "$DC") ms | $(ms "$NW") / $(ms "$NC") ms | $(fmt "$WALL_RATIO" 2)× | $(calc 'sprintf("%.2f", a / b)' "$RW" "$DW")× | $(fmt "$CPU_RATIO" 2)× | $(fmt "$SOX_RATIO" 2)× | $(calc 'sprintf("%.0f", b / a / 1e6)' "$RW" "$SAMPLES") M |"
            row "Render $secs s $NAME: wall vs \`cat IN > OUT\` (medians of $RUNS)" "$(fmt "$WALL_RATIO" 2)× ($(ms "$RW") ms vs $(ms "$CW") ms)" "≤ $WALL_GOAL×" "dd bs=128K: $(ms "$DW") ms; cat IN > /dev/null: $(ms "$NW") ms" "$(verdict "$WALL_RATIO" le "$WALL_GOAL")"
            row "Render $secs s $NAME: CPU (user + sys, all threads) vs sox biquad" "$(fmt "$CPU_RATIO" 2)× ($(ms "$RC") ms vs $(ms "$SC") ms)" "≤ 0.5×" "sox wall $(fmt "$SOX_RATIO" 2)× render's (goal ≥ 2×: $(verdict "$SOX_RATIO" ge 2))" "$(verdict "$CPU_RATIO" le 0.5)"
            if [ "$tag" = 1-60 ]; then
                DIFF=$(sox -m -v 1 "$WORK/out-render.wav" -v -1 "$WORK/out-sox.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')
            fi
            rm -f "$WORK/out-render.wav" "$WORK/out-sox.wav" "$WORK/out-copy.wav" "$IN"
        done
    done
    # A render of 0.01 s: what is left is the program's start and end.
    IN="$WORK/noise-short.wav"
    sox -R -n -r 48000 -b 24 -c 1 "$IN" synth 0.01 whitenoise vol 0.5
    for _ in $(seq 21); do
        timed render-short --remove "$WORK/out-render.wav" -- "$EMULATOR" render --coeffs "$COEFFS" "$IN" "$WORK/out-render.wav"
        timed copy-short --remove "$WORK/out-copy.wav" --stdout "$WORK/out-copy.wav" -- cat "$IN"
        timed dd-short --remove "$WORK/out-copy.wav" --stdout "$WORK/out-copy.wav" -- dd if="$IN" bs=128K status=none
    done
    RW=$(tstat render-short 1 median); CW=$(tstat copy-short 1 median); DW=$(tstat dd-short 1 median)
    SHORT_GAP=$(calc 'sprintf("%.2f", (a - b) * 1000)' "$RW" "$CW")
    md "| 0.01 s mono (480 samples) | 21 | $(ms "$(tstat render-short 1 min)") / $(ms "$RW") / $(ms "$(tstat render-short 1 max)") ms | $(ms "$(tstat render-short 2 median)") ms | | $(ms "$CW") / $(ms "$(tstat copy-short 2 median)") ms | $(ms "$DW") / $(ms "$(tstat dd-short 2 median)") ms | | $(calc 'sprintf("%.2f", a / b)' "$RW" "$CW")× | $(calc 'sprintf("%.2f", a / b)' "$RW" "$DW")× | | | |"
    row "Render 0.01 s mono: wall beyond \`cat IN > OUT\` (medians of 21)" "$SHORT_GAP ms ($(ms "$RW") ms vs $(ms "$CW") ms)" "≤ 2 ms" "dd bs=128K: $(ms "$DW") ms" "$(verdict "$SHORT_GAP" le 2)"
    rm -f "$WORK/out-render.wav" "$WORK/out-copy.wav" "$IN"
    md "" "Render's output of the 60 s mono file differs from sox's by at most $(calc 'sprintf("%.0f", a * 8388608)' "${DIFF:-nan}") LSB of 24 bits (sox filters in" \
       "floating point, render bit-true in fixed point), so both did the same work. That render is bit-true" \
       "(the block filter side by side gives the serial filter's integers) is the test suite's part:" \
       "RenderLongNoise compares long renders through ringing, saturating and never-forgetting filters with a" \
       "long double reference, sample for sample." ""

    # The serial floor of the filter itself.
    if [ -x "$BENCH/bench_recursion" ]; then
        CMD_REC="$BENCH/bench_recursion --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json"
        $CMD_REC >"$WORK/recursion.json" 2>/dev/null
        nsps() { calc 'sprintf("%.2f", 1e9 / a)' "$(gbv "$WORK/recursion.json" "$1" median items_per_second)"; }
        CHAIN=$(nsps BM_RecursionChain)
        KMONO=$(nsps BM_Kernel/Mono)
        KSTEREO=$(nsps BM_Kernel/Stereo)
        md "### The filter's floor" "" '```' "$(shown "$CMD_REC")" '```' ""
        md "| Loop (median of 5) | Time per sample | 600 s mono (28.8 M samples) at that pace |" "|---|---|---|"
        md "| Floor: the recursion's dependency chain, \`y = (e[n] + A1*y) >> 24\` (a multiply, an add, a shift) | $CHAIN ns | $(calc 'sprintf("%.1f", a * 28.8e6 / 1e6)' "$CHAIN") ms |"
        md "| render's block kernel, mono (unpack, whole filter with saturation, pack) | $KMONO ns | $(calc 'sprintf("%.1f", a * 28.8e6 / 1e6)' "$KMONO") ms |"
        md "| render's block kernel, stereo (the two recursions interleaved) | $KSTEREO ns | |" ""
        md "A serial filter could not go below the chain's pace; render's blocks are filtered on up to four threads" \
           "side by side, each from the state its warm-up of 2,048 frames gives, and settled in order against the" \
           "true state, so its wall time is no longer bounded by the chain." ""
        row "Filter kernel, mono, per sample" "$KMONO ns" "—" "dependency chain: $CHAIN ns" "—"
    fi
else
    md "Render: not measured (zuv-emulator, sox or run_timed missing)." ""
fi
if [ -x "$BENCH/bench_response" ]; then
    CMD_RESP="$BENCH/bench_response --benchmark_format=json"
    $CMD_RESP >"$WORK/response.json" 2>/dev/null
    MAXDB=$(jq -r '.benchmarks[] | select(.name | startswith("BM_ResponseAccuracy")) | .max_db_err' "$WORK/response.json")
    MAXREL=$(jq -r '.benchmarks[] | select(.name | startswith("BM_ResponseAccuracy")) | .max_rel_err' "$WORK/response.json")
    CURVES=$(jq -r '.benchmarks[] | select(.name | startswith("BM_ResponseAccuracy")) | .curves' "$WORK/response.json")
    CURVE_US=$(jq -r '.benchmarks[] | select(.name == "BM_ResponseCurve1000") | .real_time' "$WORK/response.json")
    md "Response curve: \`FrequencyResponse\` and \`MagnitudeDb\` of emulator/dsp/response.h against an independent" \
       "double-precision evaluation of H(e^jω) written out in real and imaginary parts, at 1,000 log-spaced" \
       "frequencies from 10 Hz to 24 kHz, for $(fmt "$CURVES" 0) coefficient sets (the four responses at notes 0, 20, ... 120 and" \
       "resonances -1, -0.5, 0, 0.2, 0.5, 1)." "" '```' "$(shown "$CMD_RESP")" '```' ""
    md "| Figure | Value |" "|---|---|"
    md "| Largest relative error of H, \|H − H_ref\| / \|H_ref\| | $(calc 'sprintf("%.2g", a)' "$MAXREL") |"
    md "| Largest error of the dB curve (both limited to −100 … +200 dB) | $(calc 'sprintf("%.2g", a)' "$MAXDB") dB |"
    md "| One curve of 1,000 points (MagnitudeDb, default low pass) | $(fmt "$CURVE_US" 1) µs |" ""
    row "Emulator response curve vs double evaluation, 1,000 points" "max error $(calc 'sprintf("%.2g", a)' "$MAXDB") dB (relative $(calc 'sprintf("%.2g", a)' "$MAXREL"))" "—" "own double evaluation" "—"
fi

# ---- 6. zuv-ctl -------------------------------------------------------------------------------------
md "## 6. zuv-ctl" ""
CTL="$BUILD/tools/zuv-ctl"
if [ -x "$CTL" ] && [ -x "$METER" ] && have hyperfine; then
    say "zuv-ctl init"
    # The far end: wire_meter's drained pseudo-terminal as COM1 of a private ports folder, the
    # other numbers of the dialog pinned to nothing, so no device of the machine is touched.
    CTLRT="$WORK/ctl-rt"
    mkdir -m 700 -p "$CTLRT/zuv"
    for n in 2 3 4 5 6 7 8 9; do ln -s "$CTLRT/none-$n" "$CTLRT/zuv/COM$n"; done
    "$METER" "$CTLRT/zuv/COM1" >"$WORK/ctl-meter.txt" &
    CTL_METER=$!
    PIDS+=("$CTL_METER")
    for _ in $(seq 100); do grep -q ready "$WORK/ctl-meter.txt" 2>/dev/null && break; sleep 0.05; done
    CMD_CTL="XDG_RUNTIME_DIR=\$RT hyperfine -N --warmup 3 --runs 30 --export-json \$WORK/ctl.json '$CTL -p COM1 init' '$CTL --dry-run init'"
    XDG_RUNTIME_DIR="$CTLRT" hyperfine -N --warmup 3 --runs 30 --export-json "$WORK/ctl.json" \
        "$CTL -p COM1 init" "$CTL --dry-run init" >/dev/null 2>&1
    kill -TERM "$CTL_METER" 2>/dev/null || true
    wait "$CTL_METER" 2>/dev/null || true
    T_INIT=$(jq -r '.results[0].median * 1000' "$WORK/ctl.json")
    T_DRY=$(jq -r '.results[1].median * 1000' "$WORK/ctl.json")
    LINE_MS=$(calc 'sprintf("%.1f", 1358 * 10 * 1000 / 115200)')
    md "The whole program for the panel's start-up (1,358 bytes) on a pseudo-terminal that \`wire_meter\` drains, against" \
       "the $LINE_MS ms the line needs for those bytes at 115200 baud (ten bits a byte); the peer is the same" \
       "start-up written to /dev/null by a dry run (the program's start, design and end without a port):" "" \
       '```' "$(shown "$CMD_CTL")" '```' ""
    md "| Command | Median | Mean ± σ |" "|---|---|---|"
    md "| \`zuv-ctl -p COM1 init\` | $(fmt "$T_INIT" 2) ms | $(jq -r '.results[0] | "\(.mean * 1000 | . * 100 | round / 100) ± \(.stddev * 1000 | . * 100 | round / 100)"' "$WORK/ctl.json") ms |"
    md "| Peer: \`zuv-ctl --dry-run init\` | $(fmt "$T_DRY" 2) ms | $(jq -r '.results[1] | "\(.mean * 1000 | . * 100 | round / 100) ± \(.stddev * 1000 | . * 100 | round / 100)"' "$WORK/ctl.json") ms |" ""
    row "\`zuv-ctl -p COM1 init\` whole" "$(fmt "$T_INIT" 1) ms" "under the line's $LINE_MS ms" "dry run: $(fmt "$T_DRY" 1) ms" "$(verdict "$T_INIT" le "$LINE_MS")"
else
    md "Not measured: zuv-ctl, wire_meter or hyperfine missing." ""
fi

# ---- 7. The processor on an iCE40 UP5K --------------------------------------------------------------
fpga_section

# ---- 8. The processor's RTL under Verilator ---------------------------------------------------------
md "## 8. The processor's RTL under Verilator" ""
RTLB="$BENCH/bench_rtl_sim"
RTLP="$BENCH/bench_rtl_sim_plain"
if [ -x "$RTLB" ] && [ -x "$RTLP" ]; then
    say "RTL under Verilator"
    # One core, the last online one, for both builds, run by turns.
    RTL_CORE=$(($(nproc) - 1))
    CMD_RTL="taskset -c $RTL_CORE $RTLB --benchmark_format=json"
    CMD_RTLP="taskset -c $RTL_CORE $RTLP --benchmark_format=json"
    for i in 1 2 3; do
        $CMD_RTL >"$WORK/rtl-pgo-$i.json" 2>/dev/null
        $CMD_RTLP >"$WORK/rtl-plain-$i.json" 2>/dev/null
    done
    # rtlstat VARIANT RUN FIELD min|median|max: over the three runs. Fields: rtf (real-time factor
    # on the wall clock), rtf_cpu (per CPU second), ticks (sweep ticks' loads per second of CPU).
    rtlstat() {
        local i
        for i in 1 2 3; do
            jq -r --arg r "$2" --arg f "$3" '.benchmarks[] | select(.run_name == $r) |
                if $f == "rtf" then .real_time_factor * .cpu_time / .real_time
                elif $f == "rtf_cpu" then .real_time_factor
                else .sweep_ticks_per_s end' "$WORK/rtl-$1-$i.json"
        done | case $4 in
            min) sort -g | head -1 ;;
            max) sort -g | tail -1 ;;
            *) median ;;
        esac
    }
    rtlrow() { # label VARIANT RUN
        local lo me hi cpu
        lo=$(rtlstat "$2" "$3" rtf min); me=$(rtlstat "$2" "$3" rtf median); hi=$(rtlstat "$2" "$3" rtf max)
        cpu=$(rtlstat "$2" "$3" rtf_cpu median)
        md "| $1 | $(fmt "$lo" 2) / $(fmt "$me" 2) / $(fmt "$hi" 2) | $(fmt "$cpu" 2) | $(calc 'sprintf("%.1f", a * 12.288)' "$me") M |"
    }
    AUDIO=BM_RtlClocksWithAudio/0/min_time:2.000
    AUDIO_BOTH=BM_RtlClocksWithAudio/1/min_time:2.000
    VCD=BM_RtlClocksWithVcd/min_time:1.000
    LINE=BM_RtlLineSweepLoads/min_time:2.000
    RTF=$(rtlstat pgo "$AUDIO" rtf median)
    RTF_PLAIN=$(rtlstat plain "$AUDIO" rtf median)
    RTF_EVAL=$(rtlstat plain "$AUDIO_BOTH" rtf median)

    # The build cost of each: the per-clock generated files compiled again without ccache, one
    # job at a time, and the training run, as ninja logs them.
    HOT=$(ninja -C "$BUILD" -t targets all 2>/dev/null | grep -o '^rtl/sim/CMakeFiles/zuv_rtl_model[a-z_]*\.dir/pgo-[a-z]*/[^:]*\.o' || true)
    COST_PLAIN=nan; COST_TRAIN=nan; COST_USE=nan; COST_RUN=nan
    if [ -n "$HOT" ]; then
        # shellcheck disable=SC2086
        (cd "$BUILD" && rm -f $HOT rtl/sim/zuv-rtl-train rtl/sim/rtl-profile/trained)
        LOG_FROM=$(($(wc -l <"$BUILD/.ninja_log") + 1))
        if CCACHE_DISABLE=1 ninja -C "$BUILD" -j1 rtl/sim/libzuv_rtl_model.a rtl/sim/libzuv_rtl_model_plain.a \
            >"$WORK/rtl-cost.log" 2>&1; then
            # Seconds spent on the outputs matching a pattern in this build (its lines of the log).
            cost() { tail -n +"$LOG_FROM" "$BUILD/.ninja_log" | awk -F'\t' -v p="$1" '$4 ~ p { s += $2 - $1 } END { printf "%.1f", s / 1000 }'; }
            COST_PLAIN=$(cost '/pgo-plain/')
            COST_TRAIN=$(cost '/pgo-train/')
            COST_USE=$(cost '/pgo-use/')
            COST_RUN=$(cost '(rtl-profile/trained|zuv-rtl-train)$')
        else
            say "the model's rebuild failed: $(tail -1 "$WORK/rtl-cost.log")"
        fi
    fi
    COST_PGO=$(calc 'sprintf("%.1f", a + b + c)' "$COST_TRAIN" "$COST_USE" "$COST_RUN")

    row "RTL under Verilator: real-time factor with audio through the pins, one core (median of 3)" "$(fmt "$RTF" 2)× ($(calc 'sprintf("%.1f", a * 12.288)' "$RTF") M clocks/s)" "≥ 2×" "no profile: $(fmt "$RTF_PLAIN" 2)×; eval() on both edges: $(fmt "$RTF_EVAL" 2)×" "$(verdict "$RTF" ge 2)"
    md "\`zuv_core\` compiled by Verilator $(verilator --version 2>/dev/null | awk '{print $2}') (\`-O2\`, one thread), driven clock by clock by the harness" \
       "of rtl/sim: the UART sender, the codecs' clocks and data on the I2S pins (codec 0 the clock master, 24-bit" \
       "words) and the codec-bus decoder. Real-time factor = simulated time / host time (1 keeps the" \
       "12.288 MHz clock in real time). Two builds of the same benchmark, run by turns, three runs each, on one" \
       "core (taskset): the shipped model (compiled with GCC's profile feedback from \`zuv-rtl-train\`) and the" \
       "same model without it (\`bench_rtl_sim_plain\`). Each runs a clock as the rising edge alone (the" \
       "harness's step) and as \`eval()\` on both edges (what the harness did before, and still does for a VCD file)." "" \
       '```' "$(shown "$CMD_RTL")" "$(shown "$CMD_RTLP")" '```' ""
    md "| Build and stepping | Real-time factor, wall: min / median / max | Per CPU second (median) | Clocks per second (median) |" "|---|---|---|---|"
    rtlrow "Profile-guided model, rising edge alone (shipped; \`zuv-rtl-sim\`, the tests)" pgo "$AUDIO"
    rtlrow "Profile-guided model, \`eval()\` on both edges" pgo "$AUDIO_BOTH"
    rtlrow "Model without the profile, rising edge alone" plain "$AUDIO"
    rtlrow "Model without the profile, \`eval()\` on both edges (the earlier harness)" plain "$AUDIO_BOTH"
    rtlrow "Profile-guided model with every edge dumped to a VCD file" pgo "$VCD"
    md ""
    md "A sweep's filter loads back to back through the serial line (\`RtlLine\`, as \`zuv-rtl-sim\` carries them):" \
       "$(fmt "$(rtlstat pgo "$LINE" ticks median)" 0) ticks' loads per CPU second (without the profile: $(fmt "$(rtlstat plain "$LINE" ticks median)" 0));" \
       "a sweep needs 100, and keeps the line busy 35 % of the time." ""
    md "Build cost, the per-clock generated files ($(printf '%s\n' "$HOT" | grep -c '/pgo-use/') for the three builds of the core) compiled once more without" \
       "ccache, one job at a time, from the bench build's \`.ninja_log\`:" "" \
       "| Model | Compile and training | |" "|---|---|---|" \
       "| Without the profile | $COST_PLAIN s | |" \
       "| Profile-guided | $COST_PGO s | instrumented $COST_TRAIN s + training run $COST_RUN s (with the trainer's link) + optimised $COST_USE s |" ""
    md "\`zuv-rtl-sim --play\` runs the shipped model with audio as this benchmark does, plus the port and the" \
       "sound card; at $(fmt "$RTF" 2)× it has $(calc 'sprintf("%.0f", (1 - 1 / a) * 100)' "$RTF") % of a core to spare for them." ""
else
    md "Not measured: bench_rtl_sim or bench_rtl_sim_plain missing (the plain model is built with ZUV_RTL_PGO on GCC)." ""
fi
# ---- BENCHMARKS.md ----------------------------------------------------------------------------------
T_END=$(date +%s)
{
    echo "# Benchmarks"
    echo
    echo "Written by \`make bench\` (\`scripts/run-bench.sh $BUILD_ARG\`); every figure below comes from the one run"
    echo "described here, with the command that reproduces it. These machines are shared and noisy: read the"
    echo "medians and the ratios against the peers measured in the same run, not single absolute times."
    echo
    echo "## Machine"
    echo
    echo "| | |"
    echo "|---|---|"
    echo "| CPU | $CPU_MODEL |"
    echo "| Cores | $CORES online ($(grep -c '^processor' /proc/cpuinfo) in /proc/cpuinfo) |"
    echo "| Kernel | $(uname -srm) |"
    echo "| Date | $STARTED |"
    echo "| Load average before the run | $LOAD_BEFORE |"
    echo "| Build | $BUILD_TYPE, $CXX_VERSION, Qt $QT_VERSION |"
    echo "| Length of the run | $((T_END - T_BEGIN)) s |"
    echo
    echo "## Summary"
    echo
    echo "| Figure | Measured | Target | Peer / reference | Verdict |"
    echo "|---|---|---|---|---|"
    cat "$SUMMARY"
    echo
    cat "$BODY"
    if [ -f "$ROOT/bench/NOTES.md" ]; then
        echo
        cat "$ROOT/bench/NOTES.md"
    fi
} >"$OUT.tmp"
mv "$OUT.tmp" "$OUT"
say "wrote $OUT in $((T_END - T_BEGIN)) s"
