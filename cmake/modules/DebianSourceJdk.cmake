# Builds a JDK from Debian's openjdk-N source package where Debian's archive
# has none: for a processor it has no JDK for (64-bit big-endian PowerPC:
# only Debian's ports archive has one), with Debian's cross compiler for it,
# and for musl (the C library of Alpine Linux), whose JVM no Debian package
# is, with a GCC for musl built first (MuslCompiler.cmake). The real-JVM
# suites then run there as everywhere else: under qemu-user on another
# processor, as they are on the build machine's own.
#
# What is built is the upstream code of Debian's orig tarball, without
# Debian's patches: HotSpot (the processor table's JVM variant: server, both
# JIT compilers, where upstream has a port; zero elsewhere) and the JDK's
# libraries, headless. Debian strips the tarball of the libraries it takes
# from its own packages (zlib, libjpeg, alsa-lib's and PC/SC's headers), and
# it has none for the target, so zlib, libjpeg-turbo and alsa-lib are
# cross-built first from Debian's own sources, as static position-independent
# libraries; the CUPS, fontconfig, PC/SC and X11 headers (a headless JDK
# still includes some) come from the build machine's Debian packages. Its
# JDK is boot JDK and build JDK. jlink then keeps a compact runtime, and a
# class-data archive is dumped so that a JVM starts in about a second even
# under qemu.
#
#   cld_source_jdk(<out> FEATURE <n> SUITE <suite> ARCH <arch> [LIBC musl])
#
# sets <out> to the JDK's home, <out>_LAUNCHER to the words that start its
# programs (joined by "^"; empty where they run as they are) and
# <out>_VERSION; or <out> to "" with <out>_WHY saying what is missing and how
# to get it.
#
# The runtime is kept in the cache, keyed by the source versions and by this
# file (the recipe), once per machine: <cache>/<suite>-<arch>-source/ (or
# -musl-source/) openjdk-<n>_<version>_<recipe>/{jdk,logs}, built in steps
# (SourceSteps.cmake); delete the folder to try again.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/MuslCompiler.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SourceSteps.cmake)

