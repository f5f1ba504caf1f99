#!/usr/bin/env bash
# The statement loop and the start-up on the real platform, side by side with
# a peer setup engine (NSIS, from Debian) under the same wine64, in one run.
#
#   bench/loop_bench.sh [RUNS] [COUNTS...]     (after ./demo.sh or a win64 build)
#
# Loop: a packaged setup whose script runs "Label", "Mathematics" (+1), "Set
# Variable" S to "$I$x", "If" I not equal to the limit and "GoTo Label"
# COUNT times, against a silent NSIS setup looping COUNT times over IntOp /
# StrCpy / IntCmp. Each pair runs alternately RUNS times (default 5); the
# medians minus the medians of the same setups at COUNT 1 give the time per
# iteration. Start-up: a one-statement setup, NSIS's one-file silent setup
# and a bare mingw program. Prints medians and ratios (engine / NSIS).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
counts=("${@:-10000 100000 1000000}")
[ ${#counts[@]} -gt 0 ] || counts=(10000 100000 1000000)
read -r -a counts <<<"${counts[*]}"

zxbuild=build/native/tools/zxbuild/zxbuild
engine_dir=build/win64/src/bootstrap
bare=build/win64/bench/bare.exe
for f in "$zxbuild" "$engine_dir/zxengine.exe" "$bare"; do
  [ -e "$f" ] || { echo "missing $f: run ./demo.sh (or build native and win64) first" >&2; exit 1; }
done
command -v makensis >/dev/null || { echo "makensis missing: run scripts/setup.sh" >&2; exit 1; }

work=build/bench-loop
rm -rf "$work"
mkdir -p "$work"

engine_setup() {  # name, statements...
  local name=$1
  shift
  local project="$work/$name"
  mkdir -p "$project"
  {
    cat <<'HEAD'
product-code      {6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}
revision-code     {0A1B2C3D-4E5F-4061-9728-3A4B5C6D7E8F}
title             Loop Bench
version           1.0.0
publisher         Bench
code-page         1252
default-language  English
setup-name        setup

script

HEAD
    printf '%s\n' "$@"
  } >"$project/setup.zxs"
  "$zxbuild" package "$project" -o "$work/$name-out" --arch win64 --engine-dir "$engine_dir" >/dev/null
  echo "$work/$name-out/setup.exe"
}

engine_loop() {
  engine_setup "loop$1" "Set Variable | I | 0" "Label | LOOP" "Mathematics | \$I\$ | 1 | 0 | I" \
    "Set Variable | S | \$I\$x" "If | I | 0 | $1 | TRUE" "  GoTo Label | LOOP" "End"
}

nsis_setup() {  # name, body of the .onInit function
  local script="$work/$1.nsi"
  cat >"$script" <<NSI
Unicode true
SetCompressor zlib
OutFile "$1.exe"
RequestExecutionLevel user
SilentInstall silent
InstallDir "\$TEMP\\zx-bench-nsis"
Section
$2
SectionEnd
NSI
  (cd "$work" && makensis -V1 -XTarget\ amd64-unicode "$1.nsi" >/dev/null)
  echo "$work/$1.exe"
}

nsis_loop() {
  nsis_setup "nsisloop$1" "  StrCpy \$0 0
loop:
  IntOp \$0 \$0 + 1
  StrCpy \$2 \"\$0x\"
  IntCmp \$0 $1 done loop loop
done:"
}

export ZX_WINE_ROOT="$PWD/build/wine"
prefix="$PWD/build/bench-loop-prefix"
cmake/wine-run --new-prefix "$prefix"
trap 'cmake/wine-run --end-prefix "$prefix"; rm -rf "$prefix"' EXIT

time_one() {
  local t0 t1
  t0=$(date +%s%N)
  ZX_WINE_PREFIX="$prefix" cmake/wine-run "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Paired medians of two commands: "a_ms b_ms".
pair() {
  local a=() b=() n=$1
  shift 1
  local split=$1
  shift
  local first=("${@:1:$split}") second=("${@:$((split + 1))}")
  time_one "${first[@]}" >/dev/null
  time_one "${second[@]}" >/dev/null
  for _ in $(seq "$n"); do
    a+=("$(time_one "${first[@]}")")
    b+=("$(time_one "${second[@]}")")
  done
  echo "$(median "${a[@]}") $(median "${b[@]}")"
}

echo "== start-up (medians of $runs runs, ms)"
one=$(engine_setup one "Set Variable | X | 1")
nsis_one=$(nsis_setup nsisone "  SetOutPath \"\$INSTDIR\"
  File \"/oname=one.txt\" \"$PWD/README.md\"")
read -r s_engine s_nsis < <(pair "$runs" 2 "$one" /s "$nsis_one" /S)
read -r s_bare _ < <(pair "$runs" 1 "$bare" "$bare")
echo "engine one-statement setup: $s_engine   NSIS one-file setup: $s_nsis   bare program: $s_bare"
awk -v a="$s_engine" -v b="$s_nsis" 'BEGIN { printf "start-up ratio engine/NSIS: %.2f\n", a / b }'

base=$(engine_loop 1)
nsis_base=$(nsis_loop 1)
read -r b_engine b_nsis < <(pair "$runs" 2 "$base" /s "$nsis_base" /S)
echo
echo "== statement loop (5 statements per iteration; per iteration = (median - median at 1) / count)"
for count in "${counts[@]}"; do
  setup=$(engine_loop "$count")
  nsis=$(nsis_loop "$count")
  read -r m_engine m_nsis < <(pair "$runs" 2 "$setup" /s "$nsis" /S)
  awk -v n="$count" -v a="$m_engine" -v b="$m_nsis" -v ba="$b_engine" -v bb="$b_nsis" 'BEGIN {
    ea = (a - ba) * 1000 / n; eb = (b - bb) * 1000 / n
    if (eb <= 0) eb = 0.001
    printf "%8d iterations: engine %7d ms (%.3f us/iteration)   NSIS %7d ms (%.3f us/iteration)   ratio %.2f\n",
           n, a, ea, b, eb, ea / eb }'
done
