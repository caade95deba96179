#!/usr/bin/env bash
# Checks that every C++ file in src/ is formatted after .clang-format, with
# Debian 12's clang-format 14. Exit code non-zero and the places on stderr
# when one is not. With --fix the files are formatted in place instead.
#   bash scripts/format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -d '' files < <(git ls-files -z 'src/*.cpp' 'src/*.h')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
else
  "$format" --dry-run --Werror "${files[@]}"
fi
