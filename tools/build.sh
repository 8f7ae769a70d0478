#!/usr/bin/env bash
# Configures (once) and builds the whole tree for 64-bit Windows, or only
# the targets named on the command line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${XMLT_BUILD_DIR:-$root/build}

launcher=()
if command -v ccache >/dev/null; then
  # The cache lives outside the clone so that fresh clones reuse it.
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/xmlt-ccache}
  # Paths below the clone hash alike, so other clones and work trees share hits.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=1
  # Precompiled headers: the .gch is made during the build and its defines
  # and times are no part of a unit's result.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=${XMLT_BUILD_TYPE:-Release} "${launcher[@]}" >/dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" --target "$@"
else
  cmake --build "$build" -- -k 0
fi
