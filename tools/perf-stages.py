#!/usr/bin/env python3
"""Cuts a system profiler's samples of a benchmark into its stages.

    perf record -F 999 -k CLOCK_MONOTONIC_RAW -o run.data -- \\
        env XMLT_BENCH_MARKS=1 build/wine-exec.sh program.exe ... > run.txt
    tools/perf-stages.py run.data run.txt program.exe [lines]

The benchmark prints "mark: stage start end" on the platform's performance
counter, which Wine keeps on the raw monotonic clock the samples are taken
on. For each stage it prints where the samples of the program's threads fell:
the program's own code, the C runtime it calls (copies, comparisons, the
heap), the rest of Wine's Windows side, Wine's Unix side and the host's
libraries, and the kernel (system calls, page faults); then the functions
that took the most. Addresses in Windows modules are named from their
symbol tables, as perf cannot read them."""
import bisect
import collections
import os
import re
import subprocess
import sys

RUNTIME = {"msvcrt.dll", "ucrtbase.dll"}


def symbols(path):
    try:
        out = subprocess.run(["x86_64-w64-mingw32-nm", "-C", "--defined-only", path],
                             capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return [], []
    table = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("t", "T"):
            table.append((int(parts[0], 16), parts[2]))
    table.sort()
    return [a for a, _ in table], [n for _, n in table]


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    data, marks_file, exe = sys.argv[1:4]
    lines = int(sys.argv[4]) if len(sys.argv) > 4 else 25
    marks = []
    for line in open(marks_file, encoding="utf-8", errors="replace"):
        m = re.match(r"mark: (\S+) ([\d.]+) ([\d.]+)", line)
        if m:
            marks.append((m.group(1), float(m.group(2)), float(m.group(3))))
    if not marks:
        sys.exit("no marks in %s: run the benchmark with XMLT_BENCH_MARKS set" % marks_file)
    comm = os.path.basename(exe)[:15]
    script = subprocess.run(["perf", "script", "-i", data, "-F", "comm,tid,time,ip,sym,dso"],
                            capture_output=True, text=True, errors="replace").stdout
    events = subprocess.run(["perf", "evlist", "-i", data, "-F"], capture_output=True, text=True).stdout
    m = re.search(r"sample_freq=(\d+)", events)
    frequency = int(m.group(1)) if m else 0
    tables = {}

    def name(dso, ip, sym):
        base = os.path.basename(dso)
        if base.lower().endswith((".exe", ".dll")):
            path = exe if base == os.path.basename(exe) else dso
            if path not in tables:
                tables[path] = symbols(path)
            addresses, names = tables[path]
            i = bisect.bisect_right(addresses, ip) - 1
            return "%s %s" % (base, names[i] if i >= 0 else hex(ip))
        return "%s %s" % (base, sym)

    def area(dso):
        base = os.path.basename(dso)
        if base == os.path.basename(exe):
            return "the program"
        if base.lower() in RUNTIME:
            return "C runtime"
        if base.lower().endswith((".dll", ".exe", ".drv")):
            return "Wine, Windows side"
        if "kernel" in base:
            return "kernel"
        return "Wine's Unix side and host libraries"

    samples = []
    pattern = re.compile(r"\s*(.+?)\s+(\d+)\s+([\d.]+):\s+([0-9a-f]+) (.*?)\s*\((.*)\)\s*$")
    for line in script.splitlines():
        m = pattern.match(line)
        if m and m.group(1) == comm:
            samples.append((float(m.group(3)), int(m.group(4), 16), m.group(5), m.group(6), int(m.group(2))))
    for stage, start, end in marks:
        inside = [s for s in samples if start <= s[0] < end]
        # The samples count time on a processor: what a stage's clock time
        # has beyond them, its threads spent waiting or preempted.
        threads = collections.Counter(s[4] for s in inside)
        busy = ", ".join("%.2f" % (n / frequency) for _, n in threads.most_common()) if frequency else "?"
        print("== %s: %.2f s by the clock; %d samples; on a processor, by thread: %s s"
              % (stage, end - start, len(inside), busy))
        if not inside:
            continue
        areas, names = collections.Counter(), collections.Counter()
        for _, ip, sym, dso, _ in inside:
            areas[area(dso)] += 1
            names[name(dso, ip, sym)] += 1
        for key, count in areas.most_common():
            print("  %5.1f%%  %s" % (100.0 * count / len(inside), key))
        for key, count in names.most_common(lines):
            print("    %5.1f%%  %s" % (100.0 * count / len(inside), key[:140]))


if __name__ == "__main__":
    main()
