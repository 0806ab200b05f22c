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
# compilers, where upstream has a port; zero elsewhere) and the JDK's
# libraries, headless. Debian strips the tarball of the libraries it takes from
# its own packages (zlib, libjpeg, alsa-lib's and PC/SC's headers), and it has
# none for the target, so zlib, libjpeg-turbo and alsa-lib are cross-built
# first from Debian's own sources, as static position-independent libraries;
# the CUPS, fontconfig, PC/SC and X11 headers (a headless JDK still includes
# some) come from the build machine's Debian packages. A JDK of the same
# feature release is boot JDK and build JDK. jlink then keeps a compact
# runtime, and a class-data archive is dumped so that a JVM starts in about a
# second even under qemu.
#
# Kept in <cache>/<suite>-<arch>-source/ (or -musl-source/)
# openjdk-<n>_<version>_<recipe>/{jdk,logs}. Sourced by provision with its
# arguments.
key=${1:?provision source-jdk ARCH}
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
runner "$arch" /
tools=(autoconf make zip unzip file)
[ "$kind" = musl-source ] || tools+=("$(debian "$arch" DEB_HOST_GNU_TYPE)-gcc" "$(debian "$arch" DEB_HOST_GNU_TYPE)-g++")
need "$what" "${tools[@]}"

# Building JDK N takes JDK N-1 or N as boot JDK, and exactly N as build JDK:
# JAVA_HOME's where it is one, else Debian's.
boot=${JAVA_HOME:-}
if ! grep -qE "^JAVA_VERSION=\"$feature[.\"]" "$boot/release" 2>/dev/null || [ ! -x "$boot/bin/jlink" ]; then
  boot=$("$lab_dir/provision" jdk-development "$build_arch" "$feature") || exit $?
  boot=$(sed -n 's/^HOME=//p' <<<"$boot")
  note "JDK $feature to build JDK $feature with: $boot"
fi

# The compiler, the system root it builds against, and what the steps need to
# find it.
sources=""
musl_options=()
if [ "$kind" = musl-source ]; then
  compiler=$("$lab_dir/provision" musl-gcc "$arch") || exit $?
  bin=$(sed -n 's/^BIN=//p' <<<"$compiler")
  triple=$(sed -n 's/^TRIPLE=//p' <<<"$compiler")
  sysroot=$(sed -n 's/^SYSROOT=//p' <<<"$compiler")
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
runner "$arch" "$sysroot"

packages=("openjdk-$feature" zlib libjpeg-turbo alsa-lib)
declare -A tarballs
for package in "${packages[@]}"; do
  fetch_source "$suite" "$package"
  tarballs[$package]=$fetched_tarball
  sources+="$package=$fetched_version
"
  [[ "$package" != openjdk-* ]] || version=$fetched_version
done
# Headers hold nothing of the processor: the build machine's serve.
fetch "$suite" "$build_arch" libcups2-dev libcupsimage2-dev libfontconfig-dev libpcsclite-dev libx11-dev \
  x11proto-dev libxext-dev libxrender-dev libxrandr-dev libxtst-dev libxt-dev libxi-dev
headers=$fetched
sources+="libcups2-dev=$fetched_version
"

