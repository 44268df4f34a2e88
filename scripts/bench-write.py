#!/usr/bin/env python3
"""Writes BENCHMARKS.md from a results file of scripts/run-bench.sh.

    scripts/bench-write.py RESULTS [OUT]     (OUT defaults to BENCHMARKS.md at the top of the tree)

The results file holds the figures, one record a line (see scripts/run-bench.sh); this script
holds the prose, the tables, the ratios and the verdicts against the targets. A run of every
case writes the whole file; a run of some cases (run-bench.sh --only, --fpga-only) replaces
their sections and their summary rows in the OUT that is there and keeps the rest.

To add a case: write section_NAME(r) below, returning (section, rows) as the others do, where
section is the Markdown of its "## N." section (a list of lines) and rows are its summary rows
([label, measured, target, peer, verdict]); add it to SECTIONS under the case's name in
run-bench.sh's CASES. Read its figures with r.num / r.text / r.rec / r.cmd; a figure that was
not recorded reads as nan, so a section shows what is missing rather than failing.
"""

import csv
import math
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NAN = float("nan")

# Facts of the wire and the processor the prose and the ratios need; the link's rate itself comes
# with the results (link.baud, from its one definition).
BITS_PER_BYTE = 10  # 8N1
LOAD_BYTES = 40  # one filter load without doubled 1B bytes
STARTUP_BYTES = 1358  # the panel's start-up sequence
SYSTEM_CLOCK_MHZ = 12.288  # the Verilated processor's clock
TABLE_DESIGNS = 965604  # designs in one coefficient table


class Results:
    """The records of one run, by name."""

    def __init__(self, path):
        self.records = {}
        with open(path, newline="", encoding="utf-8") as f:
            for row in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
                self.records[row["name"]] = row

    def rec(self, name):
        return self.records.get(name, {})

    def has(self, name):
        return name in self.records

    def text(self, name, field="median"):
        return (self.rec(name).get(field) or "").strip()

    def num(self, name, field="median"):
        try:
            return float(self.text(name, field))
        except ValueError:
            return NAN

    def cmd(self, name):
        return self.text(name, "command")

    def samples(self, name):
        return [float(v) for v in self.text(name, "samples").split()]

    def baud(self):
        return self.num("link.baud")

    def line_bytes_per_s(self):
        return self.baud() / BITS_PER_BYTE

    def wire_ms(self, nbytes):
        return nbytes * BITS_PER_BYTE * 1000 / self.baud()


def f(x, digits):
    """x with a fixed number of decimals (nan as nan)."""
    try:
        return f"{float(x):.{digits}f}"
    except (TypeError, ValueError):
        return "nan"


def ms(seconds):
    return f(seconds * 1000, 1)


def g2(x):
    return "nan" if math.isnan(x) else f"{x:.2g}"


def ratio(a, b):
    try:
        return a / b
    except ZeroDivisionError:
        return NAN


def grouped(x):
    """An integer with thousands separators, as the prose writes them."""
    return "nan" if math.isnan(x) else f"{x:,.0f}"


def verdict(value, op, limit, spread=0.0):
    if op == "le":
        ok = value <= limit
    elif op == "ge":
        ok = value >= limit
    else:
        ok = limit - spread <= value <= limit + spread
    return "met" if ok else "**missed**"


def code(*commands):
    return ["```", *commands, "```", ""]


def pct_of_core(r, name):
    return ratio(r.num(name, "cpu"), r.num(name)) * 100


def section_load(r):
    p = lambda b, fld: r.num(f"load.{b}.{fld}")
    l50, w50, n50, pp50 = p("FilterLoad", "p50_us"), p("SixPlainWrites", "p50_us"), p("FilterLoadNoPort", "p50_us"), p("SixPolledWrites", "p50_us")
    wire_us = r.wire_ms(LOAD_BYTES) * 1000
    share = ratio(l50, wire_us) * 100
    rows = [
        ["One filter load, host side (median)", f"{f(l50, 1)} µs ({f(share, 2)} % of the wire's {f(wire_us, 0)} µs)", "≤ 35 µs",
         f"six plain write(2) calls: {f(w50, 1)} µs", verdict(l50, "le", 35)],
        ["One filter load, host side (99th percentile)", f"{f(p('FilterLoad', 'p99_us'), 1)} µs", "—",
         f"six plain write(2) calls: {f(p('SixPlainWrites', 'p99_us'), 1)} µs", "—"],
    ]
    s = ["## 1. One filter load, host side", "",
         "The design, the framing and the six port writes of one filter load, into a pseudo-terminal whose far",
         "end a reader thread drains. The cutoff steps by 3 positions per load as a sweep moves it (low pass,",
         "resonance 0.2). Each load is timed on its own; 5 runs of 20,000 loads, the median of the runs' figures.", "",
         *code(r.cmd("load.FilterLoad.p50_us")),
         "| Variant | Median | 99th percentile | Largest |", "|---|---|---|---|",
         f"| Filter load onto the pseudo-terminal | {f(l50, 2)} µs | {f(p('FilterLoad', 'p99_us'), 2)} µs | {f(p('FilterLoad', 'max_us'), 1)} µs |",
         f"| The same with no port open (design and framing only; the link drops the sends) | {f(n50, 2)} µs | {f(p('FilterLoadNoPort', 'p99_us'), 2)} µs | |",
         f"| Peer: six plain `write(2)` calls of a load's pieces (2, 24, 2, 2, 8, 2 bytes) to a drained pseudo-terminal | {f(w50, 2)} µs | {f(p('SixPlainWrites', 'p99_us'), 2)} µs | |",
         f"| Peer: the same six writes, each after a zero-timeout `poll(2)` for POLLOUT | {f(pp50, 2)} µs | {f(p('SixPolledWrites', 'p99_us'), 2)} µs | |",
         "", f"Bytes per load on the wire: {f(p('FilterLoad', 'bytes_per_load'), 3)} ({LOAD_BYTES} plus the doubled 1B bytes of some coefficient sets).",
         f"The load's {LOAD_BYTES} bytes take {f(wire_us, 1)} µs on the wire at {f(r.baud(), 0)} baud; the median load is {f(share, 2)} % of that.",
         f"Against the six plain writes the load takes {f(ratio(l50, w50), 2)}×; the design and framing alone are {f(n50, 2)} µs, so the rest is the",
         "six writes and the readiness check that precedes each one in the port's bounded write (the polled",
         f"peer: {f(pp50, 1)} µs).", ""]
    return s, rows


