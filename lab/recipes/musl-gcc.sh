#!/usr/bin/env bash
# A GCC that builds programs for musl (<cpu>-unknown-linux-musl): what a JDK
# built for musl (source-jdk.sh) is compiled with. Debian has musl-gcc, a
# wrapper that points the system's gcc at musl's headers, but no libstdc++ for
# musl, and HotSpot is C++; so the compiler is built once per machine from the
# GCC tarball that Debian's gcc-N-source package ships (N: the build's own
# g++'s major version, or the newest older one the musl suite has), without
# Debian's patches.
#
# The C and C++ compilers and their runtime libraries are built, nothing else
# (no bootstrap, no LTO, no sanitizers, no OpenMP). The assembler and the
# linker are Debian's binutils for the processor (the build machine's own, or
# binutils-<gnu type> for another) under the target's names: GNU as and ld for
# a processor know every ELF flavour of it. The system root holds musl's
# headers and libraries (Debian's musl-dev for the arch, the musl suite's) and
# the kernel's headers (linux-libc-dev), which musl-dev does without.
#
# Kept in <cache>/<suite>-<arch>-musl-gcc/gcc-N_<version>_<key>/{toolchain,logs}.
#   musl-gcc.sh ARCH
# Gives BIN, TRIPLE, SYSROOT and VERSION. Run by provision.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
source "$(dirname "$0")/../lib.sh"
[ $# -eq 1 ] || wrong "usage: provision musl-gcc ARCH"
arch=$1
known "$arch"
suite=$(cell "$arch" musl_suite)
[ -n "$suite" ] || unavailable "GCC for $arch's musl: Debian has no musl for $arch"
musl_folder=$(debian "musl-linux-$arch" DEB_HOST_MULTIARCH)
# Debian's folder name, with the vendor part a GNU triple may leave out: the
# JDK's configure reads its target as cpu-vendor-os, and would take "linux"
# for the vendor and "musl" for the system.
triple=$(sed -E 's/^([^-]+)-linux-/\1-unknown-linux-/' <<<"$musl_folder")
multiarch=$(debian "$arch" DEB_HOST_MULTIARCH)
need "GCC for $arch's musl" g++
major=$(g++ -dumpversion)
major=${major%%.*}
what="GCC $major for $arch's musl built from Debian $suite's gcc-$major-source"

binutils_prefix=""
[ "$arch" = "$build_arch" ] || binutils_prefix="$(debian "$arch" DEB_HOST_GNU_TYPE)-"
need "$what" make "${binutils_prefix}as" "${binutils_prefix}ld"
# Libraries GCC itself is built with, each named by the header it brings.
build_multiarch=$(debian "$build_arch" DEB_HOST_MULTIARCH)
for header in gmp.h mpfr.h mpc.h; do
  [ -e "/usr/include/$build_multiarch/$header" ] || [ -e "/usr/include/$header" ] ||
    unavailable "$what: needs $header: apt-get install $(package_of "$header")"
done

# The build compiler's GCC where the musl suite has its source; else the
# newest older one it has (Debian 13 builds with GCC 14, and Debian 12, the
# suite of musl's packages, has gcc-12-source).
wanted=$major
while :; do
  # A failure to ask stops here, with its own reason.
  found=$(candidate "$what" "$suite" "$build_arch" "gcc-$major-source") || exit $?
  [ -z "$found" ] || break
  major=$((major - 1))
  [ "$major" -gt 9 ] || unavailable "$what: Debian $suite has no gcc-N-source from $wanted down"
done
what="GCC $major for $arch's musl built from Debian $suite's gcc-$major-source"
fetched=$(fetch "$what" "$suite" "$build_arch" "gcc-$major-source") || exit $?
gcc_source=$(answers FOLDER "$fetched")
gcc_source_version=$(answers VERSION "$fetched")
musl=$("$lab_dir/provision" musl "$arch") || exit $?
musl_root=$(answers ROOT "$musl")
musl_libc=$(answers LIBC "$musl")
musl_version=$(answers VERSION "$musl")
fetched=$(fetch "$what" "$suite" "$arch" linux-libc-dev) || exit $?
kernel=$(answers FOLDER "$fetched")
tarball=$(find "$gcc_source/usr/src/gcc-$major" -maxdepth 1 -name 'gcc-*.tar.*' | head -n 1)
[ -n "$tarball" ] || unavailable "$what: gcc-$major-source $gcc_source_version holds no GCC tarball"

sources="gcc-$major-source=$gcc_source_version
musl=$musl_version
linux-libc-dev=$(answers VERSION "$fetched")
target=$triple"
version="$gcc_source_version, musl $musl_version"
base=$(build_folder "$suite-$arch-musl-gcc" "gcc-$major" "$gcc_source_version" "$(recipe_text "$0")" "$sources")
prefix="$base/toolchain"
sysroot="$prefix/$triple/sysroot"

# lay_out_tools: the system root, as a native musl system lays it out, and
# the processor's binutils under the target's names, where the installed
# driver looks for its assembler and linker (else it would run the build
# machine's own). A step of the build.
lay_out_tools() {
  rm -rf "$prefix"
  mkdir -p "$sysroot/usr/include" "$sysroot/usr/lib" "$sysroot/lib"
  cp -a "$musl_root/usr/include/$musl_folder/." "$sysroot/usr/include/"
  cp -a "$musl_root/usr/lib/$musl_folder/." "$sysroot/usr/lib/"
  find "$sysroot/usr/lib" -name '*.specs' -delete
  cp -aL "$musl_libc" "$sysroot/usr/lib/"
  local header
  for header in "$kernel"/usr/include/*; do
    [ "$header" = "$kernel/usr/include/$multiarch" ] || cp -a "$header" "$sysroot/usr/include/"
  done
  cp -a "$kernel/usr/include/$multiarch/asm" "$sysroot/usr/include/"
  # Its programs name the loader, which is musl's libc.
  local loader
  for loader in "$musl_root"/lib/ld-musl-*.so.1; do
    [ ! -e "$loader" ] || ln -sfn ../usr/lib/libc.so "$sysroot/lib/$(basename "$loader")"
  done
  mkdir -p "$prefix/bin" "$prefix/$triple/bin"
  local tool program
  for tool in addr2line ar as c++filt elfedit gprof ld ld.bfd nm objcopy objdump ranlib readelf size strings strip; do
    program=$(command -v "$binutils_prefix$tool") || continue
    ln -s "$program" "$prefix/bin/$triple-$tool"
    ln -s "$program" "$prefix/$triple/bin/$tool"
  done
}

# hello COMPILER: a C++ program built with the new compiler, as a step.
hello() {
  printf '%s\n' '#include <string>' '#include <cstdio>' \
    'int main() { std::string s("musl"); std::puts(s.c_str()); }' >hello.cpp
  "$1" -O2 -static-libstdc++ -static-libgcc hello.cpp -o hello
}

# build_gcc BUILD JOBS: the steps, into prefix.
build_gcc() {
  local build=$1 jobs=$2 work=$1/work
  step "$build" lay-out-tools "$work" lay_out_tools
  export PATH="$prefix/bin:$PATH"
  step "$build" unpack "$work" tar xf "$tarball"
  local src
  src=$(find "$work" -maxdepth 1 -type d -name 'gcc-*' | head -n 1)
  mkdir -p "$work/build"
  # GCC builds itself and its libraries with -g -O2 by default; install-strip
  # drops that debug information again, and without it the make takes about
  # 0.8 of the time.
  step "$build" configure "$work/build" "$src/configure" --prefix="$prefix" --target="$triple" --with-sysroot="$sysroot" \
    --with-build-sysroot="$sysroot" --enable-languages=c,c++ --disable-bootstrap --disable-multilib \
    --disable-nls --disable-lto --disable-libsanitizer --disable-libgomp --disable-libquadmath \
    --disable-libitm --disable-libvtv --disable-libssp --disable-libstdcxx-pch --disable-libcc1 \
    --enable-threads=posix --enable-tls --enable-__cxa_atexit --enable-shared \
    CFLAGS=-O2 CXXFLAGS=-O2 CFLAGS_FOR_TARGET=-O2 CXXFLAGS_FOR_TARGET=-O2
  step "$build" make "$work/build" clean_make -j"$jobs"
  # The -dfsg tarball cuts gcc/doc/tm.texi.in (GFDL) to a stub, and install
  # would make the manual's hooks list again from it and stop.
  step "$build" keep-manual-hooks "$work/build" sh -c 'echo timestamp >gcc/s-tm-texi'
  step "$build" install "$work/build" clean_make install-strip
  step "$build" hello "$work" hello "$prefix/bin/$triple-g++"
  step "$build" drop-share "$work" rm -rf "$prefix/share"
}
build_once "$what" "$base" build_gcc

answer BIN "$prefix/bin"
answer TRIPLE "$triple"
answer SYSROOT "$sysroot"
answer VERSION "$version"
