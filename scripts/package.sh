#!/usr/bin/env bash
# Builds the Debian package of Venalto with CPack's DEB generator: a Release
# build with Debian's hardening flags, stripped, its Depends found by
# dpkg-shlibdeps. Prints the path of the .deb.
#   bash scripts/package.sh [BUILD_DIR]     (default: build-package/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh build >&2
build="${1:-$root/build-package}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Debian's optimisation and hardening flags as they are, without -g: the
# binary is stripped and no debug package is made.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | sed -E 's/(^| )-g( |$)/ /')"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVENALTO_TESTS=OFF -DVENALTO_DEBIAN=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
# Only what the package holds.
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target venalto venalto_docs >&2
rm -f "$build"/venalto_*.deb
( cd "$build" && cpack -G DEB >&2 )
ls "$build"/venalto_*.deb
