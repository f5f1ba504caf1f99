#!/usr/bin/env bash
# Runs the packaged demo setup with its windows (no /s) on the current X
# display, keeps the start-up windows up for a few seconds and captures the
# screen while they show.
# Usage: demo-show.sh SETUP_EXE WINE_PREFIX SCREENSHOT_PNG
# WINE_PREFIX is made anew on this display and removed at the end: a prefix
# whose desktop was started without a display shows no windows.
set -uo pipefail
exe=$1 prefix=$2 shot=$3
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$prefix"
"$here/cmake/wine-run" --new-prefix "$prefix"
trap '"$here/cmake/wine-run" --end-prefix "$prefix"; rm -rf "$prefix"' EXIT
# The wizard pages come later; the name a silent run would take is given on
# the command line so the script does not ask for it.
ZX_TEST_STARTUP_HOLD_MS=5000 ZX_WINE_PREFIX="$prefix" "$here/cmake/wine-run" "$exe" "USERNAME=Demo User" &
pid=$!
# The splash and the initialization window appear once the support files are
# unpacked; the hold keeps them for five seconds after that.
# The window list is read whole before it is searched: with pipefail, grep -q
# ending early would fail the pipeline through a broken pipe.
seen=false
for _ in $(seq 1 60); do
  sleep 0.5
  windows=$(xwininfo -root -tree 2>/dev/null || true)
  if grep -q '"Zantorix Wizard"' <<<"$windows"; then seen=true; break; fi
  kill -0 "$pid" 2>/dev/null || break
done
if $seen; then
  sleep 1
  import -window root "$shot" && echo "=== screenshot of the start-up windows: $shot"
  windows=$(xwininfo -root -tree 2>/dev/null || true)
  grep -E '^ +0x[0-9a-f]+ "' <<<"$windows" | grep -v '"Default IME"' | sed 's/^ */    window: /' | head -8
else
  echo "=== the start-up windows did not appear"
fi
wait "$pid"
echo "=== exit code of the run with windows: $?"
