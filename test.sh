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
  local preset=$1
  shift
  mkdir -p build
  cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 || { cat "build/$preset.configure.log"; return 1; }
  cmake --build --preset "$preset" -j "$jobs" "$@"
}

step "build native" && build native || exit 1
step "build win64" && build win64 || exit 1
# The 32-bit engine cannot run here: build what ships (the engine and its
# archive library); the native test win32_engine_image checks the image.
step "build win32" && build win32 --target zxengine ovu || exit 1

status=0
step "tests: native"
ctest --preset native -j "$jobs" || status=1
step "tests: win64 under wine64"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --preset win64 -j "$jobs" || status=1
exit $status
