#!/usr/bin/env bash
# Runs the packaged demo setup with its windows (no /s) on the current X
# display, keeps the start-up windows up for a few seconds and captures the
# screen while they show.
# Usage: demo-show.sh SETUP_EXE WINE_PREFIX SCREENSHOT_PNG
set -uo pipefail
exe=$1 prefix=$2 shot=$3
here=$(cd "$(dirname "$0")/.." && pwd)
# The wizard pages come later; the name a silent run would take is given on
# the command line so the script does not ask for it.
ZX_TEST_STARTUP_HOLD_MS=5000 ZX_WINE_PREFIX="$prefix" "$here/cmake/wine-run" "$exe" "USERNAME=Demo User" &
pid=$!
# The splash and the initialization window appear once the support files are
# unpacked; the hold keeps them for five seconds after that.
for _ in $(seq 1 40); do
  sleep 0.5
  if xwininfo -root -tree 2>/dev/null | grep -q "Zantorix Wizard\|Demo\|Notes"; then break; fi
done
sleep 1.5
import -window root "$shot" && echo "=== screenshot of the start-up windows: $shot"
xwininfo -root -tree 2>/dev/null | grep -E '^\s+0x[0-9a-f]+ "' | grep -v '"Wine' | sed 's/^ */    window: /' | head -8
wait "$pid"
echo "=== exit code of the run with windows: $?"
