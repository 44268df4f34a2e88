#!/usr/bin/env bash
# Measures the panel, the design tool, the emulator, zuv-ctl, the processor on the iCE40 and
# under Verilator on a Release build, writes the raw figures to BUILD/bench-results.tsv and
# hands them to scripts/bench-write.py, which (re)writes BENCHMARKS.md at the top of the source
# tree: the prose, the tables and every ratio live there, the figures here. A run of some cases
# (--only, --fpga-only) writes BUILD/bench-results-partial.tsv instead, and only their sections
# and summary rows change.
#
#   scripts/run-bench.sh [BUILD_DIR]        (default build-bench; `make bench` builds it first)
#   scripts/run-bench.sh --fpga-only        (only §7, the processor on the iCE40: needs no build,
#                                            replaces that section and its summary row alone)
#   scripts/run-bench.sh --only CASE,... [BUILD_DIR]
#                                           (those cases alone, e.g. --only load,ctl; their
#                                            sections and summary rows replaced, the rest kept)
#   scripts/bench-write.py BUILD_DIR/bench-results.tsv   (BENCHMARKS.md again from the results)
#
# The results file has one record a line, tab-separated, with a header:
#   name  median  min  max  cpu  runs  samples  command
# A single figure fills median alone; a repeated one has min / median / max of its wall time (or
# value), its CPU time in seconds where one was taken, the number of runs and their values; the
# command is the one that reproduces it, with the build folder as given and $WORK for the run's
# scratch folder. Names are CASE.figure. BENCH_RESULTS=FILE writes the results there instead.
#
# To add a case: write one function case_NAME here that runs it and records its figures with
# rec / rec_samples / rec_timed / rec_file (below), add NAME to CASES, and add one function
# section_NAME to scripts/bench-write.py that turns those records into its section and its
# summary rows (its docstring says how).
#
# Needs jq, hyperfine, sox, Xvfb, xdotool and python3 (scripts/install-deps.sh test installs them);
# a case whose tool is missing records why and its section says it was not measured. The panel
# only ever sees pseudo-terminals: every run gets a private ports folder whose COM1 is a wire
# meter and whose COM2..COM9 point at nothing. About eight minutes.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
# The cases in the order of BENCHMARKS.md's sections.
CASES=(load offscreen xvfb design emulator ctl fpga rtl)
ONLY=""
while [ $# -gt 0 ]; do
    case $1 in
        --fpga-only) ONLY=fpga; shift ;;
        --only)
            [ $# -ge 2 ] || { echo "run-bench: --only needs a list of cases (cases: ${CASES[*]})" >&2; exit 2; }
            ONLY=$2; shift 2 ;;
        --only=*) ONLY=${1#--only=}; shift ;;
        -*) echo "run-bench: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
RUN_CASES=("${CASES[@]}")
if [ -n "$ONLY" ]; then
    IFS=, read -r -a RUN_CASES <<<"$ONLY"
    for c in "${RUN_CASES[@]}"; do
        [[ " ${CASES[*]} " == *" $c "* ]] || { echo "run-bench: no case '$c' (cases: ${CASES[*]})" >&2; exit 2; }
    done
fi
BUILD_ARG=${1:-build-bench}
[ -d "$BUILD_ARG" ] || [ ! -d "$ROOT/$BUILD_ARG" ] || BUILD_ARG="$ROOT/$BUILD_ARG"
if [ "${RUN_CASES[*]}" != fpga ] && [ ! -d "$BUILD_ARG" ]; then
    echo "run-bench: no build folder $BUILD_ARG; build it first (make bench)" >&2
    exit 2
fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zuv-bench-run-XXXXXX")
chmod 700 "$WORK"
if [ "${RUN_CASES[*]}" = fpga ] && [ ! -d "$BUILD_ARG" ]; then
    BUILD=$BUILD_ARG # §7 needs no build; its results stay in the scratch folder
    RESULTS=${BENCH_RESULTS:-$WORK/bench-results-partial.tsv}
else
    BUILD=$(cd "$BUILD_ARG" && pwd)
    RESULTS=${BENCH_RESULTS:-$BUILD/bench-results$([ -z "$ONLY" ] || echo -partial).tsv}
fi
OUT="$ROOT/BENCHMARKS.md"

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
RUN_TIMED="$BENCH/run_timed"

say() { printf '[bench] %s\n' "$*" >&2; }
have() { command -v "$1" >/dev/null 2>&1; }
# Shows a command with the build folder written as it was given.
shown() { printf '%s' "$*" | sed "s#$BUILD#$BUILD_ARG#g; s#$WORK#\$WORK#g"; }
# The value of NAME= in a name=value file, or "nan".
val() { local v; v=$(grep -m1 "^$2=" "$1" 2>/dev/null | cut -d= -f2-); printf '%s' "${v:-nan}"; }
# Median of a list of numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# A Google Benchmark JSON value: gbv FILE RUN_NAME_PREFIX AGGREGATE FIELD
gbv() {
    jq -r --arg p "$2" --arg a "$3" --arg f "$4" \
        '[.benchmarks[] | select((.run_name | startswith($p)) and (.aggregate_name // "") == $a)][0][$f] // "nan"' "$1"
}
now_ns() { date +%s%N; }

