#!/usr/bin/env bash
# Builds the engine and the authoring tool, packages the bundled demo setup
# (samples/demo) and runs it under wine64, then shows what happened: the exit
# code, the trace log and the files the run left behind.
set -uo pipefail
cd "$(dirname "$0")"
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
rm -f "$log_unix"
echo
echo "=== running: $(basename "$exe") /s /l=$log_win"
ZX_WINE_PREFIX="$prefix" cmake/wine-run "$exe" /s "/l=$log_win"
code=$?
cmake/wine-run --end-prefix "$prefix"

echo
echo "=== exit code: $code"
echo "=== trace log ($log_unix):"
iconv -f UTF-16LE -t UTF-8 "$log_unix" | tr -d '\r'
echo "=== support directories left in the temporary folder:"
ls -d "$prefix"/drive_c/users/*/Temp/ovu* 2>/dev/null || echo "(none: the run removed its support directory)"
exit $code