steps_open "$suite-$arch-$kind" "openjdk-$feature" "$version" "$sources" "openjdk-$feature $version $arch $kind"
home="$base/jdk"
if [ "$built" != done ]; then
  steps_begin
  rm -rf "$home"
  prefix="$work/prefix"
  mkdir -p "$work/src" "$prefix/lib" "$prefix/include"
  # Each tarball holds one folder.
  declare -A src
  for package in "${packages[@]}"; do
    mkdir -p "$work/src/$package"
    step "unpack-$package" "$work/src/$package" tar xf "${tarballs[$package]}"
    src[$package]=$(find "$work/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  done

  step zlib-configure "${src[zlib]}" env CC="$cross_cc" CFLAGS="-O2 -fPIC" ./configure --static --prefix="$prefix"
  step zlib-make "${src[zlib]}" make -j"$jobs" install

  step libjpeg-turbo-configure "$work" cmake -S "${src[libjpeg-turbo]}" -B "$work/jpeg" \
    -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$(cell "$arch" cmake_processor)" \
    -DCMAKE_C_COMPILER="$cross_cc" -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
  step libjpeg-turbo-make "$work" cmake --build "$work/jpeg" --parallel "$jobs"
  cp "$work/jpeg/libjpeg.a" "$prefix/lib/"
  cp "$work/jpeg/jconfig.h" "${src[libjpeg-turbo]}"/{jpeglib.h,jmorecfg.h,jerror.h} "$prefix/include/"

  # Symbol versions in a static library would be carried into the JDK's
  # libjsound.so, which has no version script for them.
  step alsa-lib-configure "${src[alsa-lib]}" ./configure --host="$triple" --prefix="$prefix" --enable-static \
    --disable-shared --with-pic --disable-python --without-debug --without-versioned
  step alsa-lib-make "${src[alsa-lib]}" make -j"$jobs" install
  # The JDK links -lasound alone; the static library needs libm and libdl as
  # well, which a linker script named like the shared library brings.
  echo "INPUT ( $prefix/lib/libasound.a -lm -ldl -lpthread -lrt )" >"$prefix/lib/libasound.so"

  # Debian's version 17.0.19+10-1~deb12u2 is upstream's 17.0.19+10.
  include="$headers/usr/include"
  mkdir -p "$work/jdk"
  step openjdk-configure "$work/jdk" bash "${src[openjdk-$feature]}/configure" --openjdk-target="$triple" \
    "${musl_options[@]}" --enable-headless-only --with-jvm-variants="$variant" --with-debug-level=release \
    --with-native-debug-symbols=none --disable-warnings-as-errors \
    --with-boot-jdk="$boot" --with-build-jdk="$boot" --with-version-string="${version%-*}" \
    --with-zlib=system --with-libjpeg=system --with-freetype=bundled --with-giflib=bundled \
    --with-libpng=bundled --with-lcms=bundled \
    --with-cups-include="$include" --with-fontconfig-include="$include" \
    --with-alsa-include="$prefix/include" --with-alsa-lib="$prefix/lib" \
    "--with-extra-cflags=-I$prefix/include -I$include/PCSC -I$include" \
    --with-extra-cxxflags="-I$prefix/include" --with-extra-ldflags="-L$prefix/lib"
  step openjdk-make-images "$work/jdk" make images JOBS="$jobs"

  # The build's image is the whole JDK (some 300 MB); the suites need a few
  # modules of it: the listing, the JDK's own answer (java.instrument), attach
  # and jcmd for a look at a running JVM. The build JDK's jlink writes the host
  # arch's byte order.
  step jlink "$work" "$boot/bin/jlink" --module-path "$work/jdk/images/jmods" \
    --add-modules java.base,java.instrument,java.logging,java.management,jdk.attach,jdk.jcmd,jdk.management,jdk.unsupported,jdk.zipfs \
    --endian "$(debian "$arch" DEB_HOST_ARCH_ENDIAN)" --no-header-files --no-man-pages --output "$home"
  step class-data-archive "$work" "${launcher[@]}" "$home/bin/java" -Xshare:dump
  step java-version "$work" "${launcher[@]}" "$home/bin/java" -version
  steps_done
fi

# A program for musl names musl's loader, which a machine running it natively
# must have where the program says.
if native "$arch" && [ "$kind" = musl-source ]; then
  loader=$(readelf --program-headers "$home/bin/java" | sed -n 's/.*program interpreter: \([^]]*\)].*/\1/p')
  [ -n "$loader" ] || unavailable "$what: $home/bin/java names no loader"
  [ -e "$loader" ] || unavailable "$what: its programs need musl's loader $loader: apt-get install musl"
fi
answer HOME "$home"
for word in "${launcher[@]}"; do answer LAUNCHER "$word"; done
answer VERSION "$version"
