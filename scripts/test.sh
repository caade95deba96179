#!/usr/bin/env bash
# Installs what the tests need, builds once with AddressSanitizer and UBSan,
# and runs every test; every build here treats warnings as errors. Exit code
# non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build test
# The demo and the package install no server, browser or office package.
bash scripts/check-build-deps.sh
# The repository stands on its own: no tracked file may point beside the checkout.
if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
  outside=$(git -C "$root" ls-files -z | xargs -0 -r grep -l -I -e '\.\./shared' -- 2>/dev/null || true)
  if [ -n "$outside" ]; then
    echo "These tracked files refer to a folder beside the checkout:" >&2
    echo "$outside" >&2
    exit 1
  fi
  # Every file in src/ keeps the style of .clang-format.
  bash scripts/format.sh
fi
build="${VENALTO_TEST_BUILD:-$root/build-test}"
# The benchmarks are built in the same tree, none run, so that none falls
# behind the code.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVENALTO_SANITIZE=ON -DVENALTO_TESTS=ON \
  -DVENALTO_BENCH=ON -DVENALTO_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
cmake --build "$build" -j "$(nproc)" --target benchmarks
# clang-tidy with the repository's configuration over src/: any finding fails.
bash scripts/tidy.sh "$build"
# Qt and the system libraries keep some allocations to the end of the process.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
# The fuzz targets first, so the test summary closes the output.
# Five readers now: half a minute each keeps the suite's time (VENALTO_FUZZ_SECONDS sets it).
VENALTO_WERROR=ON VENALTO_FUZZ_SECONDS="${VENALTO_FUZZ_SECONDS:-30}" bash scripts/fuzz.sh
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
