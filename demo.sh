#!/usr/bin/env bash
# Builds the engine and the authoring tool, packages the bundled demo setup
# (samples/demo) and runs it under wine64, then shows what happened: the exit
# code, the setup mode the script detected, the trace log and the files the run
# left behind. Then the setup runs again from its media (maintenance) and the
# cached engine removes the product, as "Remove" in the program list does.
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

# One silent run of a setup program (with extra arguments); the engine writes
# its variables at the end (name line, value line), and the setup mode the
# script found is read from them.
run_setup() {
  local program=$1
  shift
  rm -f "$log_unix" "$variables_unix"
  echo
  echo "=== running: $(basename "$program") /s /l=$log_win $*"
  ZX_TEST_VARIABLES_FILE="$variables_win" ZX_WINE_PREFIX="$prefix" cmake/wine-run "$program" /s "/l=$log_win" "$@"
  code=$?
  echo "=== exit code: $code"
  tr -d '\r' <"$variables_unix" 2>/dev/null | awk '
    NR % 2 == 1 { name = $0; next }
    { value[name] = $0 }
    END {
      printf "=== setup mode: %s\n", (("SETUPMODE" in value) ? value["SETUPMODE"] : "(not reported)")
      printf "    MAINTENANCE=%s NEEDSUPGRADE=%s NEWINSTANCE=%s INSTALLRESULT=%s\n", value["MAINTENANCE"], value["NEEDSUPGRADE"], value["NEWINSTANCE"], value["INSTALLRESULT"]
    }'
  return $code
}

# A variable of the last run's dump.
run_variable() {
  tr -d '\r' <"$variables_unix" 2>/dev/null | awk -v want="$1" 'NR % 2 == 1 { name = $0; next } name == want { print; exit }'
}

# A C:\ path of the prefix as a path of this machine.
unix_path() {
  local p=${1#C:\\}
  echo "$prefix/drive_c/${p//\\//}"
}

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brundavel Notes'
show_installation() {
  echo "=== the product in the system's program list ($uninstall_key):"
  ZX_WINE_PREFIX="$prefix" cmake/wine-run reg query "$uninstall_key" 2>/dev/null | tr -d '\r' | grep -v '^$' ||
    echo "(no entry)"
  echo "=== the engine cache ($cache_win):"
  ls -A "$(unix_path "$cache_win")" 2>/dev/null || echo "(no folder)"
}

# What the recorded statements put on the machine: the application's
# registry key (both views) and its program and data folders.
show_application() {
  local key
  for key in 'HKLM\Software\Brundavel\Notes' 'HKLM\Software\Wow6432Node\Brundavel\Notes'; do
    echo "=== the application's registry key $key:"
    ZX_WINE_PREFIX="$prefix" cmake/wine-run reg query "$key" /s 2>/dev/null | tr -d '\r' | grep -v '^$' || echo "(no key)"
  done
  local folder
  for folder in "$target_win" "$data_folder_win"; do
    [ -n "$folder" ] || continue
    echo "=== $folder:"
    (cd "$(unix_path "$folder")" 2>/dev/null && find . -mindepth 1 | sort) || echo "(no folder)"
  done
}

overall=0
note_code() { [ "$1" = 0 ] || [ "$overall" != 0 ] || overall=$1; }

run_setup "$exe"
note_code $?
cache_win=$(run_variable ENGINECACHE)
target_win=$(run_variable TARGETDIR)
data_folder_win=$(run_variable DATAFOLDER)
echo "=== trace log ($log_unix; Windows Installer's own lines are 8-bit text):"
python3 scripts/print-trace-log.py "$log_unix"
echo "=== support directories left in the temporary folder:"
ls -d "$prefix"/drive_c/users/*/Temp/ovu* 2>/dev/null || echo "(none: the run removed its support directory)"
show_installation
show_application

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

# Started again from its media, the setup finds the product installed:
# maintenance, which a silent run answers with an update (a reinstall).
run_setup "$exe"
note_code $?

# "Remove" in the system's program list starts the cached engine.
cached_exe="$(unix_path "$cache_win")$(basename "$exe")"
run_setup "$cached_exe" REMOVE=TRUE MODIFY=FALSE
note_code $?
show_installation
show_application
echo "=== the removing engine's folder, moved aside and deleted at the next restart:"
ls -d "$prefix"/drive_c/ProgramData/~* 2>/dev/null || echo "(none)"
cmake/wine-run --end-prefix "$prefix"
exit $overall