def section_offscreen(r):
    o = lambda k: r.num(f"offscreen.{k}")
    t = lambda k: r.num(f"timers.{k}")
    line = grouped(r.line_bytes_per_s())
    startup_wire = f(r.wire_ms(STARTUP_BYTES), 0)
    s = ["## 2. The panel offscreen, in process", "",
         "The real port dialog and main window in one process on Qt's offscreen platform, under the real",
         "event loop; COM1 is a drained pseudo-terminal behind a private ports folder. The dialog is answered",
         "with OK the moment it shows; \"Move It !\" is clicked and one full sweep cycle of 670 ticks is",
         "timed; ticks are counted on the controller's 10 ms timer after it has handled them. CPU is the",
         "GUI thread's (getrusage, RUSAGE_THREAD).", "",
         *code(r.cmd("offscreen.command")),
         "| Figure | Value |", "|---|---|",
         f"| Application object made → port dialog shown | {f(o('startup_dialog_ms'), 1)} ms |",
         f"| OK → main window shown | {f(o('startup_ok_to_window_ms'), 1)} ms |",
         f"| OK → all {r.text('offscreen.startup_bytes') or 'nan'} start-up bytes at the far end | {f(o('startup_ok_to_bytes_ms'), 1)} ms (the wire needs {startup_wire} ms) |",
         f"| Sweep: ticks per second over the 670-tick cycle | {f(o('sweep_ticks_per_s'), 2)} |",
         f"| Sweep: tick interval median / 99th percentile / largest | {f(o('sweep_tick_interval_median_ms'), 2)} / {f(o('sweep_tick_interval_p99_ms'), 2)} / {f(o('sweep_tick_interval_max_ms'), 2)} ms |",
         f"| Sweep: loads per tick | {f(o('sweep_loads_per_tick'), 3)} ({r.text('offscreen.sweep_loads') or 'nan'} loads for {f(o('sweep_ticks') + 1, 0)} ticks) |",
         f"| Sweep: loads per second at the far end | {f(o('sweep_loads_per_s'), 2)} |",
         f"| Sweep: bytes per second at the far end | {f(o('sweep_bytes_per_s'), 0)} B/s, {f(o('sweep_line_share_pct'), 1)} % of the line's {line} B/s |",
         f"| Sweep: tick → its load's last byte at the far end, median / largest | {f(o('sweep_tick_to_wire_median_ms'), 3)} / {f(o('sweep_tick_to_wire_max_ms'), 3)} ms |",
         f"| Sweep: most bytes ever waiting unread at the far end | {r.text('offscreen.sweep_max_backlog_bytes') or 'nan'} |",
         f"| Malformed units on the wire | {r.text('offscreen.wire_malformed') or 'nan'} |",
         f"| CPU of the GUI thread, idle over {f(o('idle_seconds'), 1)} s | {f(o('idle_cpu_pct'), 2)} % of one core |",
         f"| CPU of the GUI thread, sweeping (the cycle) | {f(o('sweep_cpu_pct'), 2)} % of one core |",
         f"| Peer: the same cycle with the window hidden (nothing painted; {r.text('offscreen.hidden_sweep_loads') or 'nan'} loads) | {f(o('hidden_sweep_cpu_pct'), 2)} % of one core |",
         f"| Peak RSS of the process (VmHWM) | {f(o('peak_rss_mb'), 1)} MB |", "",
         "Peer of the idle CPU, in the same run: an application object with the idle panel's two timers (a",
         "precise 10 ms one and a 20 ms one) whose handlers do nothing, then a plain thread that wakes 150",
         "times a second with clock_nanosleep; CPU of the process over 10 s each:", "",
         *code(r.cmd("timers.command")),
         "| Peer | CPU |", "|---|---|",
         f"| The two Qt timers alone | {f(t('qt_timers_cpu_pct'), 3)} % of one core |",
         f"| 150 plain wake-ups a second | {f(t('sleep_wakeups_cpu_pct'), 3)} % of one core |", ""]
    rows = [["Sweep offscreen: ticks/s over 670 ticks",
             f"{f(o('sweep_ticks_per_s'), 2)}, {f(o('sweep_loads_per_tick'), 3)} loads/tick, {f(o('sweep_bytes_per_s'), 0)} B/s, backlog ≤ {r.text('offscreen.sweep_max_backlog_bytes') or 'nan'} B",
             "100 ± 0.5, one load per tick, nothing queued", f"line: {line} B/s", verdict(o("sweep_ticks_per_s"), "within", 100, 0.5)]]
    return s, rows