# ---- Records ------------------------------------------------------------------------------------
# rec NAME VALUE [COMMAND]: one figure (a number, or a short text without tabs).
rec() {
    printf '%s\t%s\t\t\t\t\t\t%s\n' "$1" "${2:-nan}" "$(shown "${3:-}")" >>"$RESULTS"
}
# rec_samples NAME [COMMAND] < values: a figure taken several times, one value a line.
rec_samples() {
    local v
    v=$(grep . | tr '\n' ' ' | sed 's/ $//' || true)
    printf '%s\t%s\t%s\t%s\t\t%s\t%s\t%s\n' "$1" "$(tr ' ' '\n' <<<"$v" | grep . | median)" \
        "$(tr ' ' '\n' <<<"$v" | grep . | sort -g | head -1)" "$(tr ' ' '\n' <<<"$v" | grep . | sort -g | tail -1)" \
        "$(wc -w <<<"$v" | tr -d ' ')" "$v" "$(shown "${2:-}")" >>"$RESULTS"
}
# timed NAME RUN_TIMED_ARGS...: one run by run_timed; appends "wall_s cpu_s status" to $WORK/t-NAME.txt
timed() {
    local name=$1; shift
    "$RUN_TIMED" "$@" 2>>"$WORK/timed.err" | awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        printf "%s %.6f %s\n", v["wall_s"], v["user_s"] + v["sys_s"], v["status"] }' >>"$WORK/t-$name.txt"
}
# rec_timed NAME FIGURE COMMAND: the runs of `timed NAME` as one record: wall seconds min /
# median / max, the median CPU seconds (user + system, all threads).
rec_timed() {
    local t="$WORK/t-$1.txt"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$2" "$(awk '{ print $1 }' "$t" | median)" \
        "$(awk '{ print $1 }' "$t" | sort -g | head -1)" "$(awk '{ print $1 }' "$t" | sort -g | tail -1)" \
        "$(awk '{ print $2 }' "$t" | median)" "$(wc -l <"$t" | tr -d ' ')" "$(awk '{ print $1 }' "$t" | paste -sd' ' -)" \
        "$(shown "$3")" >>"$RESULTS"
}
# rec_file PREFIX FILE [COMMAND]: every NAME=VALUE line of a program's report as PREFIX.NAME.
rec_file() {
    local k v
    [ -f "$2" ] || return 0
    while IFS='=' read -r k v; do
        [ -n "$k" ] && [ "$k" = "${k//[[:space:]]/}" ] && rec "$1.$k" "$v" "${3:-}"
    done < <(grep '=' "$2")
}
# CPU time over wall time as one record: rec_cpu NAME WALL_NS CPU_NS
rec_cpu() {
    printf '%s\t%s\t\t\t%s\t1\t\t\n' "$1" "$(awk -v w="$2" 'BEGIN { printf "%.9f", w / 1e9 }')" \
        "$(awk -v c="$3" 'BEGIN { printf "%.9f", c / 1e9 }')" >>"$RESULTS"
}

# ---- The cases ------------------------------------------------------------------------------------
# §1: one filter load, host side.
case_load() {
    say "filter load"
    local cmd="$BENCH/bench_filter_load --benchmark_report_aggregates_only=true --benchmark_format=json"
    $cmd >"$WORK/load.json" 2>/dev/null
    local b f
    for b in FilterLoad FilterLoadNoPort SixPlainWrites SixPolledWrites; do
        for f in p50_us p99_us max_us bytes_per_load; do
            rec "load.$b.$f" "$(gbv "$WORK/load.json" "BM_$b/" median "$f")" "$cmd"
        done
    done
}

# §2: the panel offscreen, in process, and the idle timers' peer.
case_offscreen() {
    say "panel offscreen"
    local rt="$WORK/xdg-offscreen"
    mkdir -m 700 "$rt"
    local cmd="env QT_QPA_PLATFORM=offscreen $BENCH/bench_panel_offscreen 10"
    XDG_RUNTIME_DIR="$rt" $cmd >"$WORK/offscreen.txt" 2>"$WORK/offscreen.err" || say "offscreen run failed: $(head -c 300 "$WORK/offscreen.err")"
    rec offscreen.command "" "$cmd"
    rec_file offscreen "$WORK/offscreen.txt" "$cmd"
    local timers="$BENCH/bench_idle_timers 10"
    if [ -x "$BENCH/bench_idle_timers" ]; then $timers >"$WORK/timers.txt" 2>/dev/null || true; fi
    rec timers.command "" "$timers"
    rec_file timers "$WORK/timers.txt" "$timers"
}

