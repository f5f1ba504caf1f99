#!/usr/bin/env bash
# Start-up cost of a packaged setup against a bare mingw executable, both
# under wine64 in the same warm prefix, alternating runs; prints the medians
# and their ratio. Usage: bench/startup_bench.sh [RUNS]   (after ./demo.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
setup=$(ls build/demo/setup/*.exe | head -n1)
bare=build/win64/bench/bare.exe
[ -f "$setup" ] && [ -f "$bare" ] || { echo "run ./demo.sh first"; exit 1; }
export ZX_WINE_ROOT="$PWD/build/wine"
prefix="$PWD/build/bench-prefix"
cmake/wine-run --new-prefix "$prefix"
trap 'cmake/wine-run --end-prefix "$prefix"; rm -rf "$prefix"' EXIT
time_one() {
  local t0 t1
  t0=$(date +%s%N)
  ZX_WINE_PREFIX="$prefix" cmake/wine-run "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
a=() b=()
time_one "$setup" /s >/dev/null; time_one "$bare" >/dev/null   # warm-up
for _ in $(seq "$runs"); do
  a+=("$(time_one "$setup" /s)")
  b+=("$(time_one "$bare")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ma=$(median "${a[@]}") mb=$(median "${b[@]}")
echo "packaged setup (silent, complete run): median ${ma} ms over $runs runs"
echo "bare mingw executable:                 median ${mb} ms over $runs runs"
awk -v a="$ma" -v b="$mb" 'BEGIN { printf "ratio setup/bare: %.2f\n", a / b }'
