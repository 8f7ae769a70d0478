#!/usr/bin/env bash
# Runs the script engine's run benchmark under Wine and CPython 3 on the
# same six programs (each inside a function, CPython's fast road), then
# prints a table: seconds per language and program, and the ratio to
# CPython's time. The two sides take turns, three times (XMLT_BENCH_PASSES),
# each run taking the best of five runs of every program; a figure is its
# side's best of all passes, so that a busy spell of the machine falls on
# both sides rather than on one.
#   tools/script-bench.sh [language]
set -e
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3}
tools/build.sh script_run_bench >/dev/null
figures=$(mktemp)
peer=$(mktemp)
trap 'rm -f "$figures" "$peer"' EXIT
cat >"$peer" <<'PY'
import time

def loop():
    s = 0
    for i in range(1, 10000001):
        s = (s + i * 3) % 1000003

def Fib(n):
    if n < 2:
        return n
    return Fib(n - 1) + Fib(n - 2)

def fib27():
    r = Fib(27)

def strings():
    s = ''
    for i in range(1, 100001):
        s = s + 'x'

def arrays():
    a = [0] * 1000000
    for i in range(0, 1000000):
        a[i] = i
    s = 0
    for i in range(0, 1000000):
        s = (s + a[i]) % 1000003

def Inc(x):
    return x + 1

def funcs():
    n = 0
    for i in range(1, 1000001):
        n = Inc(n)

List = ["a", "b", "c"]

def methods():
    n = 0
    for i in range(1, 1000001):
        n = n + List.index('b')

for task in (loop, fib27, strings, arrays, funcs, methods):
    best = None
    for _ in range(5):
        start = time.perf_counter()
        task()
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    print(f"python3 {task.__name__} {best:.3f}")
PY
for _ in $(seq "${XMLT_BENCH_PASSES:-3}"); do
    python3 "$peer" >>"$figures"
    build/wine-exec.sh build/tests/script/script_run_bench.exe "$@" | tr -d '\r' | tr -s ' ' |
        sed 's/ s$//; s/ s (/ (/' >>"$figures"
done
python3 - "$figures" <<'PY'
import sys


def seconds_of(row):
    try:
        return float(row[2])
    except (ValueError, IndexError):
        return None


# Each side's best figure per program over the passes, in the order first
# seen; a pass that failed (compile or run error) is shown instead.
best = {}
for r in (line.split() for line in open(sys.argv[1]) if line.strip()):
    key = (r[0], r[1] if len(r) > 1 else "")
    kept = best.get(key)
    if kept is not None and seconds_of(kept) is None:
        continue
    if kept is None or seconds_of(r) is None or seconds_of(r) < seconds_of(kept):
        best[key] = r
rows = list(best.values())
peer = {r[1]: float(r[2]) for r in rows if r[0] == "python3"}
print(f"python3 {sys.version.split()[0]}: " + ", ".join(f"{t} {s:.3f} s" for t, s in peer.items()))
print(f"{'language':13s} {'program':8s} {'seconds':>8s} {'x python3':>10s}")
for r in rows:
    if r[0] == "python3":
        continue
    try:
        seconds = float(r[2])
    except ValueError:
        print(" ".join(r))
        continue
    ratio = f"{seconds / peer[r[1]]:10.2f}" if r[1] in peer and peer[r[1]] > 0 else " " * 10
    print(f"{r[0]:13s} {r[1]:8s} {seconds:8.3f} {ratio} {' '.join(r[3:])}")
PY