# §3: the real panel under Xvfb: nine start-ups by turns with the dialog's peers, then one long
# run idle and sweeping.
case_xvfb() {
    local tool
    for tool in Xvfb xdotool; do
        have "$tool" || { say "$tool missing: the Xvfb runs are skipped"; rec xvfb.missing "Xvfb or xdotool is not installed"; return 0; }
    done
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
    # watch_start TITLE: bench/map_watch (when built) watching for TITLE's map, from before the
    # launch. wait_dialog: T_FOUND and WIN_ID once that window is mapped: the X server's own
    # MapNotify as map_watch saw it; without map_watch, by polling xdotool as above.
    WATCH_PID=""
    watch_start() {
        WATCH_PID=""
        [ -x "$BENCH/map_watch" ] || return 0
        "$BENCH/map_watch" "$1" >"$WORK/map-watch.txt" 2>/dev/null &
        WATCH_PID=$!
        PIDS+=("$WATCH_PID")
        for _ in $(seq 300); do grep -q '^ready' "$WORK/map-watch.txt" 2>/dev/null && return 0; sleep 0.01; done
    }
    wait_dialog() {
        [ -n "$WATCH_PID" ] || { wait_window '^Select COM Port$' 30; return; }
        if ! wait "$WATCH_PID" 2>/dev/null; then return 1; fi
        T_FOUND=$(sed -n 's/^mapped_ns=\([0-9]*\) .*/\1/p' "$WORK/map-watch.txt")
        WIN_ID=$(sed -n 's/.* window=\([0-9]*\)$/\1/p' "$WORK/map-watch.txt")
        [ -n "$T_FOUND" ] && [ -n "$WIN_ID" ]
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
        watch_start 'Select COM Port'
        T_LAUNCH=$(now_ns)
        env XDG_RUNTIME_DIR="$rt" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 QT_SCALE_FACTOR=1 "$@" "$PANEL" >"$WORK/panel-$run.log" 2>&1 &
        PANEL_PID=$!
        PANEL_CHILD=""
        PIDS+=("$PANEL_PID")
        wait_dialog || return 1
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
    local clk_tck
    clk_tck=$(getconf CLK_TCK)
    cpu_stat_ns() { awk -v t="$clk_tck" '{ sub(/^.*\) /, ""); printf "%.0f", ($12 + $13) * 1e9 / t }' "/proc/$1/stat"; }
    # ... and from the scheduler's per-thread run time (ns resolution).
    cpu_sched_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
    # How often the panel's main thread has gone to sleep so far, so woken up again: its
    # voluntary context switches (a preemption on a loaded machine is not one).
    main_runs() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/task/$1/status" 2>/dev/null || echo 0; }
    ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", (a - b) / 1e6 }'; }

    # peer_start FILE [ARG]: one launch of the dialog's peer; launch -> dialog mapped, in ms, to FILE.
    peer_start() {
        watch_start 'Select COM Port'
        T_LAUNCH=$(now_ns)
        env QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 QT_SCALE_FACTOR=1 "$BENCH/dialog_peer" "${@:2}" >/dev/null 2>&1 &
        local peer=$!
        PIDS+=("$peer")
        if wait_dialog; then
            ms_between "$T_FOUND" "$T_LAUNCH" >>"$1"
            echo >>"$1"
        fi
        kill -TERM "$peer" 2>/dev/null || true
        wait "$peer" 2>/dev/null || true
    }

    # Start-up, nine launches: "dialog window bytes ready count" a line, in ms.
    : >"$WORK/startup.txt"
    : >"$WORK/startup-peer.txt"
    : >"$WORK/startup-peer-face.txt"
    local run done_ns ready
    for run in 1 2 3 4 5 6 7 8 9; do
        if panel_start "s$run"; then
            sleep 0.3
            panel_stop
            done_ns=$(val "$WORK/meter-s$run.txt" startup_done_ns)
            ready=$(awk -v a="$T_WINDOW" -v b="$done_ns" 'BEGIN { printf "%.0f", (a > b) ? a : b }')
            printf '%s %s %s %s %s\n' "$(ms_between "$T_DIALOG" "$T_LAUNCH")" "$(ms_between "$T_WINDOW" "$T_OK")" \
                "$(ms_between "$done_ns" "$T_OK")" "$(ms_between "$ready" "$T_OK")" "$(val "$WORK/meter-s$run.txt" bytes)" >>"$WORK/startup.txt"
        else
            say "start-up run $run: no window"
            panel_stop
        fi
        # The peers, by turns with the panel: a minimal QDialog of the same title, and the same
        # with the panel's face (its Tahoma registered and a text measured) before the dialog.
        # The first launch after the panel's end is slower whichever it is, so they follow a
        # pause and take turns at going first.
        if [ -x "$BENCH/dialog_peer" ]; then
            sleep 0.5
            if [ $((run % 2)) = 1 ]; then
                peer_start "$WORK/startup-peer.txt"
                peer_start "$WORK/startup-peer-face.txt" --panel-face
            else
                peer_start "$WORK/startup-peer-face.txt" --panel-face
                peer_start "$WORK/startup-peer.txt"
            fi
        fi
    done
    local col=1 f
    for f in dialog_ms window_ms bytes_ms ready_ms bytes; do
        awk -v c=$col '{ print $c }' "$WORK/startup.txt" | rec_samples "xvfb.startup.$f"
        col=$((col + 1))
    done
    rec_samples xvfb.startup.peer_dialog_ms "$BENCH/dialog_peer" <"$WORK/startup-peer.txt"
    rec_samples xvfb.startup.peer_face_dialog_ms "$BENCH/dialog_peer --panel-face" <"$WORK/startup-peer-face.txt"
    rec xvfb.startup.map_watch "$([ -x "$BENCH/map_watch" ] && echo 1 || echo 0)"

    # One long run under /usr/bin/time -v: idle 10 s, sweeping 10 s, the peak RSS.
    say "Xvfb: idle and sweep, 25 s"
    local timev=()
    [ -x /usr/bin/time ] && timev=(/usr/bin/time -v -o "$WORK/timev.txt")
    rec xvfb.meter "" "$METER"
    rec xvfb.panel "" "${timev[*]} $PANEL"
    if panel_start full "${timev[@]}"; then
        local pid=$PANEL_PID
        if [ ${#timev[@]} -gt 0 ]; then
            for _ in $(seq 100); do
                pid=$(cut -d' ' -f1 "/proc/$PANEL_PID/task/$PANEL_PID/children" 2>/dev/null || true)
                [ -n "$pid" ] && { PANEL_CHILD=$pid; break; }
                sleep 0.01
            done
        fi
        sleep 1
        local i0 is0 ic0 ix0 i1 is1 ic1 ix1 w0 ws0 wc0 wx0 w1 ws1 wc1 wx1 t_move t_stop
        i0=$(now_ns); is0=$(cpu_stat_ns "$pid"); ic0=$(cpu_sched_ns "$pid"); ix0=$(cpu_sched_ns "$XVFB_PID")
        sleep 10
        i1=$(now_ns); is1=$(cpu_stat_ns "$pid"); ic1=$(cpu_sched_ns "$pid"); ix1=$(cpu_sched_ns "$XVFB_PID")
        kill -USR1 "$METER_PID"
        t_move=$(now_ns)
        xdotool mousemove --window "$MAIN_ID" 218 20 click 1
        w0=$(now_ns); ws0=$(cpu_stat_ns "$pid"); wc0=$(cpu_sched_ns "$pid"); wx0=$(cpu_sched_ns "$XVFB_PID")
        # The 10 s in five windows of 2 s: the panel's and the X server's CPU and the panel's
        # wake-ups in each.
        : >"$WORK/sweep-windows.txt"
        local k a0 ac0 ax0 an0 a1 ac1 ax1 an1
        a0=$w0; ac0=$wc0; ax0=$wx0; an0=$(main_runs "$pid")
        for k in 1 2 3 4 5; do
            sleep 2
            a1=$(now_ns); ac1=$(cpu_sched_ns "$pid"); ax1=$(cpu_sched_ns "$XVFB_PID"); an1=$(main_runs "$pid")
            awk -v w=$((a1 - a0)) -v c=$((ac1 - ac0)) -v x=$((ax1 - ax0)) -v n=$((an1 - an0)) \
                'BEGIN { printf "%.4f %.4f %.1f\n", c / w * 100, x / w * 100, n / w * 1e9 }' >>"$WORK/sweep-windows.txt"
            a0=$a1; ac0=$ac1; ax0=$ax1; an0=$an1
        done
        w1=$a1; ws1=$(cpu_stat_ns "$pid"); wc1=$ac1; wx1=$ax1
        t_stop=$(now_ns)
        xdotool mousemove --window "$MAIN_ID" 218 20 click 1
        sleep 0.5
        rec xvfb.vmhwm_kb "$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")"
        rec xvfb.vmrss_kb "$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")"
        panel_stop
        rec_cpu xvfb.idle.stat $((i1 - i0)) $((is1 - is0))
        rec_cpu xvfb.idle.sched $((i1 - i0)) $((ic1 - ic0))
        rec_cpu xvfb.idle.xserver $((i1 - i0)) $((ix1 - ix0))
        rec_cpu xvfb.sweep.stat $((w1 - w0)) $((ws1 - ws0))
        rec_cpu xvfb.sweep.sched $((w1 - w0)) $((wc1 - wc0))
        rec_cpu xvfb.sweep.xserver $((w1 - w0)) $((wx1 - wx0))
        awk '{ print $1 }' "$WORK/sweep-windows.txt" | rec_samples xvfb.sweep.windows.panel_pct
        awk '{ print $2 }' "$WORK/sweep-windows.txt" | rec_samples xvfb.sweep.windows.xserver_pct
        awk '{ print $3 }' "$WORK/sweep-windows.txt" | rec_samples xvfb.sweep.windows.wakeups_per_s
        rec xvfb.timev_max_rss_kb "$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$WORK/timev.txt" 2>/dev/null || true)"
        rec xvfb.sweep_s "$(awk -v a="$t_stop" -v b="$t_move" 'BEGIN { printf "%.6f", (a - b) / 1e9 }')"
        rec xvfb.last_load_after_stop_ms "$(ms_between "$(val "$WORK/meter-full.txt" sweep_last_ns)" "$t_stop")"
        rec_file meter "$WORK/meter-full.txt" "$METER"
    else
        say "the long run found no window"
        panel_stop
        rec xvfb.no_long_run "the long run did not reach the main window"
    fi
    kill -TERM "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
}

