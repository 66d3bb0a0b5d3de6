#!/usr/bin/env bash
# Builds the Debian package from this tree: a release build (no test switch) packed by CPack,
# its Depends computed by dpkg-shlibdeps from the libraries the program links.
#   scripts/package.sh        → build/package/plumora_<version>_<arch>.deb (its path is printed last)
# Install it with `sudo apt install ./build/package/plumora_<version>_<arch>.deb`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" run

build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLUMORA_BUILD_TESTS=OFF \
  -DPLUMORA_AUTOMATION=OFF >/dev/null
cmake --build "$build" >&2
rm -f "$build"/plumora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/plumora_*.deb