function(cld_source_jdk out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FEATURE;SUITE;ARCH;LIBC" "")
  set(${out} "" PARENT_SCOPE)
  set(arch "${arg_ARCH}")
  cld_arch_cell(variant ${arch} jvm_variant)
  cld_arch_cell(emulator ${arch} qemu)
  cld_arch_native(native ${arch})
  if(arg_LIBC STREQUAL "musl")
    set(what "JDK ${arg_FEATURE} for ${arch}'s musl built from Debian ${arg_SUITE}'s source")
    set(kind musl-source)
  else()
    set(what "JDK ${arg_FEATURE} for ${arch} built from Debian ${arg_SUITE}'s source")
    set(kind source)
  endif()

  # Tools first: nothing is fetched for a build that cannot run.
  set(tools autoconf make zip unzip file)
  if(NOT native)
    list(APPEND tools ${emulator})
  endif()
  if(NOT arg_LIBC STREQUAL "musl")
    cld_arch_cell(triple ${arch} gnu_type)
    list(APPEND tools ${triple}-gcc ${triple}-g++)
  endif()
  cld_missing_tools(needs ${tools})
  if(needs)
    list(JOIN needs "; " needs)
    set(${out}_WHY "${what}: ${needs}" PARENT_SCOPE)
    return()
  endif()
  # Building JDK N takes JDK N-1 or N as boot JDK, and exactly N as build JDK.
  set(boot_feature "")
  if(EXISTS "${JAVA_HOME}/release")
    file(STRINGS "${JAVA_HOME}/release" boot_version REGEX "^JAVA_VERSION=")
    if(boot_version MATCHES "JAVA_VERSION=\"([0-9]+)")
      set(boot_feature "${CMAKE_MATCH_1}")
    endif()
  endif()
  if(NOT boot_feature STREQUAL arg_FEATURE OR NOT EXISTS "${JAVA_HOME}/bin/jlink")
    set(${out}_WHY "${what}: needs a JDK ${arg_FEATURE} to build it with, and ${JAVA_HOME} is JDK ${boot_feature}: apt-get install openjdk-${arg_FEATURE}-jdk-headless and configure with -DJAVA_HOME=<it>" PARENT_SCOPE)
    return()
  endif()

  # The compiler, the system root it builds against, and what the build's
  # steps need to find it.
  set(sources "")
  set(environment "")
  set(musl_options "")
  if(arg_LIBC STREQUAL "musl")
    cld_musl_compiler(compiler ARCH ${arch})
    if(NOT compiler)
      set(${out}_WHY "${what}: ${compiler_WHY}" PARENT_SCOPE)
      return()
    endif()
    set(triple "${compiler_TRIPLE}")
    set(sysroot "${compiler_SYSROOT}")
    set(cross_cc "${compiler}/${triple}-gcc")
    set(environment "PATH=${compiler}:$ENV{PATH}")
    # A static libstdc++, as Alpine's own build has it not: the JDK then
    # needs nothing of the compiler at run time.
    set(musl_options --with-toolchain-path=${compiler} --with-sysroot=${sysroot} --with-stdc++lib=static)
    string(APPEND sources "compiler=${compiler}\n")
  else()
    set(sysroot "/usr/${triple}")
    cld_tool(cross_cc ${triple}-gcc)
  endif()
  set(launcher "")
  if(NOT native)
    cld_tool(qemu ${emulator})
    set(launcher "${qemu}^-L^${sysroot}")
  endif()

  set(packages openjdk-${arg_FEATURE} zlib libjpeg-turbo alsa-lib)
  foreach(package IN LISTS packages)
    cld_debian_source(tarball SUITE ${arg_SUITE} WHAT "${what}" PACKAGE ${package})
    if(NOT tarball)
      set(${out}_WHY "${tarball_WHY}" PARENT_SCOPE)
      return()
    endif()
    string(MAKE_C_IDENTIFIER "${package}" key)
    set(tarball_${key} "${tarball}")
    string(APPEND sources "${package}=${tarball_VERSION}\n")
    if(package MATCHES "^openjdk")
      set(version "${tarball_VERSION}")
    endif()
  endforeach()
  # Headers hold nothing of the processor: the build machine's serve.
  cld_debian_packages(headers SUITE ${arg_SUITE} ARCH ${CLD_BUILD_ARCH} WHAT "${what}"
    PACKAGES libcups2-dev libcupsimage2-dev libfontconfig-dev libpcsclite-dev libx11-dev x11proto-dev
      libxext-dev libxrender-dev libxrandr-dev libxtst-dev libxt-dev libxi-dev)
  if(NOT headers)
    set(${out}_WHY "${headers_WHY}" PARENT_SCOPE)
    return()
  endif()
  string(APPEND sources "libcups2-dev=${headers_VERSION}\n")

  cld_steps_open(${arg_SUITE}-${arch}-${kind} openjdk-${arg_FEATURE} "${version}" "${sources}")
  set(home "${base}/jdk")
  set(holds "openjdk-${arg_FEATURE} ${version} ${arch} ${kind}")
  cld_cache_state(state "${base}" "${holds}")
  if(state STREQUAL "failed")
    set(${out}_WHY "${state_WHY}" PARENT_SCOPE)
    return()
  elseif(NOT state STREQUAL "done")
    _cld_source_jdk_build()
    if(failed)
      cld_steps_failed(${out})
      return()
    endif()
    cld_steps_done("${holds}")
  endif()

  # A program for musl names musl's loader, which a machine running it
  # natively must have where the program says.
  if(native AND arg_LIBC STREQUAL "musl")
    execute_process(COMMAND ${CLD_C_LOCALE} ${CMAKE_READELF} --program-headers "${home}/bin/java"
      OUTPUT_VARIABLE program_headers ERROR_QUIET)
    if(NOT program_headers MATCHES "program interpreter: ([^]\n]+)]")
      set(${out}_WHY "${what}: ${home}/bin/java names no loader" PARENT_SCOPE)
      return()
    endif()
    set(loader "${CMAKE_MATCH_1}")
    if(NOT EXISTS "${loader}")
      set(${out}_WHY "${what}: its programs need musl's loader ${loader}: apt-get install musl" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} "${home}" PARENT_SCOPE)
  set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()

