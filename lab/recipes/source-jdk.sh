#!/usr/bin/env bash
# A JDK built from Debian's openjdk-N source package where Debian's archive has
# none: for a processor it has no JDK for (64-bit big-endian PowerPC: only
# Debian's ports archive has one), with Debian's cross compiler for it, and for
# musl-linux-<arch> (the C library of Alpine Linux), whose JVM no Debian
# package is, with a GCC for musl built first (musl-gcc.sh). The real-JVM
# suites then run there as everywhere else: under qemu-user on another
# processor, as they are on the build machine's own.
#
# What is built is the upstream code of Debian's orig tarball, without Debian's
# patches: HotSpot (the processor table's JVM variant: server, both JIT
# compilers, where upstream has a port; zero elsewhere) and the modules the
# suites run (the listing, the JDK's own answer in java.instrument, attach and
# jcmd for a look at a running JVM), headless; the build leaves out every
# other module through upstream's MODULES_FILTER, but those the build's own
# javac needs. Debian strips the tarball of the libraries it takes from its
# own packages, and it has none for the target: zlib, which java.base links,
# is cross-built first from Debian's own source as a static
# position-independent library; the desktop's libraries are never built, so
# configure gets the bundled libjpeg and an empty alsa folder. The CUPS,
# fontconfig, PC/SC and X11 headers that configure looks for come from the
# build machine's Debian packages. A JDK of the same feature release is boot
# JDK and build JDK. jlink then keeps a compact runtime, and a class-data
# archive is dumped so that a JVM starts in about a second even under qemu.
#
# Kept in <cache>/<suite>-<arch>-source/ (or -musl-source/)
# openjdk-<n>_<version>_<key>/{jdk,logs}.
#   source-jdk.sh ARCH|musl-linux-ARCH
# Gives HOME, LAUNCHER (one a word) and VERSION. Run by provision.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../lib.sh
source "$(dirname "$0")/../lib.sh"
# shellcheck source-path=SCRIPTDIR source=../image.sh
source "$(dirname "$0")/../image.sh"
[ $# -eq 1 ] || wrong "usage: provision source-jdk ARCH|musl-linux-ARCH"
key=$1
known "$key"
if [[ "$key" == musl-linux-* ]]; then
  arch=${key#musl-linux-}
  feature=$(cell "$arch" musl_jvm)
  suite=$(cell "$arch" musl_suite)
  [ -n "$feature" ] || unavailable "the processor table gives $arch no musl JVM yet"
  what="JDK $feature for $arch's musl built from Debian $suite's source"
  kind=musl-source
else
  arch=$key
  feature=$(cell "$arch" jdk)
  suite=$(cell "$arch" jdk_suite)
  what="JDK $feature for $arch built from Debian $suite's source"
  kind=source
fi
variant=$(cell "$arch" jvm_variant)
[ -n "$variant" ] || unavailable "$what: the processor table gives $arch no JVM variant"
# Tools first: nothing is fetched for a build that cannot run.
runner "$what" "$arch" / >/dev/null
tools=(autoconf make zip unzip file)
[ "$kind" = musl-source ] || tools+=("$(debian "$arch" DEB_HOST_GNU_TYPE)-gcc" "$(debian "$arch" DEB_HOST_GNU_TYPE)-g++")
need "$what" "${tools[@]}"

# Building JDK N takes JDK N-1 or N as boot JDK, and exactly N as build JDK:
# JAVA_HOME's where it is one, else Debian's.
boot=${JAVA_HOME:-}
if ! grep -qE "^JAVA_VERSION=\"${feature}[.\"]" "$boot/release" 2>/dev/null || [ ! -x "$boot/bin/jlink" ]; then
  boot=$("$lab_dir/provision" jdk-development "$build_arch" "$feature") || exit $?
  boot=$(answers HOME "$boot")
  note "JDK $feature to build JDK $feature with: $boot"
fi

# The compiler, the system root it builds against, and what the steps need to
# find it.
sources=""
musl_options=()
if [ "$kind" = musl-source ]; then
  compiler=$("$lab_dir/provision" musl-gcc "$arch") || exit $?
  bin=$(answers BIN "$compiler")
  triple=$(answers TRIPLE "$compiler")
  sysroot=$(answers SYSROOT "$compiler")
  cross_cc="$bin/$triple-gcc"
  export PATH="$bin:$PATH"
  # A static libstdc++, as Alpine's own build has it not: the JDK then needs
  # nothing of the compiler at run time.
  musl_options=(--with-toolchain-path="$bin" --with-sysroot="$sysroot" --with-stdc++lib=static)
  sources+="compiler=$bin
"
else
  triple=$(debian "$arch" DEB_HOST_GNU_TYPE)
  sysroot="/usr/$triple"
  cross_cc=$(command -v "$triple-gcc")
fi
starts=$(runner "$what" "$arch" "$sysroot")
mapfile -t launcher < <(answers LAUNCHER "$starts")

packages=("openjdk-$feature" zlib)
declare -A tarballs
for package in "${packages[@]}"; do
  fetched=$(fetch_source "$what" "$suite" "$package") || exit $?
  tarballs[$package]=$(answers TARBALL "$fetched")
  sources+="$package=$(answers VERSION "$fetched")
"
  [[ "$package" != openjdk-* ]] || version=$(answers VERSION "$fetched")
done
# Headers hold nothing of the processor: the build machine's serve.
fetched=$(fetch "$what" "$suite" "$build_arch" libcups2-dev libcupsimage2-dev libfontconfig-dev libpcsclite-dev \
  libx11-dev x11proto-dev libxext-dev libxrender-dev libxrandr-dev libxtst-dev libxt-dev libxi-dev) || exit $?
headers=$(answers FOLDER "$fetched")
sources+="libcups2-dev=$(answers VERSION "$fetched")
target=$key $variant"

# What the suites run, and what the build's own javac tool is made of.
kept_modules=(java.base java.instrument java.logging java.management jdk.attach jdk.jcmd jdk.management
  jdk.unsupported jdk.zipfs)
build_modules=(java.compiler jdk.compiler jdk.javadoc java.xml)

# modules_left_out SOURCE MODULE...: every module of the JDK's source tree
# that none of MODULE requires, directly or not, one a line. A requires
# static counts: the module is compiled against it.
modules_left_out() {
  local source=$1 module required
  shift
  local -A needed=()
  local queue=("$@")
  while [ ${#queue[@]} -gt 0 ]; do
    module=${queue[0]}
    queue=("${queue[@]:1}")
    [ -z "${needed[$module]:-}" ] || continue
    needed[$module]=1
    while IFS= read -r required; do
      queue+=("$required")
    done < <(sed -nE 's/^[[:space:]]*requires[[:space:]]+((transitive|static)[[:space:]]+)*([A-Za-z0-9_.]+)[[:space:]]*;.*/\3/p' \
      "$source/src/$module/share/classes/module-info.java")
  done
  local info
  for info in "$source"/src/*/share/classes/module-info.java; do
    module=${info#"$source/src/"}
    module=${module%%/*}
    [ -n "${needed[$module]:-}" ] || echo "$module"
  done
}

base=$(build_folder "$suite-$arch-$kind" "openjdk-$feature" "$version" "$(recipe_text "$0" "$lab_dir/image.sh")" "$sources")
home="$base/jdk"

# reference_object COMPILER: an object of the target's own compiler, as a step.
reference_object() {
  echo 'int cld_reference;' >reference.c
  "$1" -c reference.c -o reference.o
}

# build_jdk BUILD JOBS: the steps, into home, each one's result checked.
build_jdk() {
  local build=$1 jobs=$2 work=$1/work
  rm -rf "$home"
  local prefix="$work/prefix"
  mkdir -p "$work/src" "$prefix/lib" "$prefix/include" "$work/no-alsa"
  # Each tarball holds one folder.
  local -A src
  local package
  for package in "${packages[@]}"; do
    mkdir -p "$work/src/$package"
    step "$build" "unpack-$package" "$work/src/$package" tar xf "${tarballs[$package]}"
    src[$package]=$(find "$work/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  done
  local jdk_source=${src[openjdk-$feature]} left_out
  left_out=$(modules_left_out "$jdk_source" "${kept_modules[@]}" "${build_modules[@]}")
  # Kept with the logs, as what this build did without.
  step "$build" modules-left-out "$work" printf '%s\n' "$left_out"

  step "$build" zlib-configure "${src[zlib]}" env CC="$cross_cc" CFLAGS="-O2 -fPIC" ./configure --static --prefix="$prefix"
  step "$build" zlib-make "${src[zlib]}" clean_make -j"$jobs" install

  # Debian's version 17.0.19+10-1~deb12u2 is upstream's 17.0.19+10. Only
  # java.desktop would read alsa's folder, which stays empty.
  local include="$headers/usr/include"
  mkdir -p "$work/jdk"
  step "$build" openjdk-configure "$work/jdk" bash "$jdk_source/configure" --openjdk-target="$triple" \
    "${musl_options[@]}" --enable-headless-only --with-jvm-variants="$variant" --with-debug-level=release \
    --with-native-debug-symbols=none --disable-warnings-as-errors \
    --with-boot-jdk="$boot" --with-build-jdk="$boot" --with-version-string="${version%-*}" --with-jobs="$jobs" \
    --with-zlib=system --with-libjpeg=bundled --with-freetype=bundled --with-giflib=bundled \
    --with-libpng=bundled --with-lcms=bundled \
    --with-cups-include="$include" --with-fontconfig-include="$include" \
    --with-alsa-include="$work/no-alsa" --with-alsa-lib="$work/no-alsa" \
    "--with-extra-cflags=-I$prefix/include -I$include/PCSC -I$include" \
    --with-extra-cxxflags="-I$prefix/include" --with-extra-ldflags="-L$prefix/lib"
  # No variable on make's command line: make 4.4.1 puts those in MAKEFLAGS,
  # where the JDK's Init.gmk takes any 'p' and 'q' in them (java.sql,
  # jdk.jpackage) for make -qp, lists its targets and builds none. The
  # environment reaches every make below it all the same.
  local targets=("${kept_modules[@]/%/-jmod}") jmods="$work/jdk/images/jmods"
  # shellcheck disable=SC2086 # one word a module
  step "$build" openjdk-make-jmods "$work/jdk" clean_make MODULES_FILTER="$(echo $left_out)" "${targets[@]}"
  check "$build" jmods-made jmods_made "$jmods" "${kept_modules[@]}"

  # The build JDK's jlink writes the host arch's byte order. Without
  # java.base on the module path it takes its own JDK's jmods, which the
  # check above rules out, and the image's checks would tell.
  local modules
  modules=$(IFS=,; echo "${kept_modules[*]}")
  step "$build" jlink "$work" "$boot/bin/jlink" --module-path "$jmods" --add-modules "$modules" \
    --endian "$(cell "${arch#musl-linux-}" byte_order)" --no-header-files --no-man-pages --output "$home"
  check "$build" image-version image_version "$home" "${version%%+*}"
  # What the target's compiler makes is the target's machine, class and byte order.
  step "$build" reference-object "$work" reference_object "$cross_cc"
  check "$build" image-machine image_machine "$home" "$work/reference.o"
  [ "$kind" != musl-source ] || check "$build" image-musl image_musl "$home"
  step "$build" class-data-archive "$work" "${launcher[@]}" "$home/bin/java" -Xshare:dump
  local java_version_log
  java_version_log=$(step_log "$build" java-version)
  step "$build" java-version "$work" "${launcher[@]}" "$home/bin/java" -version
  check "$build" java-says java_says "${version%%+*}" "$(cat "$java_version_log")"
}
build_once "$what" "$base" build_jdk

# A program for musl names musl's loader, which a machine running it natively
# must have where the program says.
if native "$arch" && [ "$kind" = musl-source ]; then
  loader=$(readelf --program-headers "$home/bin/java" | sed -n 's/.*program interpreter: \([^]]*\)].*/\1/p')
  [ -n "$loader" ] || unavailable "$what: $home/bin/java names no loader"
  [ -e "$loader" ] || unavailable "$what: its programs need musl's loader $loader: apt-get install musl"
fi
answer HOME "$home"
[ -z "$starts" ] || printf '%s\n' "$starts"
answer VERSION "$version"
