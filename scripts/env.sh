# Sourced by the other scripts: one place for the build environment.
KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export KORVANE_ROOT
# ccache hashes command-line paths relative to the checkout; the unity sources CMake writes
# include their files by absolute path, so only a clone at the same path reuses the cache.
export CCACHE_BASEDIR="$KORVANE_ROOT"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_NOHASHDIR=1

korvane_configure_and_build() {
  local kind="$1"; shift
  local dir="$KORVANE_ROOT/build/$kind"
  local args=(-G Ninja -S "$KORVANE_ROOT" -B "$dir")
  case "$kind" in
    # clang compiles the sanitised tree in less than half the time g++ takes for the same checks.
    test)    args+=(-DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_TESTS=ON
                    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    release) args+=(-DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF) ;;
    bench)   args+=(-DCMAKE_BUILD_TYPE=Release -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=ON) ;;
    dev)     args+=(-DCMAKE_BUILD_TYPE=Debug -DKORVANE_BUILD_TESTS=ON) ;;
    *) echo "unknown build kind: $kind (test, release, bench, dev)" >&2; return 2 ;;
  esac
  # A tree configured with another compiler cannot switch in place.
  local want
  want=$(printf '%s\n' "${args[@]}" | sed -n 's/^-DCMAKE_CXX_COMPILER=//p')
  if [ -n "$want" ] && [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/$want\$" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  # Always configure: a module's sources.cmake that did not exist before is only seen this way.
  cmake "${args[@]}" >/dev/null
  cmake --build "$dir" "$@"
}
