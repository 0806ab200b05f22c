#!/usr/bin/env bash
# The library built as on Alpine: by the lab's GCC for musl, against musl's
# own headers, then every suite of the musl workflow on the JVM built for
# musl (the real-JVM, demo and docs suites, the probes built by that GCC
# too). The library must need no glibc: no GLIBC_ symbol version.
#   check_alpine_build.sh SOURCE_DIR BUILD_DIR
# Gives the suites' verdicts on standard output; exits non-zero if any failed.
set -euo pipefail
source_dir=$1 build_dir=$2
arch=$(dpkg --print-architecture)
answer=$("$source_dir/lab/provision" musl-gcc "$arch")
bin=$(sed -n 's/^BIN=//p' <<<"$answer")
triple=$(sed -n 's/^TRIPLE=//p' <<<"$answer")
echo "== the lab's GCC for musl: $bin/$triple-g++"
# A build folder made with a GCC the lab has since built again (its key
# changed) starts over: CMake keeps the tools it found beside a tree's
# first compiler for good.
cached=$(sed -n 's/^CMAKE_CXX_COMPILER_AR:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$cached" ] && [[ $cached != "$bin/"* ]]; then
  echo "== $build_dir was made with the GCC beside $cached: configured afresh"
  rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles"
fi
cmake --preset musl -S "$source_dir" -B "$build_dir" \
  -DCMAKE_C_COMPILER="$bin/$triple-gcc" -DCMAKE_CXX_COMPILER="$bin/$triple-g++"
cmake --build "$build_dir" --parallel "$(nproc)"
library=$build_dir/code/classpath/libclassloaderdump.so
if LC_ALL=C readelf --version-info "$library" | grep -q 'Name: GLIBC_'; then
  echo "$library needs a GLIBC_ symbol version"
  exit 1
fi
echo "== $library needs: $(LC_ALL=C readelf -d "$library" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')"
ctest --test-dir "$build_dir" --parallel "$(nproc)" --output-on-failure --no-tests=error