# §4: the coefficient table: the whole program against its peer, and designs in process.
case_design() {
    say "design"
    local gbd="$BENCH/bench_design --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json"
    $gbd >"$WORK/design.json" 2>/dev/null
    if [ -x "$BENCH/table_peer" ]; then
        # Interleaved: the tool's table, its peer, one design as a process; output to /dev/null.
        for _ in $(seq 11); do
            timed table --stdout /dev/null -- "$DESIGN" --table
            timed peer --stdout /dev/null -- "$BENCH/table_peer"
            timed one --stdout /dev/null -- "$DESIGN" lp 80 0.2
        done
        "$DESIGN" --table >"$WORK/table.csv"
        "$BENCH/table_peer" >"$WORK/peer.csv"
        rec design.rows $(($(wc -l <"$WORK/table.csv") - 1))
        if cmp -s "$WORK/table.csv" "$WORK/peer.csv"; then rec design.same 1; else rec design.same 0; fi
        rm -f "$WORK/table.csv" "$WORK/peer.csv"
        rec_timed table design.table "$RUN_TIMED --stdout /dev/null -- $DESIGN --table"
        rec_timed peer design.peer "$RUN_TIMED --stdout /dev/null -- $BENCH/table_peer"
        rec_timed one design.one "$RUN_TIMED --stdout /dev/null -- $DESIGN lp 80 0.2"
    fi
    local b
    for b in BM_Design/LowPass BM_Design/HighPass BM_Design/BandPass BM_Design/Notch BM_TableEachDesign BM_TableSharedFrontEnd; do
        rec "design.gb.${b#BM_}" "$(gbv "$WORK/design.json" "$b" median real_time)" "$gbd"
    done
}

