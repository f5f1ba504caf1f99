#!/usr/bin/env bash
# A fuzzing campaign in one command: builds the libFuzzer targets with clang
# into build/fuzz, runs each target for the given number of seconds (default
# 600) on a copy of its seed corpus, then merges the inputs that grew coverage,
# minimised, back into fuzz/corpus. Crashes are kept in build/fuzz/artifacts.
#
#   fuzz/run.sh [seconds per target] [target...]
#
# Targets: script_loader script_stub_size script_expression expand
#          archive_list archive_extract dialog_file variables_text (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
all=(script_loader script_stub_size script_expression expand archive_list archive_extract dialog_file variables_text)
targets=("${@:-${all[@]}}")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

./scripts/setup.sh >/dev/null
build=build/fuzz
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZX_FUZZ=ON >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

corpus_of() {
  case $1 in
    archive_list | archive_extract) echo fuzz/corpus/archive ;;
    dialog_file) echo fuzz/corpus/dialogs ;;
    *) echo "fuzz/corpus/$1" ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  binary=$(find "$build/fuzz" -type f -name "fuzz_$t" | head -n1)
  seeds=$(corpus_of "$t")
  work="$build/work/$t"
  artifacts="$build/artifacts/$t"
  rm -rf "$work"
  mkdir -p "$work" "$artifacts" "$seeds"
  cp -r "$seeds/." "$work/"
  options=(-max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1 -rss_limit_mb=2048 -timeout=30)
  [ "$t" = script_loader ] && options+=(-dict=fuzz/script/script_loader.dict)
  echo "=== $t: ${seconds}s"
  start=$(date +%s)
  TIMEFORMAT="%U %S"
  if ! { time "$binary" "${options[@]}" "$work" >"$build/$t.log" 2>&1; } 2>"$build/$t.time"; then
    echo "$t: FOUND A FAULT, see $build/$t.log and $artifacts"
    status=1
  fi
  cpu=$(awk '{printf "%d", $1 + $2}' "$build/$t.time")
  grep -E "stat::number_of_executed_units|cov:" "$build/$t.log" | tail -n 2 || true
  before=$(find "$seeds" -type f | wc -l)
  "$binary" -merge=1 "$seeds" "$work" >"$build/$t.merge.log" 2>&1 || true
  after=$(find "$seeds" -type f | wc -l)
  echo "$t: $(( $(date +%s) - start ))s wall, ${cpu}s CPU, corpus $before -> $after inputs"
done
exit $status
