#!/usr/bin/env bash
# Installs what Plumora needs on Debian 12, only what is missing, and quietly when everything is
# already there. Safe to run as root or through sudo.
#   scripts/setup.sh run    what building, running and packaging need (scripts/run.sh)
#   scripts/setup.sh test   that, and the test tools on top (scripts/test.sh; the default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-test}"
case "$mode" in
  run | test) ;;
  *) echo "usage: scripts/setup.sh [run|test]" >&2; exit 2 ;;
esac

# Building, running and packaging.
run_packages=(
  # host build
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev brotli libasio-dev
  # the GL check before the engine starts (EGL comes with libwebkit2gtk-4.1-dev)
  libgbm-dev
  # the icons, rendered from their SVG drawing at build time
  librsvg2-bin
  # the Debian package: CPack asks `file` which files are programs (dpkg-shlibdeps comes with
  # build-essential)
  file
  # what the running application uses: software GL for WebGL, icons (their SVG loader too),
  # fonts, a session bus
  libgl1-mesa-dri adwaita-icon-theme librsvg2-common fonts-dejavu-core dbus
)

# Tests only.
test_packages=(
  # formatting check, host unit tests, and a compiler cache the test command's builds share
  clang-format libgtest-dev libgmock-dev ccache
  # real-engine tests: a virtual display, a window manager, native input, screenshots, the driver,
  # and the accessible tree as a screen reader reads it (AT-SPI); gdb for the stacks of an
  # application a failed test left running
  xvfb xauth xfonts-base openbox xdotool x11-utils imagemagick webkit2gtk-driver python3-pyatspi
  gdb
  # the sanitized build and the libFuzzer harnesses: clang 16 with libc++, its fuzzer runtime,
  # GoogleTest's sources (built there with libc++), and the symbolizer for sanitizer reports
  clang-16 libc++-16-dev libc++abi-16-dev libclang-rt-16-dev googletest llvm-16
  # the desktop's light/dark switch as tests make it: dconf setting → desktop portal → the app
  xdg-desktop-portal xdg-desktop-portal-gtk dconf-service dconf-gsettings-backend libglib2.0-bin
  gsettings-desktop-schemas
  # validators of the installed desktop entry and AppStream metadata
  desktop-file-utils appstream
  # the compositor leg: a headless Wayland compositor, and a compositing window manager on X11
  weston mutter
)

packages=("${run_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")

# Node.js 18 or newer (Debian's, or one already installed) builds the front end.
if ! command -v node >/dev/null 2>&1 || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 18 ]; then
  packages+=(nodejs npm)
elif ! command -v npm >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  # Only what is listed and what it depends on: the engine's recommendations alone (media
  # codecs, spell checking, video drivers) would add about 140 packages that nothing here uses.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# npm packages exactly as the lockfiles say, whenever a lockfile changed since the last install:
# the front end's for building, the real-engine tests' for testing. The two installs run side by
# side (mostly waiting on the network and the disk: 24 s instead of 30–35 s on two cores).
npm_dirs=(frontend)
[ "$mode" = test ] && npm_dirs+=(tests/e2e)
installs=()
for dir in "${npm_dirs[@]}"; do
  lock="$root/$dir/package-lock.json"
  stamp="$root/$dir/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$lock" -nt "$stamp" ]; then
    echo "setup: npm ci in $dir"
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) &
    installs+=("$!:$dir")
  fi
done
failed=0
for install in "${installs[@]}"; do
  wait "${install%%:*}" || { echo "setup: npm ci in ${install#*:} failed" >&2; failed=1; }
done
[ "$failed" -eq 0 ]
