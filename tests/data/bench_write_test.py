#!/usr/bin/env python3
"""scripts/bench-write.py on small results files: the link's figures follow the recorded rate,
a missing figure reads as nan, and a run of some cases replaces their sections and summary rows
alone."""

import os
import subprocess
import sys
import tempfile
import unittest

WRITER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "bench-write.py")
HEADER = "name\tmedian\tmin\tmax\tcpu\truns\tsamples\tcommand\n"


def results(path, records):
    with open(path, "w", encoding="utf-8") as f:
        f.write(HEADER)
        for name, median, *rest in records:
            cells = [name, str(median)] + [""] * 5 + [rest[0] if rest else ""]
            f.write("\t".join(cells) + "\n")


def machine(cases, whole):
    return [("run.cases", cases), ("run.all", "1" if whole else "0"), ("run.build", "build-bench"),
            ("machine.cpu", "A CPU"), ("machine.run_s", "42")]


def ctl(init_s, baud):
    return [("link.baud", baud), ("ctl.init", init_s, "zuv-ctl -p COM1 init"), ("ctl.dry_run", 0.010),
            ("ctl.init.mean", init_s), ("ctl.init.stddev", 0.001), ("ctl.dry_run.mean", 0.010),
            ("ctl.dry_run.stddev", 0.001)]


class BenchWrite(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.dir.name, "BENCHMARKS.md")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, records):
        path = os.path.join(self.dir.name, "results.tsv")
        results(path, records)
        return subprocess.run([sys.executable, WRITER, path, self.out], capture_output=True, text=True)

    def text(self):
        with open(self.out, encoding="utf-8") as f:
            return f.read()

    def test_link_figures_follow_the_recorded_rate(self):
        # 40 bytes of ten bits at 57600 baud: 6944.4 µs; the 1358 start-up bytes: 235.8 ms.
        load = [("load.FilterLoad.p50_us", 20.0, "bench_filter_load"), ("load.SixPlainWrites.p50_us", 10.0)]
        run = self.write(machine("load ctl", True) + load + ctl(0.250, 57600))
        self.assertEqual(run.returncode, 0, run.stderr)
        text = self.text()
        self.assertIn("The load's 40 bytes take 6944.4 µs on the wire at 57600 baud", text)
        self.assertIn("| One filter load, host side (median) | 20.0 µs (0.29 % of the wire's 6944 µs) | ≤ 35 µs |", text)
        self.assertIn("the 235.8 ms the line needs for those bytes at 57600 baud", text)
        # 250 ms is over the goal of 8 ms, the line's 235.8 ms beside it; a figure that was not
        # recorded reads as nan.
        self.assertIn("| `zuv-ctl -p COM1 init` whole | 250.0 ms | ≤ 8 ms | dry run: 10.0 ms; the line: 235.8 ms | **missed** |", text)
        self.assertIn("| Filter load onto the pseudo-terminal | 20.00 µs | nan µs | nan µs |", text)
        self.assertNotIn("115200", text)

    def test_a_run_of_some_cases_replaces_their_sections_alone(self):
        load = [("load.FilterLoad.p50_us", 20.0, "bench_filter_load")]
        self.assertEqual(self.write(machine("load ctl", True) + load + ctl(0.100, 115200)).returncode, 0)
        before = self.text()
        run = self.write(machine("ctl", False) + ctl(0.050, 115200))
        self.assertEqual(run.returncode, 0, run.stderr)
        after = self.text()
        self.assertIn("| `zuv-ctl -p COM1 init` | nan / 50.0 / nan ms |", after)
        self.assertIn("| `zuv-ctl -p COM1 init` whole | 50.0 ms |", after)
        self.assertEqual(after.count("## 6. zuv-ctl"), 1)
        self.assertEqual(after.count("| `zuv-ctl -p COM1 init` whole |"), 1)
        # Everything but zuv-ctl's table row and its summary row is as it was.
        changed = [line for line in after.split("\n") if line not in before.split("\n")]
        self.assertEqual(len(changed), 2, changed)
        self.assertEqual(len(after.split("\n")), len(before.split("\n")))

    def test_refusals(self):
        # No rate recorded, and a partial run with no BENCHMARKS.md to splice into.
        run = self.write(machine("ctl", True) + [("ctl.init", 0.01)])
        self.assertEqual(run.returncode, 2)
        self.assertIn("no link.baud record", run.stderr)
        run = self.write(machine("ctl", False) + ctl(0.01, 115200))
        self.assertEqual(run.returncode, 2)
        self.assertIn("is missing; run every case first", run.stderr)


if __name__ == "__main__":
    unittest.main()
