#!/usr/bin/env bash
# Builds the Debian package from this tree: a release build (no test switch) packed by CPack,
# its Depends computed by dpkg-shlibdeps from the libraries the program links.
#   scripts/package.sh [--frontend-dist DIR] [--werror]
#                             → build/package/plumora_<version>_<arch>.deb (its path is printed last)
#   --frontend-dist DIR   embed this production front end (a Vite build of frontend/ in production
#                         mode, e.g. the test build's) instead of building it again
#   --werror              warnings are errors (scripts/test.sh: the same flags as its own build,
#                         so both compile the host from one set of cached objects)
# Install it with `sudo apt install ./build/package/plumora_<version>_<arch>.deb`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
frontend_dist=""
werror=OFF
while [ $# -gt 0 ]; do
  case "$1" in
    --frontend-dist) frontend_dist="$(cd "${2:?--frontend-dist needs a folder}" && pwd)"; shift 2 ;;
    --werror) werror=ON; shift ;;
    *) echo "usage: scripts/package.sh [--frontend-dist DIR] [--werror]" >&2; exit 2 ;;
  esac
done
if [ -n "$frontend_dist" ] && [ ! -f "$frontend_dist/index.html" ]; then
  echo "package: $frontend_dist holds no built front end (no index.html)" >&2
  exit 1
fi
"$root/scripts/setup.sh" run
source "$root/scripts/compiler-cache.sh"

# Every option is given each time: a folder configured once with another front end or -Werror
# keeps no trace of it.
build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja "${compiler_cache[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DPLUMORA_BUILD_TESTS=OFF -DPLUMORA_AUTOMATION=OFF -DPLUMORA_WERROR="$werror" \
  -DPLUMORA_FRONTEND_DIST_DIR="$frontend_dist" >/dev/null
cmake --build "$build" >&2
rm -f "$build"/plumora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/plumora_*.deb
