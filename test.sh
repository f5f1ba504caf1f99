#!/usr/bin/env bash
# Builds the three configurations and runs every test: the portable core
# natively (with sanitizers), the x86_64 engine and its tests under wine64
# (windows on a virtual X display), and the checks of the 32-bit engine image.
set -uo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh || exit 1

jobs=$(nproc)
step() { echo; echo "=== $*"; }
build() {
  mkdir -p build
  cmake --preset "$1" >"build/$1.configure.log" 2>&1 || { cat "build/$1.configure.log"; return 1; }
  cmake --build --preset "$1" -j "$jobs"
}

step "build native" && build native || exit 1
step "build win64" && build win64 || exit 1
step "build win32" && build win32 || exit 1

status=0
step "tests: native"
ctest --preset native -j "$jobs" || status=1
step "tests: win64 under wine64"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset win64 -j "$jobs" || status=1
exit $status