# §5: the emulator's render against sox, cat and dd, interleaved; the filter's floor; the
# response curve's accuracy.
case_emulator() {
    if [ -x "$EMULATOR" ] && have sox && [ -x "$RUN_TIMED" ]; then
        say "emulator render, sox and cat, interleaved"
        # The panel's default filter: low pass, note 80, resonance 0.2.
        local b0 b1 b2 a1 a2 coeffs soxargs
        read -r b0 b1 b2 a1 a2 < <("$DESIGN" lp 80 0.2)
        coeffs="$b0,$b1,$b2,$a1,$a2"
        soxargs=$(awk -v b0="$b0" -v b1="$b1" -v b2="$b2" -v a1="$a1" -v a2="$a2" \
            'BEGIN { s = 16777216; printf "%.17g %.17g %.17g 1 %.17g %.17g", b0 / s, b1 / s, b2 / s, -a1 / s, -a2 / s }')
        rec emulator.coeffs "$coeffs"
        rec emulator.soxargs "$soxargs"
        local ch secs tag in runs
        for ch in 1 2; do
            for secs in 60 600; do
                tag="$ch-$secs"
                in="$WORK/noise-$tag.wav"
                sox -R -n -r 48000 -b 24 -c "$ch" "$in" synth "$secs" whitenoise vol 0.5
                runs=11
                [ "$secs" = 600 ] && runs=5
                for _ in $(seq "$runs"); do
                    timed "render-$tag" --remove "$WORK/out-render.wav" -- "$EMULATOR" render --coeffs "$coeffs" "$in" "$WORK/out-render.wav"
                    # shellcheck disable=SC2086
                    timed "sox-$tag" --remove "$WORK/out-sox.wav" -- sox "$in" "$WORK/out-sox.wav" biquad $soxargs
                    timed "copy-$tag" --remove "$WORK/out-copy.wav" --stdout "$WORK/out-copy.wav" -- cat "$in"
                    timed "dd-$tag" --remove "$WORK/out-copy.wav" --stdout "$WORK/out-copy.wav" -- dd if="$in" bs=128K status=none
                    timed "read-$tag" --stdout /dev/null -- cat "$in"
                done
                rec_timed "render-$tag" "emulator.render.$tag" "$RUN_TIMED --remove OUT.wav -- $EMULATOR render --coeffs $coeffs IN.wav OUT.wav"
                rec_timed "sox-$tag" "emulator.sox.$tag" "$RUN_TIMED --remove OUT.wav -- sox IN.wav OUT.wav biquad $soxargs"
                rec_timed "copy-$tag" "emulator.copy.$tag" "$RUN_TIMED --remove OUT.wav --stdout OUT.wav -- cat IN.wav"
                rec_timed "dd-$tag" "emulator.dd.$tag" "$RUN_TIMED --remove OUT.wav --stdout OUT.wav -- dd if=IN.wav bs=128K status=none"
                rec_timed "read-$tag" "emulator.read.$tag" "$RUN_TIMED --stdout /dev/null -- cat IN.wav"
                if [ "$tag" = 1-60 ]; then
                    rec emulator.sox_diff "$(sox -m -v 1 "$WORK/out-render.wav" -v -1 "$WORK/out-sox.wav" -n stat 2>&1 | awk '/Maximum amplitude/ { print $3 }')"
                fi
                rm -f "$WORK/out-render.wav" "$WORK/out-sox.wav" "$WORK/out-copy.wav" "$in"
            done
        done
        # A render of 0.01 s: what is left is the program's start and end.
        in="$WORK/noise-short.wav"
        sox -R -n -r 48000 -b 24 -c 1 "$in" synth 0.01 whitenoise vol 0.5
        for _ in $(seq 21); do
            timed render-short --remove "$WORK/out-render.wav" -- "$EMULATOR" render --coeffs "$coeffs" "$in" "$WORK/out-render.wav"
            timed copy-short --remove "$WORK/out-copy.wav" --stdout "$WORK/out-copy.wav" -- cat "$in"
            timed dd-short --remove "$WORK/out-copy.wav" --stdout "$WORK/out-copy.wav" -- dd if="$in" bs=128K status=none
        done
        rec_timed render-short emulator.render.short "$RUN_TIMED --remove OUT.wav -- $EMULATOR render --coeffs $coeffs IN.wav OUT.wav"
        rec_timed copy-short emulator.copy.short "$RUN_TIMED --remove OUT.wav --stdout OUT.wav -- cat IN.wav"
        rec_timed dd-short emulator.dd.short "$RUN_TIMED --remove OUT.wav --stdout OUT.wav -- dd if=IN.wav bs=128K status=none"
        rm -f "$WORK/out-render.wav" "$WORK/out-copy.wav" "$in"

        # The serial floor of the filter itself.
        if [ -x "$BENCH/bench_recursion" ]; then
            local rcmd="$BENCH/bench_recursion --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json"
            $rcmd >"$WORK/recursion.json" 2>/dev/null
            local r
            for r in BM_RecursionChain BM_Kernel/Mono BM_Kernel/Stereo; do
                rec "emulator.floor.${r#BM_}.items_per_s" "$(gbv "$WORK/recursion.json" "$r" median items_per_second)" "$rcmd"
            done
        fi
    else
        rec emulator.missing "zuv-emulator, sox or run_timed missing"
    fi
    if [ -x "$BENCH/bench_response" ]; then
        local pcmd="$BENCH/bench_response --benchmark_format=json"
        $pcmd >"$WORK/response.json" 2>/dev/null
        local f
        for f in max_db_err max_rel_err curves; do
            rec "emulator.response.$f" "$(jq -r --arg f "$f" '.benchmarks[] | select(.name | startswith("BM_ResponseAccuracy")) | .[$f]' "$WORK/response.json")" "$pcmd"
        done
        rec emulator.response.curve_us "$(jq -r '.benchmarks[] | select(.name == "BM_ResponseCurve1000") | .real_time' "$WORK/response.json")" "$pcmd"
    fi
}