def section_xvfb(r):
    s = ["## 3. The real panel under Xvfb", ""]
    if r.has("xvfb.missing"):
        return s + [f"Not measured: {r.text('xvfb.missing')}.", ""], []
    line = grouped(r.line_bytes_per_s())
    startup_wire = r.wire_ms(STARTUP_BYTES)
    runs = lambda name, fmt: "".join(f"{v:{fmt}} " for v in r.samples(name))
    st = lambda k: r.num(f"xvfb.startup.{k}")
    counts = "/".join(sorted(set(r.text("xvfb.startup.bytes", "samples").split()))) or "nan"
    s += ["The real `zuv-filter-demo` on a private Xvfb server (no window manager), with a private",
          "XDG_RUNTIME_DIR whose `zuv/` pins COM1 to the pseudo-terminal of `wire_meter` (it drains the",
          "line and timestamps every frame and load) and COM2..COM9 to missing targets. The dialog is",
          "answered with xdotool (Tab to OK, Return) and \"Move It !\" clicked at (218, 20). " +
          ("The port dialog and its peers count as shown at the X server's MapNotify for them, which `bench/map_watch` sees on the root window;"
           " the main window once xdotool finds it mapped" if r.text("xvfb.startup.map_watch") == "1" else "A window counts as shown once xdotool finds it mapped"),
          "(each look is one xdotool call, a few ms, which bounds the resolution of those times). The steps, as `scripts/run-bench.sh` runs them:", "",
          *code("Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp",
                "mkdir -m 700 $RT $RT/zuv; ln -s $RT/no-device-N $RT/zuv/COMN   # N = 2..9",
                f"{r.cmd('xvfb.meter')} $RT/zuv/COM1 670 &",
                f"XDG_RUNTIME_DIR=$RT QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 {r.cmd('xvfb.panel')} &",
                ("map_watch 'Select COM Port' &                               # before the launch: the dialog's MapNotify"
                 if r.text("xvfb.startup.map_watch") == "1" else
                 "xdotool search --onlyvisible --name '^Select COM Port$'      # polled: dialog shown"),
                "xdotool windowfocus --sync $DIALOG key Tab; xdotool key Return",
                "xdotool search --onlyvisible --name '^ZUV Filter Demo$'      # polled: main window shown",
                "sleep 1; 10 s idle; kill -USR1 meter; xdotool mousemove --window $MAIN 218 20 click 1",
                "10 s sweeping; the same click again (Stop); VmHWM from /proc/PID/status",
                "CPU: /proc/PID/stat utime+stime, and the sum over /proc/PID/task/*/schedstat"),
          f"### Start-up (median of {r.text('xvfb.startup.dialog_ms', 'runs') or 0} launches; host time)", "",
          "| Figure | Median | Runs |", "|---|---|---|",
          f"| Launch → port dialog shown | {f(st('dialog_ms'), 1)} ms | {runs('xvfb.startup.dialog_ms', '.0f')}|",
          f"| Peer: launch → a minimal QDialog of the same title shown (`bench/dialog_peer`, by turns with the panel) | {f(st('peer_dialog_ms'), 1)} ms | {runs('xvfb.startup.peer_dialog_ms', '.0f')}|",
          *([f"| Peer with the panel's face: the same after registering the Tahoma and measuring a text in it (`bench/dialog_peer --panel-face`; the font database read before the dialog, as the panel's main window has it read) | {f(st('peer_face_dialog_ms'), 1)} ms | {runs('xvfb.startup.peer_face_dialog_ms', '.0f')}|"]
            if r.has("xvfb.startup.peer_face_dialog_ms") else []),
          f"| OK → main window shown | {f(st('window_ms'), 1)} ms | {runs('xvfb.startup.window_ms', '.0f')}|",
          f"| OK → all start-up bytes at the far end ({counts}) | {f(st('bytes_ms'), 1)} ms | {runs('xvfb.startup.bytes_ms', '.1f')}|",
          f"| OK → both (window shown and all bytes written) | {f(st('ready_ms'), 1)} ms | |",
          "", f"Peer: the {grouped(STARTUP_BYTES)} start-up bytes need {f(startup_wire, 0)} ms on a real line at {f(r.baud(), 0)} baud; the host side is {f(ratio(st('ready_ms'), startup_wire) * 100, 1)} % of that.", ""]
    dialog_ratio = ratio(st("dialog_ms"), st("peer_dialog_ms"))
    face = (f"; with the panel's face: {f(st('peer_face_dialog_ms'), 0)} ms ({f(ratio(st('dialog_ms'), st('peer_face_dialog_ms')), 2)}×)"
            if r.has("xvfb.startup.peer_face_dialog_ms") else "")
    launches = r.text("xvfb.startup.dialog_ms", "runs") or "0"
    rows = [[f"Start-up under Xvfb: launch → dialog (median of {launches})", f"{f(st('dialog_ms'), 0)} ms, {f(dialog_ratio, 2)}× the peer", "≤ 1.1× the peer",
             f"minimal QDialog: {f(st('peer_dialog_ms'), 0)} ms{face}", verdict(dialog_ratio, "le", 1.1)],
            [f"Start-up under Xvfb: OK → window shown with all {grouped(STARTUP_BYTES)} bytes written", f"{f(st('ready_ms'), 0)} ms", "—",
             f"wire: {f(startup_wire, 0)} ms", "—"]]
    if r.has("xvfb.no_long_run"):
        return s + ["The long run did not reach the main window; see the script's output.", ""], rows

    m = lambda k: r.num(f"meter.{k}")
    mt = lambda k: r.text(f"meter.{k}") or "nan"
    idle_stat, idle_sched, idle_x = (pct_of_core(r, f"xvfb.idle.{k}") for k in ("stat", "sched", "xserver"))
    sweep_stat, sweep_sched, sweep_x = (pct_of_core(r, f"xvfb.sweep.{k}") for k in ("stat", "sched", "xserver"))
    hwm_mb = r.num("xvfb.vmhwm_kb") / 1024
    cycle = m("cycle_loads_per_s")
    last = r.num("xvfb.last_load_after_stop_ms")
    if last <= 20:
        stop_note = f"none queued: the last load came {f(last, 1)} ms after the Stop click was sent (negative: before it)"
    else:
        stop_note = f"**loads went on arriving** until {f(last, 1)} ms after the Stop click was sent"
    spread = lambda k, d: (f"{f(r.num(f'xvfb.sweep.windows.{k}'), d)} ({f(r.num(f'xvfb.sweep.windows.{k}', 'min'), d)}–"
                           f"{f(r.num(f'xvfb.sweep.windows.{k}', 'max'), d)})")
    s += ["### Sweep and load (one run)", "",
          "| Figure | Value |", "|---|---|",
          f"| Loads per second over the first full cycle (670 intervals after the first sweep load) | {f(cycle, 2)} |",
          f"| Loads per second over the whole sweep ({mt('sweep_loads')} loads in {f(r.num('xvfb.sweep_s'), 2)} s between the two clicks) | {f(m('sweep_loads_per_s'), 2)} |",
          f"| Load interval at the far end, median / 99th percentile / largest | {f(m('sweep_interval_median_ms'), 2)} / {f(m('sweep_interval_p99_ms'), 2)} / {f(m('sweep_interval_max_ms'), 2)} ms |",
          f"| Bytes per second at the far end while sweeping | {f(m('sweep_bytes_per_s'), 0)} B/s, {f(m('sweep_line_share_pct'), 1)} % of the line's {line} B/s |",
          f"| Most bytes ever waiting unread at the far end while sweeping | {mt('sweep_max_backlog_bytes')} |",
          f"| Loads after Stop | {stop_note} |",
          "| Whole run on the wire: bytes / frames / codec units / loads / other frames / malformed / runs of stray bytes | "
          + " / ".join(mt(k) for k in ("bytes", "frames", "codec_units", "loads", "other_frames", "malformed", "stray_runs")) + " |",
          f"| CPU idle, 10 s: /proc stat (10 ms ticks) / schedstat | {f(idle_stat, 2)} % / {f(idle_sched, 3)} % of one core |",
          f"| CPU sweeping, 10 s: /proc stat / schedstat | {f(sweep_stat, 2)} % / {f(sweep_sched, 3)} % of one core |",
          f"| CPU of the X server (Xvfb, its own process), idle / sweeping, 10 s each: schedstat | {f(idle_x, 3)} % / {f(sweep_x, 3)} % of one core |",
          f"| The same 10 s sweeping in five windows of 2 s, median (min–max): the panel / the X server | {spread('panel_pct', 2)} / {spread('xserver_pct', 2)} % of one core |",
          f"| Wake-ups of the panel's main thread per second while sweeping (voluntary context switches; the tick is 100 Hz and the repaints ride on it), median (min–max) | {spread('wakeups_per_s', 0)} |",
          f"| Peak RSS: VmHWM / /usr/bin/time -v maximum resident set | {f(hwm_mb, 1)} MB / {f(r.num('xvfb.timev_max_rss_kb') / 1024, 1)} MB (VmRSS at the end {f(r.num('xvfb.vmrss_kb') / 1024, 1)} MB) |", "",
          "Under Xvfb the ticks are seen on the wire: every tick of the sweep moves the cutoff slider and so",
          "sends one load, so loads per second are ticks per second.", ""]
    timers = lambda k: f(r.num(f"timers.{k}"), 2)
    rows += [
        ["Sweep under Xvfb: loads (= ticks) per second over the 670-tick cycle",
         f"{f(cycle, 2)}, {f(m('sweep_bytes_per_s'), 0)} B/s, backlog ≤ {mt('sweep_max_backlog_bytes')} B, last load {f(last, 0)} ms from Stop",
         "100 ± 0.5, nothing queued", f"line: {line} B/s", verdict(cycle, "within", 100, 0.5)],
        ["CPU idle (10 s, schedstat)", f"{f(idle_sched, 2)} % of one core", "≤ 0.2 %",
         f"the two timers alone: {timers('qt_timers_cpu_pct')} %; 150 plain wake-ups/s: {timers('sleep_wakeups_cpu_pct')} %", verdict(idle_sched, "le", 0.2)],
        ["CPU sweeping (10 s, schedstat)", f"{f(sweep_sched, 2)} % of one core", "≤ 2 %",
         f"offscreen GUI thread: {f(r.num('offscreen.sweep_cpu_pct'), 2)} % shown, {f(r.num('offscreen.hidden_sweep_cpu_pct'), 2)} % hidden (nothing painted)",
         verdict(sweep_sched, "le", 2)],
        ["CPU of the X server while the panel sweeps (10 s, schedstat)", f"{f(sweep_x, 2)} % of one core (idle: {f(idle_x, 2)} %)", "—",
         f"the panel's own: {f(sweep_sched, 2)} %", "—"],
        ["Peak RSS of the panel (VmHWM)", f"{f(hwm_mb, 1)} MB", "≤ 50 MB", "—", verdict(hwm_mb, "le", 50)],
    ]
    return s, rows


