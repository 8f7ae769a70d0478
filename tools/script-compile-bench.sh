#!/usr/bin/env bash
# Compiles a program of many declarations (XMLT_BENCH_COUNT, 100,000 by
# default) in each script language under Wine, and the same count of
# assignments with CPython 3's compile(), then prints a table: seconds per
# language and the ratio to CPython's time. The sides take turns three
# times (XMLT_BENCH_PASSES); a figure is its side's best.
#   tools/script-compile-bench.sh [language]
set -e
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3}
tools/build.sh script_compile_bench >/dev/null
count=${XMLT_BENCH_COUNT:-100000}
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
for _ in $(seq "${XMLT_BENCH_PASSES:-3}"); do
    python3 - "$count" >>"$figures" <<'PY'
import sys, time
count = int(sys.argv[1])
source = "".join(f"v{n} = 0\n" for n in range(count)) + "v0 = 1\n"
best = None
for _ in range(3):
    start = time.perf_counter()
    compile(source, "declarations", "exec")
    seconds = time.perf_counter() - start
    best = seconds if best is None else min(best, seconds)
print(f"python3 declare{count} {best:.3f} s")
PY
    build/wine-exec.sh build/tests/script/script_compile_bench.exe "$count" 3 "$@" | tr -d '\r' >>"$figures"
done
python3 - "$figures" <<'PY'
import sys
best = {}
for r in (line.split() for line in open(sys.argv[1]) if line.strip()):
    if len(r) < 3 or r[1] == "failed:" or "failed:" in r:
        print(" ".join(r))
        continue
    key = r[0]
    seconds = float(r[2])
    best[key] = min(best.get(key, seconds), seconds)
peer = best.pop("python3", None)
print(f"python3 {sys.version.split()[0]}: {peer:.3f} s" if peer else "python3: no figure")
print(f"{'language':13s} {'seconds':>8s} {'x python3':>10s}")
for name, seconds in best.items():
    ratio = f"{seconds / peer:10.2f}" if peer else ""
    print(f"{name:13s} {seconds:8.3f} {ratio}")
PY