# §6: zuv-ctl's start-up sequence on a drained pseudo-terminal, against its dry run and the
# floor of its shared libraries, by turns: ten rounds of hyperfine, three runs of each a round.
case_ctl() {
    local ctl="$BUILD/tools/zuv-ctl"
    if ! [ -x "$ctl" ] || ! [ -x "$METER" ] || ! have hyperfine; then
        rec ctl.missing "zuv-ctl, wire_meter or hyperfine missing"
        return 0
    fi
    say "zuv-ctl init"
    # The far end: wire_meter's drained pseudo-terminal as COM1 of a private ports folder, the
    # other numbers of the dialog pinned to nothing, so no device of the machine is touched.
    local rt="$WORK/ctl-rt" n
    mkdir -m 700 -p "$rt/zuv"
    for n in 2 3 4 5 6 7 8 9; do ln -s "$rt/none-$n" "$rt/zuv/COM$n"; done
    "$METER" "$rt/zuv/COM1" >"$WORK/ctl-meter.txt" &
    local meter=$!
    PIDS+=("$meter")
    for _ in $(seq 100); do grep -q ready "$WORK/ctl-meter.txt" 2>/dev/null && break; sleep 0.05; done
    local floor="$BENCH/ctl_link_peer"
    [ -x "$floor" ] || floor=""
    local cmds=("$ctl -p COM1 init" "$ctl --dry-run init" ${floor:+"$floor"})
    local quoted="" c round
    for c in "${cmds[@]}"; do quoted+=" '$c'"; done
    local cmd="for round in 1..10: XDG_RUNTIME_DIR=\$RT hyperfine -N --warmup 1 --runs 3 --export-json \$WORK/ctl-ROUND.json$quoted"
    for round in $(seq 10); do
        XDG_RUNTIME_DIR="$rt" hyperfine -N --warmup 1 --runs 3 --export-json "$WORK/ctl-$round.json" "${cmds[@]}" >/dev/null 2>&1
    done
    kill -TERM "$meter" 2>/dev/null || true
    wait "$meter" 2>/dev/null || true
    local i name
    for i in "${!cmds[@]}"; do
        name=$(case $i in 0) echo init ;; 1) echo dry_run ;; *) echo floor ;; esac)
        # Every run's wall time; CPU (user + system) as the median of the rounds' means.
        jq -rs --arg n "ctl.$name" --arg c "$(shown "$cmd")" --argjson i "$i" '
            def median: sort | if length % 2 == 1 then .[length / 2 | floor] else (.[length / 2 - 1] + .[length / 2]) / 2 end;
            [.[].results[$i].times[]] as $t |
            [$n, ($t | median), ($t | min), ($t | max), ([.[].results[$i] | .user + .system] | median),
             ($t | length), ($t | map(tostring) | join(" ")), $c] | @tsv' "$WORK"/ctl-*.json >>"$RESULTS"
    done
}