def timed_cells(r, name):
    """wall min / median / max, for a table cell."""
    return f"{ms(r.num(name, 'min'))} / {ms(r.num(name))} / {ms(r.num(name, 'max'))} ms"


def section_design(r):
    s = ["## 4. The coefficient table", ""]
    rows = []
    if r.has("design.table"):
        n = r.num("design.rows")
        tw, tc, pw = r.num("design.table"), r.num("design.table", "cpu"), r.num("design.peer")
        same = "the same bytes" if r.text("design.same") == "1" else "**outputs differ**"
        s += ["Whole programs, their output to /dev/null, 11 interleaved runs each (table, peer, one design; ...).",
              f"The peer is `bench/table_peer`: the same {r.text('design.rows')} rows from a plain loop written from the design's",
              "published rules (80-bit long double, the six 32-bit roundings, printf), sharing no code with the tool;",
              f"its output and the tool's are {same}.", "",
              *code(r.cmd("design.table"), r.cmd("design.peer"), r.cmd("design.one")),
              "| Command | Wall min / median / max | CPU (median) | Rows per second |", "|---|---|---|---|",
              f"| `zuv-design --table` | {timed_cells(r, 'design.table')} | {ms(tc)} ms | {f(n / tw / 1e6, 1)} M |",
              f"| Peer: the plain long double loop with printf | {timed_cells(r, 'design.peer')} | {ms(r.num('design.peer', 'cpu'))} ms | {f(n / pw / 1e6, 1)} M |",
              f"| `zuv-design lp 80 0.2` (one design: the program's start and end) | {timed_cells(r, 'design.one')} | {ms(r.num('design.one', 'cpu'))} ms | |", ""]
        rows.append(["`zuv-design --table` whole", f"{ms(tw)} ms wall, {ms(tc)} ms CPU, {f(n / tw / 1e6, 1)} M rows/s", "—",
                     f"plain long double loop: {ms(pw)} ms ({f(ratio(pw, tw), 2)}× the tool)", "—"])
    else:
        s += ["Whole program: not measured (table_peer is missing).", ""]
    s += ["In process, per design (Google Benchmark, median of 5 repetitions):", "",
          *code(r.cmd("design.gb.Design/LowPass")),
          "| Benchmark | Median time | Per design |", "|---|---|---|"]
    for b in ("LowPass", "HighPass", "BandPass", "Notch"):
        s.append(f"| One design, {b} (note 80, resonance 0.2) | {f(r.num(f'design.gb.Design/{b}'), 1)} ns | |")
    for b in ("TableEachDesign", "TableSharedFrontEnd"):
        tt = r.num(f"design.gb.{b}")
        s.append(f"| BM_{b} ({grouped(TABLE_DESIGNS)} designs) | {f(tt, 1)} ms | {f(tt * 1e6 / TABLE_DESIGNS, 1)} ns |")
    s.append("")
    rows.append(["One design (low pass), in process", f"{f(r.num('design.gb.Design/LowPass'), 0)} ns", "—", "—", "—"])
    return s, rows


