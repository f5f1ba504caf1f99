#!/usr/bin/env bash
# Start-up cost of a packaged setup against a bare mingw executable, both
# under wine64 in the same warm prefix, alternating runs; prints the medians
# and their ratio. The setup is the demo's without its "Apply Changes"
# statements: the engine's own start-up, script run and clean-up, not
# Windows Installer's work. Usage: bench/startup_bench.sh [RUNS]   (after ./demo.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
bare=build/win64/bench/bare.exe
zxbuild=build/native/tools/zxbuild/zxbuild
[ -f "$bare" ] && [ -x "$zxbuild" ] || { echo "run ./demo.sh first"; exit 1; }
project=build/bench-demo/project
rm -rf build/bench-demo
mkdir -p "$project"
cp -r samples/demo/. "$project/"
grep -v '^ *Apply Changes |' samples/demo/setup.zxs >"$project/setup.zxs"
"$zxbuild" package "$project" -o build/bench-demo/setup --arch win64 --engine-dir build/win64/src/bootstrap >/dev/null
setup=build/bench-demo/setup/setup.exe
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