# §7: the processor placed and routed for the UP5K, as built by default, and the fmax of the two
# other builds (exactly 48 kHz from a 12.288 MHz oscillator; the design as master of the audio
# clocks).
case_fpga() {
    if ! have yosys || ! have nextpnr-ice40; then
        rec fpga.missing "yosys or nextpnr-ice40 missing"
        return 0
    fi
    say "synthesis, place and route of the processor"
    local cmd="cmake -DOUT=$WORK/fpga -DPCF=rtl/boards/icebreaker.pcf -P rtl/fpga_flow.cmake"
    if ! (cd "$ROOT" && $cmd) >"$WORK/fpga.out" 2>&1; then
        rec fpga.failed "$(grep -m1 'fpga_flow:' "$WORK/fpga.out" || echo 'see its output')"
        return 0
    fi
    rec_file fpga "$WORK/fpga/zuv_top_up5k.summary.txt" "$cmd"
    local variant args
    for variant in exact48 master; do
        case $variant in
            exact48) args="-DCLK_HZ=12288000 -DPCF=rtl/boards/icebreaker-12288k.pcf" ;;
            master) args="-DI2S_MASTER=1 -DPCF=rtl/boards/icebreaker.pcf" ;;
        esac
        # shellcheck disable=SC2086
        if (cd "$ROOT" && cmake -DOUT="$WORK/fpga-$variant" $args -P rtl/fpga_flow.cmake) >"$WORK/fpga-$variant.out" 2>&1; then
            rec_file "fpga.$variant" "$WORK/fpga-$variant/zuv_top_up5k.summary.txt"
        else
            rec "fpga.$variant.failed" "$(grep -m1 'fpga_flow:' "$WORK/fpga-$variant.out" || echo 'see its output')"
        fi
    done
}

