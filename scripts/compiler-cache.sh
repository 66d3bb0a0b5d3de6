# Sourced by the build scripts (with $root set): compile through ccache when it is installed.
# Its cache lives in the user's cache folder, so it survives between runs, and paths under the
# repository are hashed relative to it, so build folders of the same depth (build/test,
# build/package, build/sanitize) share every object compiled with the same flags, even within
# the first run on a fresh clone. A base folder set in ccache's own configuration that already
# holds the repository (several clones or worktrees sharing one cache) is kept.
#   "${compiler_cache[@]}"  the CMake option to add to a configure command (none without ccache)
compiler_cache=()
if command -v ccache >/dev/null 2>&1; then
  compiler_cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  if [ -z "${CCACHE_BASEDIR:-}" ]; then
    configured_base="$(ccache -k base_dir 2>/dev/null || true)"
    case "$root/" in
      "${configured_base%/}"/*) [ -n "$configured_base" ] || export CCACHE_BASEDIR="$root" ;;
      *) export CCACHE_BASEDIR="$root" ;;
    esac
  fi
fi
