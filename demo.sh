#!/usr/bin/env bash
# Builds the engine and the authoring tool, packages the bundled demo setup
# (samples/demo) and runs it under wine64, then shows what happened: the exit
# code, the setup mode the script detected, the trace log and the files the run
# left behind. Then the same build's package is installed and the setup runs
# again, this time as maintenance.
#
# ./demo.sh --show also runs the setup with its windows: on $DISPLAY when
# there is one, otherwise on a virtual display, and saves a screenshot of the
# start-up windows as build/demo/startup.png.
set -uo pipefail
cd "$(dirname "$0")"
show=false
[ "${1:-}" = "--show" ] && show=true
./scripts/setup.sh || exit 1
mkdir -p build
for preset in native win64; do
  cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 || { cat "build/$preset.configure.log"; exit 1; }
  cmake --build --preset "$preset" -j "$(nproc)" || exit 1
done

demo=build/demo
rm -rf "$demo/setup"
mkdir -p "$demo"
build/native/tools/zxbuild/zxbuild package samples/demo -o "$demo/setup" --arch win64 \
  --engine-dir build/win64/src/bootstrap || exit 1
echo
echo "=== the setup folder"
ls -l "$demo/setup"

export ZX_WINE_ROOT="$PWD/build/wine"
prefix="$PWD/$demo/prefix"
cmake/wine-run --new-prefix "$prefix"
exe=$(ls "$demo"/setup/*.exe | head -n1)
log_unix="$PWD/$demo/trace.log"
log_win="Z:${log_unix//\//\\}"
variables_unix="$PWD/$demo/variables.txt"
variables_win="Z:${variables_unix//\//\\}"

# One silent run; the engine writes its variables at the end (name line,
# value line), and the setup mode the script found is read from them.
run_setup() {
  rm -f "$log_unix" "$variables_unix"
  echo
  echo "=== running: $(basename "$exe") /s /l=$log_win"
  ZX_TEST_VARIABLES_FILE="$variables_win" ZX_WINE_PREFIX="$prefix" cmake/wine-run "$exe" /s "/l=$log_win"
  code=$?
  echo "=== exit code: $code"
  tr -d '\r' <"$variables_unix" 2>/dev/null | awk '
    NR % 2 == 1 { name = $0; next }
    { value[name] = $0 }
    END {
      printf "=== setup mode: %s\n", (("SETUPMODE" in value) ? value["SETUPMODE"] : "(not reported)")
      printf "    MAINTENANCE=%s NEEDSUPGRADE=%s NEWINSTANCE=%s\n", value["MAINTENANCE"], value["NEEDSUPGRADE"], value["NEWINSTANCE"]
    }'
  return $code
}

run_setup
first_code=$?
echo "=== trace log ($log_unix):"
iconv -f UTF-16LE -t UTF-8 "$log_unix" | tr -d '\r'
echo "=== support directories left in the temporary folder:"
ls -d "$prefix"/drive_c/users/*/Temp/ovu* 2>/dev/null || echo "(none: the run removed its support directory)"

if $show; then
  echo
  echo "=== running with windows: $(basename "$exe") (start-up windows held for 5 s)"
  shot="$PWD/$demo/startup.png"
  if [ -n "${DISPLAY:-}" ]; then
    scripts/demo-show.sh "$exe" "$PWD/$demo/show-prefix" "$shot"
  else
    xvfb-run -a -s "-screen 0 1280x1024x24" scripts/demo-show.sh "$exe" "$PWD/$demo/show-prefix" "$shot"
  fi
fi

# The same build installed: its package, carrying the script's revision code
# as package code, goes on the machine through msiexec; the setup started
# again from its media then finds maintenance.
revision=$(awk '$1 == "revision-code" { print $2 }' samples/demo/setup.zxs)
installed="$PWD/$demo/installed.msi"
cp "${exe%.exe}.msi" "$installed"
msibuild "$installed" -s "Brundavel Notes" "Brundavel Samples" "x64;1033" "$revision" || exit 1
echo
echo "=== installing this build's package with msiexec (package code $revision)"
ZX_WINE_PREFIX="$prefix" cmake/wine-run 'C:\windows\system32\msiexec.exe' /i "Z:${installed//\//\\}" /qn
echo "=== msiexec exit code: $?"
run_setup
cmake/wine-run --end-prefix "$prefix"
exit $first_code
