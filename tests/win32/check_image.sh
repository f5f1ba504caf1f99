#!/usr/bin/env bash
# Checks the shipped 32-bit engine without running it (this machine cannot run
# 32-bit processes): it is a PE32 GUI image, it imports ovu.lib at load time,
# ovu.lib exports its four functions undecorated, and a setup packaged from it
# carries its script where the stub-size rule finds it.
# Usage: check_image.sh SOURCE_DIR WIN32_BUILD_DIR ZXBUILD
set -euo pipefail
src=$1 build=$2 zxbuild=$3
engine_dir="$build/src/bootstrap"
if [ ! -f "$engine_dir/zxengine.exe" ]; then
  echo "no 32-bit engine in $engine_dir: build the win32 preset first"
  exit 77
fi
fail() { echo "FAIL: $*"; exit 1; }
objdump=i686-w64-mingw32-objdump

# Outputs are read whole before matching: with pipefail, grep -q ending early
# would fail the pipeline through objdump's broken pipe.
header=$("$objdump" -f "$engine_dir/zxengine.exe")
private=$("$objdump" -p "$engine_dir/zxengine.exe")
grep -q 'file format pei-i386' <<<"$header" || fail "zxengine.exe is not PE32"
grep -q 'Subsystem.*0002' <<<"$private" || fail "zxengine.exe is not a GUI program"
grep -q 'DLL Name: ovu.lib' <<<"$private" || fail "zxengine.exe does not import ovu.lib"
exports=$("$objdump" -p "$engine_dir/ovu.lib")
for f in OpenListArchive CloseListArchive ExtractArchive GetLastArchiveError; do
  grep -qE "\] $f\$" <<<"$exports" || fail "ovu.lib does not export $f undecorated"
done
# Only system DLLs besides ovu.lib.
sed -n 's/.*DLL Name: //p' <<<"$private" | while read -r dll; do
  case "${dll,,}" in
    ovu.lib|kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|oleaut32.dll|msvcrt.dll|comctl32.dll|comdlg32.dll|shlwapi.dll|version.dll|uuid.dll|ws2_32.dll|winmm.dll|msi.dll|wininet.dll|urlmon.dll|netapi32.dll|mpr.dll|rpcrt4.dll) ;;
    api-ms-win-*) ;;
    *) fail "zxengine.exe imports a non-system DLL: $dll" ;;
  esac
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$zxbuild" package "$src/samples/demo" -o "$work/setup" --arch win32 --engine-dir "$engine_dir" >/dev/null
exe=$(ls "$work"/setup/*.exe | head -n1)
"$zxbuild" dump "$exe" > "$work/from-exe.txt" || fail "the stub-size rule finds no script in the 32-bit setup"
[ -s "$work/from-exe.txt" ] || fail "empty dump of the 32-bit setup"
echo "32-bit engine image checks passed"