# The steps of the build, in the caller's scope: they read its variables
# and leave failed set when one fails.
macro(_cld_source_jdk_build)
  cld_steps_begin()
  file(REMOVE_RECURSE "${home}")
  file(MAKE_DIRECTORY "${work}/src" "${work}/prefix/lib" "${work}/prefix/include")
  file(WRITE "${base}/sources.txt" "${sources}")
  set(prefix "${work}/prefix")
  string(REPLACE "^" ";" launch "${launcher}")

  # Each tarball holds one folder.
  foreach(package IN LISTS packages)
    string(MAKE_C_IDENTIFIER "${package}" key)
    file(MAKE_DIRECTORY "${work}/src/${package}")
    cld_step(unpack-${package} DIRECTORY "${work}/src/${package}"
      COMMAND ${CMAKE_COMMAND} -E tar xf "${tarball_${key}}")
    file(GLOB top LIST_DIRECTORIES true "${work}/src/${package}/*")
    set(src_${key} "${top}")
  endforeach()

  cld_arch_cell(cmake_processor ${arch} cmake_processor)
  cld_step(zlib-configure DIRECTORY "${src_zlib}"
    ENVIRONMENT ${environment} CC=${cross_cc} "CFLAGS=-O2 -fPIC" COMMAND ./configure --static --prefix=${prefix})
  cld_step(zlib-make DIRECTORY "${src_zlib}" ENVIRONMENT ${environment} COMMAND make -j${jobs} install)

  cld_step(libjpeg-turbo-configure DIRECTORY "${work}" ENVIRONMENT ${environment}
    COMMAND ${CMAKE_COMMAND} -S ${src_libjpeg_turbo} -B ${work}/jpeg
      -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=${cmake_processor}
      -DCMAKE_C_COMPILER=${cross_cc} -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF)
  cld_step(libjpeg-turbo-make DIRECTORY "${work}" ENVIRONMENT ${environment}
    COMMAND ${CMAKE_COMMAND} --build ${work}/jpeg --parallel ${jobs})
  if(NOT failed)
    file(COPY "${work}/jpeg/libjpeg.a" DESTINATION "${prefix}/lib")
    file(COPY "${work}/jpeg/jconfig.h" "${src_libjpeg_turbo}/jpeglib.h" "${src_libjpeg_turbo}/jmorecfg.h"
      "${src_libjpeg_turbo}/jerror.h" DESTINATION "${prefix}/include")
  endif()

  # Symbol versions in a static library would be carried into the JDK's
  # libjsound.so, which has no version script for them.
  cld_step(alsa-lib-configure DIRECTORY "${src_alsa_lib}" ENVIRONMENT ${environment}
    COMMAND ./configure --host=${triple} --prefix=${prefix} --enable-static --disable-shared --with-pic
      --disable-python --without-debug --without-versioned)
  cld_step(alsa-lib-make DIRECTORY "${src_alsa_lib}" ENVIRONMENT ${environment} COMMAND make -j${jobs} install)
  # The JDK links -lasound alone; the static library needs libm and libdl
  # as well, which a linker script named like the shared library brings.
  file(WRITE "${prefix}/lib/libasound.so" "INPUT ( ${prefix}/lib/libasound.a -lm -ldl -lpthread -lrt )\n")

  # Debian's version 17.0.19+10-1~deb12u2 is upstream's 17.0.19+10.
  set(headers_include "${headers}/usr/include")
  string(REGEX REPLACE "-[^-]*$" "" upstream_version "${version}")
  file(MAKE_DIRECTORY "${work}/jdk")
  cld_step(openjdk-configure DIRECTORY "${work}/jdk" ENVIRONMENT ${environment}
    COMMAND bash ${src_openjdk_${arg_FEATURE}}/configure --openjdk-target=${triple} ${musl_options}
      --enable-headless-only --with-jvm-variants=${variant} --with-debug-level=release
      --with-native-debug-symbols=none --disable-warnings-as-errors
      --with-boot-jdk=${JAVA_HOME} --with-build-jdk=${JAVA_HOME} --with-version-string=${upstream_version}
      --with-zlib=system --with-libjpeg=system --with-freetype=bundled --with-giflib=bundled
      --with-libpng=bundled --with-lcms=bundled
      --with-cups-include=${headers_include} --with-fontconfig-include=${headers_include}
      --with-alsa-include=${prefix}/include --with-alsa-lib=${prefix}/lib
      "--with-extra-cflags=-I${prefix}/include -I${headers_include}/PCSC -I${headers_include}"
      --with-extra-cxxflags=-I${prefix}/include --with-extra-ldflags=-L${prefix}/lib)
  cld_step(openjdk-make-images DIRECTORY "${work}/jdk" ENVIRONMENT ${environment}
    COMMAND make images JOBS=${jobs})

  # The build's image is the whole JDK (some 300 MB); the suites need a few
  # modules of it. The build JDK's jlink writes the host arch's byte order.
  cld_arch_cell(byte_order ${arch} byte_order)
  # The modules the suites and a user's agent run need: the listing, the
  # JDK's own answer (java.instrument), attach and jcmd for a look at a
  # running JVM.
  set(modules java.base java.instrument java.logging java.management jdk.attach jdk.jcmd jdk.management
    jdk.unsupported jdk.zipfs)
  list(JOIN modules "," modules)
  cld_step(jlink DIRECTORY "${work}"
    COMMAND "${JAVA_HOME}/bin/jlink" --module-path "${work}/jdk/images/jmods" --add-modules ${modules}
      --endian ${byte_order} --no-header-files --no-man-pages --output "${home}")
  cld_step(class-data-archive DIRECTORY "${work}" COMMAND ${launch} "${home}/bin/java" -Xshare:dump)
  cld_step(java-version DIRECTORY "${work}" COMMAND ${launch} "${home}/bin/java" -version)
endmacro()
