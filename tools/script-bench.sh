#!/usr/bin/env bash
# Runs the script engine's run benchmark under Wine, then CPython 3 on the
# same four programs, and prints both sets of figures.
#   tools/script-bench.sh [language]
set -e
cd "$(dirname "$0")/.."
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3}
tools/build.sh >/dev/null
echo "script engine:"
build/wine-exec.sh build/tests/script/script_run_bench.exe "$@"
echo "python3 ($(python3 -c 'import platform; print(platform.python_version())')):"
python3 - <<'PY'
import time

def run(task, source, env=None):
    code = compile(source, task, "exec")
    scope = dict(env or {})
    start = time.perf_counter()
    exec(code, scope)
    print(f"{'python3':13s} {task:8s} {time.perf_counter() - start:7.3f} s")

run("loop", "s = 0\nfor i in range(1, 10000001):\n    s = (s + i * 3) % 1000003\n")
run("strings", "s = ''\nfor i in range(1, 200001):\n    s = s + 'x'\n")
run("fib27", "def Fib(n):\n    if n < 2:\n        return n\n    return Fib(n - 1) + Fib(n - 2)\nr = Fib(27)\n")
run("calls", "n = 0\nfor i in range(1, 1000001):\n    n = n + List.index('b')\n", {"List": ["a", "b", "c"]})
PY
