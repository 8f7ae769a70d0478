#!/usr/bin/env python3
"""Names the samples a benchmark wrote with XMLT_BENCH_PROFILE set.

    tools/bench-profile.py program.exe samples.txt [lines]

Prints the functions the samples fell in (self) and the functions on the
sampled stacks (inclusive), each with its share of the samples."""
import bisect
import collections
import subprocess
import sys


def symbols(exe):
    out = subprocess.run(["x86_64-w64-mingw32-nm", "-C", "--defined-only", exe],
                         capture_output=True, text=True, check=True).stdout
    table = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tT":
            table.append((int(parts[0], 16), parts[2]))
    table.sort()
    return [a for a, _ in table], [n for _, n in table]


def main():
    exe, samples = sys.argv[1], sys.argv[2]
    lines = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    addresses, names = symbols(exe)

    end = addresses[-1]

    def name(address):
        i = bisect.bisect_right(addresses, address) - 1
        return names[i] if 0 <= i and address < end else "[outside the program]"

    own, inclusive = collections.Counter(), collections.Counter()
    total = 0
    with open(samples) as f:
        for line in f:
            count, *stack = line.split()
            count = int(count)
            total += count
            frames = [name(int(a, 16)) for a in stack]
            own[frames[0]] += count
            # Time spent in the system counts for the program's last frame.
            inside = [n for n in frames if n != "[outside the program]"]
            if frames[0] == "[outside the program]":
                own["[outside, called from] " + (inside[0] if inside else "?")] += count
            for n in set(frames):
                inclusive[n] += count
    for title, counter in (("self", own), ("inclusive (5 frames)", inclusive)):
        print(f"--- {title}, {total} samples")
        for n, c in counter.most_common(lines):
            print(f"{100.0 * c / total:6.1f}%  {n[:150]}")


main()