def section_emulator(r):
    s = ["## 5. The emulator", ""]
    rows = []
    if r.has("emulator.missing"):
        s += [f"Render: not measured ({r.text('emulator.missing')}).", ""]
    else:
        soxargs = r.text("emulator.soxargs")
        s += ["Input: 48 kHz, 24-bit white noise made by sox (`sox -R -n -r 48000 -b 24 -c CHANNELS IN.wav synth SECONDS whitenoise vol 0.5`),",
              "mono and stereo, 60 s and 600 s, in the page cache (written just before). Coefficients: the panel's default low pass,",
              f"`zuv-design lp 80 0.2` = {r.text('emulator.coeffs')}; for sox each word divided by 2^24 and A1, A2 negated into sox's",
              f"denominator: `biquad {soxargs}`.", "",
              "The four commands run interleaved (render, sox, copy, read; render, sox, ...), each timed by `run_timed`",
              "(wall time, and CPU time as user + system over all its threads from wait4); every output is removed",
              "before its run, so each side writes a new file and none pays for another's truncation or cached pages.",
              "The copy, `cat IN > OUT`, is the floor for reading and writing the same bytes (render writes 24-bit",
              "samples, the same size as its input here); cat copies inside the kernel (copy_file_range), so",
              "`dd bs=128K`, which reads into its own buffer and writes from it as render does, is the floor through",
              "user space beside it; `cat IN > /dev/null` is the floor for reading.", "",
              *code(*(r.cmd(f"emulator.{k}.1-60") for k in ("render", "sox", "copy", "dd", "read"))),
              "| Input | Runs | render wall min / median / max | render CPU (median) | sox biquad wall / CPU | cat IN > OUT wall / CPU | dd bs=128K wall / CPU | cat IN > /dev/null wall / CPU | render ÷ copy, wall | render ÷ dd, wall | render ÷ sox, CPU | sox ÷ render, wall | render samples/s |",
              "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
        wc = lambda k, tag: f"{ms(r.num(f'emulator.{k}.{tag}'))} / {ms(r.num(f'emulator.{k}.{tag}', 'cpu'))} ms"
        for ch, name, wall_goal in ((1, "mono", 1.5), (2, "stereo", 1.25)):
            for secs in (60, 600):
                tag = f"{ch}-{secs}"
                samples = secs * 48000 * ch
                rw, rc = r.num(f"emulator.render.{tag}"), r.num(f"emulator.render.{tag}", "cpu")
                sw, sc = r.num(f"emulator.sox.{tag}"), r.num(f"emulator.sox.{tag}", "cpu")
                cw, dw, nw = r.num(f"emulator.copy.{tag}"), r.num(f"emulator.dd.{tag}"), r.num(f"emulator.read.{tag}")
                runs = r.text(f"emulator.render.{tag}", "runs")
                wall_ratio, cpu_ratio, sox_ratio = ratio(rw, cw), ratio(rc, sc), ratio(sw, rw)
                s.append(f"| {secs} s {name} ({samples} samples) | {runs} | {timed_cells(r, f'emulator.render.{tag}')} | {ms(rc)} ms | "
                         f"{wc('sox', tag)} | {wc('copy', tag)} | {wc('dd', tag)} | {wc('read', tag)} | {f(wall_ratio, 2)}× | "
                         f"{f(ratio(rw, dw), 2)}× | {f(cpu_ratio, 2)}× | {f(sox_ratio, 2)}× | {f(samples / rw / 1e6, 0)} M |")
                rows.append([f"Render {secs} s {name}: wall vs `cat IN > OUT` (medians of {runs})", f"{f(wall_ratio, 2)}× ({ms(rw)} ms vs {ms(cw)} ms)",
                             f"≤ {wall_goal}×", f"dd bs=128K: {ms(dw)} ms; cat IN > /dev/null: {ms(nw)} ms", verdict(wall_ratio, "le", wall_goal)])
                rows.append([f"Render {secs} s {name}: CPU (user + sys, all threads) vs sox biquad", f"{f(cpu_ratio, 2)}× ({ms(rc)} ms vs {ms(sc)} ms)",
                             "≤ 0.5×", f"sox wall {f(sox_ratio, 2)}× render's (goal ≥ 2×: {verdict(sox_ratio, 'ge', 2)})", verdict(cpu_ratio, "le", 0.5)])
        rw, cw, dw = r.num("emulator.render.short"), r.num("emulator.copy.short"), r.num("emulator.dd.short")
        gap = (rw - cw) * 1000
        s.append(f"| 0.01 s mono (480 samples) | {r.text('emulator.render.short', 'runs')} | {timed_cells(r, 'emulator.render.short')} | "
                 f"{ms(r.num('emulator.render.short', 'cpu'))} ms | | {wc('copy', 'short')} | {wc('dd', 'short')} | | "
                 f"{f(ratio(rw, cw), 2)}× | {f(ratio(rw, dw), 2)}× | | | |")
        rows.append([f"Render 0.01 s mono: wall beyond `cat IN > OUT` (medians of {r.text('emulator.render.short', 'runs')})",
                     f"{f(gap, 2)} ms ({ms(rw)} ms vs {ms(cw)} ms)", "≤ 2 ms", f"dd bs=128K: {ms(dw)} ms", verdict(gap, "le", 2)])
        s += ["", f"Render's output of the 60 s mono file differs from sox's by at most {f(r.num('emulator.sox_diff') * 8388608, 0)} LSB of 24 bits (sox filters in",
              "floating point, render bit-true in fixed point), so both did the same work. That render is bit-true",
              "(the block filter side by side gives the serial filter's integers) is the test suite's part:",
              "RenderLongNoise compares long renders through ringing, saturating and never-forgetting filters with a",
              "long double reference, sample for sample.", ""]
        if r.has("emulator.floor.RecursionChain.items_per_s"):
            nsps = lambda k: 1e9 / r.num(f"emulator.floor.{k}.items_per_s")
            chain, mono, stereo = nsps("RecursionChain"), nsps("Kernel/Mono"), nsps("Kernel/Stereo")
            s += ["### The filter's floor", "", *code(r.cmd("emulator.floor.RecursionChain.items_per_s")),
                  "| Loop (median of 5) | Time per sample | 600 s mono (28.8 M samples) at that pace |", "|---|---|---|",
                  f"| Floor: the recursion's dependency chain, `y = (e[n] + A1*y) >> 24` (a multiply, an add, a shift) | {f(chain, 2)} ns | {f(chain * 28.8e6 / 1e6, 1)} ms |",
                  f"| render's block kernel, mono (unpack, whole filter with saturation, pack) | {f(mono, 2)} ns | {f(mono * 28.8e6 / 1e6, 1)} ms |",
                  f"| render's block kernel, stereo (the two recursions interleaved) | {f(stereo, 2)} ns | |", "",
                  "A serial filter could not go below the chain's pace; render's blocks are filtered on up to four threads",
                  "side by side, each from the state its warm-up of 2,048 frames gives, and settled in order against the",
                  "true state, so its wall time is no longer bounded by the chain.", ""]
            rows.append(["Filter kernel, mono, per sample", f"{f(mono, 2)} ns", "—", f"dependency chain: {f(chain, 2)} ns", "—"])
    if r.has("emulator.response.max_db_err"):
        maxdb, maxrel = r.num("emulator.response.max_db_err"), r.num("emulator.response.max_rel_err")
        s += ["Response curve: `FrequencyResponse` and `MagnitudeDb` of emulator/dsp/response.h against an independent",
              "double-precision evaluation of H(e^jω) written out in real and imaginary parts, at 1,000 log-spaced",
              f"frequencies from 10 Hz to 24 kHz, for {f(r.num('emulator.response.curves'), 0)} coefficient sets (the four responses at notes 0, 20, ... 120 and",
              "resonances -1, -0.5, 0, 0.2, 0.5, 1).", "", *code(r.cmd("emulator.response.max_db_err")),
              "| Figure | Value |", "|---|---|",
              f"| Largest relative error of H, \\|H − H_ref\\| / \\|H_ref\\| | {g2(maxrel)} |",
              f"| Largest error of the dB curve (both limited to −100 … +200 dB) | {g2(maxdb)} dB |",
              f"| One curve of 1,000 points (MagnitudeDb, default low pass) | {f(r.num('emulator.response.curve_us'), 1)} µs |", ""]
        rows.append(["Emulator response curve vs double evaluation, 1,000 points", f"max error {g2(maxdb)} dB (relative {g2(maxrel)})", "—",
                     "own double evaluation", "—"])
    return s, rows


def section_ctl(r):
    s = ["## 6. zuv-ctl", ""]
    if r.has("ctl.missing"):
        return s + [f"Not measured: {r.text('ctl.missing')}.", ""], []
    line_ms = r.wire_ms(STARTUP_BYTES)
    init, dry = r.num("ctl.init") * 1000, r.num("ctl.dry_run") * 1000
    cells = lambda k: (f"{ms(r.num(f'ctl.{k}', 'min'))} / {ms(r.num(f'ctl.{k}'))} / {ms(r.num(f'ctl.{k}', 'max'))} ms | "
                       f"{ms(r.num(f'ctl.{k}', 'cpu'))} ms")
    s += [f"The whole program for the panel's start-up ({grouped(STARTUP_BYTES)} bytes) on a pseudo-terminal that `wire_meter` drains, against",
          f"the {f(line_ms, 1)} ms the line needs for those bytes at {f(r.baud(), 0)} baud (ten bits a byte); the peers are the same",
          "start-up written to /dev/null by a dry run (the program's start, design and end without a port), and a program",
          "that only loads zuv-ctl's shared libraries (`bench/ctl_link_peer`: Qt Core and Qt Serial Port with theirs), the",
          f"floor under both. By turns: ten rounds of three runs of each ({r.text('ctl.init', 'runs') or 0} runs each); wall min / median / max,",
          "and CPU (user + system) as the median of the rounds' means:", "",
          *code(r.cmd("ctl.init")),
          "| Command | Wall min / median / max | CPU |", "|---|---|---|",
          f"| `zuv-ctl -p COM1 init` | {cells('init')} |",
          f"| Peer: `zuv-ctl --dry-run init` | {cells('dry_run')} |"]
    floor = r.num("ctl.floor") * 1000
    if r.has("ctl.floor"):
        s += [f"| Floor: `bench/ctl_link_peer`, zuv-ctl's shared libraries loaded and nothing run | {cells('floor')} |", "",
              f"Of the run's {f(init, 1)} ms, {f(floor, 1)} ms is loading the libraries; zuv-ctl's own work (the command line, the",
              f"design, the port and its {grouped(STARTUP_BYTES)} bytes) is the other {f(init - floor, 1)} ms, the dry run's {f(dry - floor, 1)} ms."]
    s.append("")
    rows = [["`zuv-ctl -p COM1 init` whole", f"{f(init, 1)} ms", "≤ 8 ms",
             f"dry run: {f(dry, 1)} ms" + (f"; its libraries alone: {f(floor, 1)} ms" if r.has("ctl.floor") else "") +
             f"; the line: {f(line_ms, 1)} ms", verdict(init, "le", 8)]]
    return s, rows


def section_fpga(r):
    s = ["## 7. The processor on an iCE40 UP5K", ""]
    if r.has("fpga.missing"):
        return s + [f"Not measured: {r.text('fpga.missing')}.", ""], []
    if r.has("fpga.failed"):
        return s + [f"Not measured: the flow failed ({r.text('fpga.failed')}).", ""], []
    v = lambda k, p="fpga": r.text(f"{p}.{k}") or "nan"
    cells = lambda k: v(f"cells.{k}").replace("/", " of ")
    fmax = f(r.num("fpga.fmax"), 2)
    target = v("target")
    s += ["`zuv_top_up5k` as `make fpga` builds it (the core, the PLL, the reset, the pads; the design a slave to codec 0's",
          "audio clocks) for the UP5K in the SG48 package with the iCEBreaker pin file, Yosys `synth_ice40 -dsp`,",
          f"nextpnr-ice40 `--up5k --package sg48 --freq {target} --seed 1`. The system clock is the PLL's {target} MHz from",
          "the board's 12 MHz oscillator, which is also the codecs' master clock at 256 fs: **the sample rate on this board",
          f"is {f(r.num('fpga.sample_rate_hz') / 1000, 2)} kHz**, not 48 kHz. The test suite runs the same flow and fails when the design does",
          "not fit, misses the clock or leaves a path untimed; `make fpga` adds the bitstream. The figures do not",
          "depend on the machine.", "",
          *code(r.cmd("fpga.fmax")),
          "| Resource | Used |", "|---|---|",
          f"| Logic cells (a LUT4 and a flip-flop each) | {cells('ICESTORM_LC')} |",
          f"| Yosys's mapping: LUT4 / flip-flops / carry cells | {v('yosys.SB_LUT4')} / {v('yosys.flipflops')} / {v('yosys.SB_CARRY')} |",
          f"| DSP blocks (SB_MAC16, their input registers used) | {cells('ICESTORM_DSP')} |",
          f"| Block RAMs (4 kbit) | {cells('ICESTORM_RAM')} |",
          f"| Single-port RAMs (256 kbit) | {cells('ICESTORM_SPRAM')} |",
          f"| PLL | {cells('ICESTORM_PLL')} |",
          f"| Global buffers | {cells('SB_GB')} |",
          f"| I/O pins | {cells('SB_IO')} |", "",
          f"nextpnr's timing report has one clock, `{v('clock')}`, and no path between clocks (the flow fails",
          "otherwise). The longest path of each kind:", "",
          "| Path | Longest delay | fmax |", "|---|---|---|",
          f"| Register to register (every one, through the DSP blocks too) | {v('path.posedge->posedge')} ns | {fmax} MHz (target {target} MHz, period {f(1000 / r.num('fpga.target'), 1)} ns) |",
          f"| Input pin to its synchroniser's first flip-flop | {v('path.async->posedge')} ns | none: the input is asynchronous |",
          f"| Register to output pin | {v('path.posedge->async')} ns | none: the pad's own delay follows |", "",
          "| Build | System clock | Sample rate | fmax |", "|---|---|---|---|",
          f"| Default (PLL, slave to codec 0's clocks) | {target} MHz | {v('sample_rate_hz')} Hz | {fmax} MHz |"]
    for variant, name in (("exact48", "`FPGA_CLK_HZ=12288000` (a 12.288 MHz oscillator, no PLL)"),
                          ("master", "`FPGA_I2S_MASTER=1` (the design makes BCLK and LRCLK)")):
        p = f"fpga.{variant}"
        if r.has(f"{p}.failed"):
            s.append(f"| {name} | | | flow failed: {r.text(f'{p}.failed')} |")
        else:
            s.append(f"| {name} | {v('target', p)} MHz | {v('sample_rate_hz', p)} Hz | {f(r.num(f'{p}.fmax'), 2)} MHz |")
    s.append("")
    rows = [["FPGA (UP5K): fmax of the system clock", f"{fmax} MHz", f"≥ {target} MHz",
             f"logic cells {cells('ICESTORM_LC')}, DSP {cells('ICESTORM_DSP')}, block RAM {cells('ICESTORM_RAM')}",
             verdict(r.num("fpga.fmax"), "ge", r.num("fpga.target"))]]
    return s, rows


def section_rtl(r):
    s = ["## 8. The processor's RTL under Verilator", ""]
    if r.has("rtl.missing"):
        return s + [f"Not measured: {r.text('rtl.missing')}.", ""], []
    st = lambda variant, run, fld, which="median": r.num(f"rtl.{variant}.{run}.{fld}", which)
    rtf, rtf_plain, rtf_eval = st("pgo", "audio", "rtf"), st("plain", "audio", "rtf"), st("plain", "audio_both", "rtf")

    def row(label, variant, run):
        me = st(variant, run, "rtf")
        return (f"| {label} | {f(st(variant, run, 'rtf', 'min'), 2)} / {f(me, 2)} / {f(st(variant, run, 'rtf', 'max'), 2)} | "
                f"{f(st(variant, run, 'rtf_cpu'), 2)} | {f(me * SYSTEM_CLOCK_MHZ, 1)} M |")

    cost = lambda k: r.num(f"rtl.cost.{k}_s")
    line_busy = 100 * LOAD_BYTES * BITS_PER_BYTE / r.baud() * 100
    s += [f"`zuv_core` compiled by Verilator {r.text('rtl.verilator')} (`-O2`, one thread), driven clock by clock by the harness",
          "of rtl/sim: the UART sender, the codecs' clocks and data on the I2S pins (codec 0 the clock master, 24-bit",
          "words) and the codec-bus decoder. Real-time factor = simulated time / host time (1 keeps the",
          f"{SYSTEM_CLOCK_MHZ} MHz clock in real time). Two builds of the same benchmark, run by turns, three runs each, on one",
          "core (taskset): the shipped model (compiled with GCC's profile feedback from `zuv-rtl-train`) and the",
          "same model without it (`bench_rtl_sim_plain`). Each runs a clock as the rising edge alone (the",
          "harness's step) and as `eval()` on both edges (what the harness did before, and still does for a VCD file).", "",
          *code(r.cmd("rtl.pgo.audio.rtf"), r.cmd("rtl.plain.audio.rtf")),
          "| Build and stepping | Real-time factor, wall: min / median / max | Per CPU second (median) | Clocks per second (median) |", "|---|---|---|---|",
          row("Profile-guided model, rising edge alone (shipped; `zuv-rtl-sim`, the tests)", "pgo", "audio"),
          row("Profile-guided model, `eval()` on both edges", "pgo", "audio_both"),
          row("Model without the profile, rising edge alone", "plain", "audio"),
          row("Model without the profile, `eval()` on both edges (the earlier harness)", "plain", "audio_both"),
          row("Profile-guided model with every edge dumped to a VCD file", "pgo", "vcd"), "",
          "A sweep's filter loads back to back through the serial line (`RtlLine`, as `zuv-rtl-sim` carries them):",
          f"{f(st('pgo', 'line', 'ticks'), 0)} ticks' loads per CPU second (without the profile: {f(st('plain', 'line', 'ticks'), 0)});",
          f"a sweep needs 100, and keeps the line busy {f(line_busy, 0)} % of the time.", "",
          f"Build cost, the per-clock generated files ({r.text('rtl.cost.files') or 0} for the three builds of the core) compiled once more without",
          "ccache, one job at a time, from the bench build's `.ninja_log`:", "",
          "| Model | Compile and training | |", "|---|---|---|",
          f"| Without the profile | {f(cost('plain'), 1)} s | |",
          f"| Profile-guided | {f(cost('train') + cost('use') + cost('run'), 1)} s | instrumented {f(cost('train'), 1)} s + training run {f(cost('run'), 1)} s (with the trainer's link) + optimised {f(cost('use'), 1)} s |", "",
          "Where a clock goes (callgrind's instruction counts, `BM_RtlClocksWithAudio/0` without the profile, measured",
          "once: `valgrind --tool=callgrind bench_rtl_sim_plain --benchmark_filter=BM_RtlClocksWithAudio/0",
          "--benchmark_min_time=0.01`, 2.52 M clocks): 1282 instructions a clock, 1172 (91 %) of them in the logic",
          "after the edge, about 90 (7 %) in the harness (the pins, the codecs' clocks, the I2S far end, the serial",
          "line), none in the scheduling (the step does without `eval()`'s triggers) and none in the logic fed by the",
          "inputs alone (the debug multiplexer, 39 a clock until the step left it out). Of the 1172, about 330 are",
          "Verilator's bookkeeping of the nonblocking assignments: a copy of a register before and after the edge, and",
          "a set flag and a value for each word of an array that a statement may write, all of it set and tested on",
          "every clock whether the word is written or not; the rest is the logic itself, spread over the modules (the",
          "processor about 310 with its counters and registers idle, the codec mirror, the I2S receiver and the status",
          "report about 100 each, the debug words' multiplexer about 65). Writing the arrays as plain vectors takes",
          "out 22 % of the instructions (15 % with the profile), but the board's netlist then packs into 5216 logic",
          "cells of 5280 instead of 5062 (the same flip-flops, 13 LUTs fewer), so the design keeps its arrays.", "",
          "`zuv-rtl-sim --play` runs the shipped model with audio as this benchmark does, plus the port and the",
          f"sound card; at {f(rtf, 2)}× it has {f((1 - 1 / rtf) * 100, 0)} % of a core to spare for them.", ""]
    rows = [["RTL under Verilator: real-time factor with audio through the pins, one core (median of 3)",
             f"{f(rtf, 2)}× ({f(rtf * SYSTEM_CLOCK_MHZ, 1)} M clocks/s)", "≥ 2×",
             f"no profile: {f(rtf_plain, 2)}×; eval() on both edges: {f(rtf_eval, 2)}×", verdict(rtf, "ge", 2)]]
    return s, rows


# The sections in their order, under the names of run-bench.sh's cases.
SECTIONS = {
    "load": section_load,
    "offscreen": section_offscreen,
    "xvfb": section_xvfb,
    "design": section_design,
    "emulator": section_emulator,
    "ctl": section_ctl,
    "fpga": section_fpga,
    "rtl": section_rtl,
}


def summary_line(cells):
    return "|" + "".join(f" {c} |" for c in cells)


def whole(r, body, rows):
    build = r.text("run.build")
    out = ["# Benchmarks", "",
           f"Written by `make bench` (`scripts/run-bench.sh {build}`); every figure below comes from the one run",
           "described here, with the command that reproduces it. These machines are shared and noisy: read the",
           "medians and the ratios against the peers measured in the same run, not single absolute times.", "",
           "## Machine", "", "| | |", "|---|---|",
           f"| CPU | {r.text('machine.cpu')} |",
           f"| Cores | {r.text('machine.cores')} online ({r.text('machine.cpuinfo_cores')} in /proc/cpuinfo) |",
           f"| Kernel | {r.text('machine.kernel')} |",
           f"| Date | {r.text('machine.date')} |",
           f"| Load average before the run | {r.text('machine.load_before')} |",
           f"| Build | {r.text('machine.build_type')}, {r.text('machine.cxx')}, Qt {r.text('machine.qt')} |",
           f"| Length of the run | {r.text('machine.run_s')} s |", "",
           "## Summary", "",
           "| Figure | Measured | Target | Peer / reference | Verdict |", "|---|---|---|---|---|",
           *rows, "", *body]
    notes = os.path.join(ROOT, "bench", "NOTES.md")
    if os.path.exists(notes):
        with open(notes, encoding="utf-8") as f_notes:
            out += ["", f_notes.read().rstrip("\n")]
    return "\n".join(out) + "\n"


def spliced(old, sections, rows):
    """old with the given sections and their summary rows replaced; rows whose label is new are
    added at the end of the summary."""
    lines = old.rstrip("\n").split("\n")
    label = lambda line: line.split(" | ")[0][2:] if line.startswith("| ") else None
    blanks = lambda block: len(block) - len("\n".join(block).rstrip("\n").split("\n"))
    new_rows = {label(row): row for row in rows}
    out, pending, in_summary = [], dict(new_rows), False
    replacing, skipped = None, []

    def end_replacing():
        # The new section, with as many blank lines after it as the old one had.
        out.extend(replacing + [""] * max(0, blanks(skipped) - blanks(replacing)))

    for line in lines:
        heading = re.match(r"^## (\d+)\. ", line)
        if replacing is not None and line.startswith("## "):
            end_replacing()
            replacing = None
        if heading and heading.group(1) in sections:
            replacing, skipped = sections[heading.group(1)], []
        if replacing is not None:
            skipped.append(line)
            continue
        if line == "## Summary":
            in_summary = True
        elif in_summary and line.startswith("| ") and label(line) in new_rows:
            out.append(pending.pop(label(line), new_rows[label(line)]))
            continue
        elif in_summary and not line.startswith("|") and out and out[-1].startswith("|"):
            out += pending.values()
            pending, in_summary = {}, False
        out.append(line)
    if replacing is not None:
        end_replacing()
    return "\n".join(out).rstrip("\n") + "\n"


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: bench-write.py RESULTS [OUT]", file=sys.stderr)
        return 2
    r = Results(argv[1])
    out_path = argv[2] if len(argv) == 3 else os.path.join(ROOT, "BENCHMARKS.md")
    if math.isnan(r.baud()):
        print(f"bench-write: {argv[1]} has no link.baud record", file=sys.stderr)
        return 2
    cases = r.text("run.cases").split()
    body, rows, sections = [], [], {}
    for name, write in SECTIONS.items():
        if name not in cases:
            continue
        section, section_rows = write(r)
        body += section
        rows += [summary_line(row) for row in section_rows]
        sections[re.match(r"^## (\d+)\.", section[0]).group(1)] = section
    if r.text("run.all") == "1":
        text = whole(r, body, rows)
    else:
        if not os.path.exists(out_path):
            print(f"bench-write: {out_path} is missing; run every case first", file=sys.stderr)
            return 2
        with open(out_path, encoding="utf-8") as f_old:
            text = spliced(f_old.read(), sections, rows)
    with open(out_path + ".tmp", "w", encoding="utf-8") as f_out:
        f_out.write(text)
    os.replace(out_path + ".tmp", out_path)
    print(f"[bench] wrote {out_path}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
