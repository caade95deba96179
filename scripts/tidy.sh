#!/usr/bin/env bash
# clang-tidy over src/ with the compile database of a build folder (the test
# build by default), one pass; any finding fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-${VENALTO_TEST_BUILD:-$root/build-test}}"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy: no compile_commands.json in $build (configure a build first)" >&2
  exit 1
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Only our sources; the generated moc and autogen files are not ours to tidy.
status=0
# run-clang-tidy-14 always asks for colour; the codes go before the findings are counted.
run-clang-tidy-14 -quiet -p "$build" -j "$(nproc)" "^$root/src/.*\.cpp$" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log" \
  || status=$?
findings=$(grep -cE '^/.*: (warning|error): ' "$log" || true)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
  grep -E '^/.*: (warning|error): ' "$log" | sort -u >&2 || tail -50 "$log" >&2
  echo "tidy: $findings findings" >&2
  exit 1
fi
echo "tidy: no findings"
