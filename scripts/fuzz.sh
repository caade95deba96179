#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (VENALTO_FUZZ_SECONDS, default 60) from its seed corpus. VENALTO_WERROR=ON
# treats warnings as errors, as scripts/test.sh does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VENALTO_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${VENALTO_FUZZ_SECONDS:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVENALTO_FUZZ=ON -DVENALTO_TESTS=OFF -DVENALTO_WERROR="${VENALTO_WERROR:-OFF}" >/dev/null
targets=$(cd "$root/fuzz" 2>/dev/null && for d in */; do [ -f "$d/CMakeLists.txt" ] && echo "fuzz_${d%/}"; done || true)
[ -n "$targets" ] || { echo "no fuzz targets"; exit 0; }
cmake --build "$build" -j "$(nproc)" --target $targets
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
for t in $targets; do
  name=${t#fuzz_}
  corpus=$(mktemp -d)
  cp -r "$root/fuzz/$name/corpus/." "$corpus/" 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  "$build/fuzz/$name/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$corpus" 2>&1 | tail -n 3
  rm -rf "$corpus"
done