# §8: the processor's RTL under Verilator: the shipped profile-guided model and the plain one by
# turns on one core, and what each costs to build.
case_rtl() {
    local pgo="$BENCH/bench_rtl_sim" plain="$BENCH/bench_rtl_sim_plain"
    if ! [ -x "$pgo" ] || ! [ -x "$plain" ]; then
        rec rtl.missing "bench_rtl_sim or bench_rtl_sim_plain missing (the plain model is built with ZUV_RTL_PGO on GCC)"
        return 0
    fi
    say "RTL under Verilator"
    # One core, the last online one, for both builds, run by turns.
    local core=$(($(nproc) - 1)) i
    local cmd_pgo="taskset -c $core $pgo --benchmark_format=json"
    local cmd_plain="taskset -c $core $plain --benchmark_format=json"
    for i in 1 2 3; do
        $cmd_pgo >"$WORK/rtl-pgo-$i.json" 2>/dev/null
        $cmd_plain >"$WORK/rtl-plain-$i.json" 2>/dev/null
    done
    rec rtl.verilator "$(verilator --version 2>/dev/null | awk '{print $2}')"
    # Over the three runs of each build and benchmark: rtf (real-time factor on the wall clock),
    # rtf_cpu (per CPU second), ticks (sweep ticks' loads per second of CPU).
    local variant run key field
    for variant in pgo plain; do
        for run in audio:BM_RtlClocksWithAudio/0/min_time:2.000 audio_both:BM_RtlClocksWithAudio/1/min_time:2.000 \
                   vcd:BM_RtlClocksWithVcd/min_time:1.000 line:BM_RtlLineSweepLoads/min_time:2.000; do
            key=${run%%:*}
            for field in rtf rtf_cpu ticks; do
                for i in 1 2 3; do
                    jq -r --arg r "${run#*:}" --arg f "$field" '.benchmarks[] | select(.run_name == $r) |
                        if $f == "rtf" then .real_time_factor * .cpu_time / .real_time
                        elif $f == "rtf_cpu" then .real_time_factor
                        else .sweep_ticks_per_s end' "$WORK/rtl-$variant-$i.json"
                done | rec_samples "rtl.$variant.$key.$field" "$([ $variant = pgo ] && echo "$cmd_pgo" || echo "$cmd_plain")"
            done
        done
    done

    # The build cost of each: the per-clock generated files compiled again without ccache, one
    # job at a time, and the training run, as ninja logs them.
    local hot
    hot=$(ninja -C "$BUILD" -t targets all 2>/dev/null | grep -o '^rtl/sim/CMakeFiles/zuv_rtl_model[a-z_]*\.dir/pgo-[a-z]*/[^:]*\.o' || true)
    rec rtl.cost.files "$(printf '%s\n' "$hot" | grep -c '/pgo-use/' || true)"
    if [ -n "$hot" ]; then
        # shellcheck disable=SC2086
        (cd "$BUILD" && rm -f $hot rtl/sim/zuv-rtl-train rtl/sim/rtl-profile/trained)
        local from=$(($(wc -l <"$BUILD/.ninja_log") + 1))
        if CCACHE_DISABLE=1 ninja -C "$BUILD" -j1 rtl/sim/libzuv_rtl_model.a rtl/sim/libzuv_rtl_model_plain.a \
            >"$WORK/rtl-cost.log" 2>&1; then
            # Seconds spent on the outputs matching a pattern in this build (its lines of the log).
            cost() { tail -n +"$from" "$BUILD/.ninja_log" | awk -F'\t' -v p="$1" '$4 ~ p { s += $2 - $1 } END { printf "%.3f", s / 1000 }'; }
            rec rtl.cost.plain_s "$(cost '/pgo-plain/')"
            rec rtl.cost.train_s "$(cost '/pgo-train/')"
            rec rtl.cost.use_s "$(cost '/pgo-use/')"
            rec rtl.cost.run_s "$(cost '(rtl-profile/trained|zuv-rtl-train)$')"
        else
            say "the model's rebuild failed: $(tail -1 "$WORK/rtl-cost.log")"
        fi
    fi
}

# ---- The run --------------------------------------------------------------------------------------
NEEDED=(python3)
[ "${RUN_CASES[*]}" = fpga ] || NEEDED+=(jq)
for tool in "${NEEDED[@]}"; do
    have "$tool" || { echo "run-bench: $tool is needed (scripts/install-deps.sh test)" >&2; exit 2; }
done
if [ "${RUN_CASES[*]}" != fpga ]; then
    for exe in "$BENCH/bench_filter_load" "$BENCH/bench_design" "$BENCH/bench_panel_offscreen" "$METER" "$PANEL" "$DESIGN" "$RUN_TIMED"; do
        [ -x "$exe" ] || { echo "run-bench: $exe is missing; build $BUILD_ARG first (make bench)" >&2; exit 2; }
    done
fi

printf 'name\tmedian\tmin\tmax\tcpu\truns\tsamples\tcommand\n' >"$RESULTS"
rec run.cases "${RUN_CASES[*]}"
rec run.all "$([ -z "$ONLY" ] && echo 1 || echo 0)"
rec run.build "$BUILD_ARG"
# The link's rate from its one definition (device/link_rate.h, as the build reads it).
rec link.baud "$(cmake -P "$ROOT/cmake/zuv_link.cmake")"
if [ -f "$BUILD/CMakeCache.txt" ]; then
    rec machine.build_type "$(grep -m1 '^CMAKE_BUILD_TYPE:' "$BUILD/CMakeCache.txt" | cut -d= -f2 || true)"
    CXX=$(grep -m1 '^CMAKE_CXX_COMPILER:' "$BUILD/CMakeCache.txt" | cut -d= -f2 || true)
    rec machine.cxx "$("${CXX:-c++}" --version 2>/dev/null | head -1 || true)"
fi
rec machine.qt "$(dpkg-query -W -f '${Version}' libqt6core6 2>/dev/null || echo unknown)"
rec machine.cpu "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
rec machine.cores "$(nproc)"
rec machine.cpuinfo_cores "$(grep -c '^processor' /proc/cpuinfo)"
rec machine.kernel "$(uname -srm)"
rec machine.date "$(date -u '+%Y-%m-%d %H:%M UTC')"
rec machine.load_before "$(cut -d' ' -f1-3 /proc/loadavg)"
T_BEGIN=$(date +%s)
for c in "${RUN_CASES[@]}"; do
    "case_$c"
done
rec machine.run_s $(($(date +%s) - T_BEGIN))
say "wrote $RESULTS"

python3 "$ROOT/scripts/bench-write.py" "$RESULTS" "$OUT"
