# Builds a JDK from Debian's openjdk-N source package for a processor that
# Debian's archive has no JDK for (64-bit big-endian PowerPC: only Debian's
# ports archive has one), with Debian's cross compiler for it, so that the
# real-JVM suites run there as everywhere else, under qemu-user.
#
# What is built is the upstream code of Debian's orig tarball, without
# Debian's patches: HotSpot (server VM, both JIT compilers) and the JDK's
# libraries, headless. Debian strips the tarball of the libraries it takes
# from its own packages (zlib, libjpeg, alsa-lib's and PC/SC's headers), and
# it has none for this processor, so zlib, libjpeg-turbo and alsa-lib are
# cross-built first from Debian's own sources, as static position-independent
# libraries; the CUPS, fontconfig and PC/SC headers come from the host's
# Debian packages. The host's JDK is boot JDK and build JDK. jlink then keeps
# a compact runtime, and a class-data archive is dumped under qemu so that a
# JVM starts in about a second there.
#
#   cld_source_jdk(<out> FEATURE <n> SUITE <suite> ARCH <key>)
#
# sets <out> to the JDK's home, <out>_LAUNCHER to the words that start its
# programs (joined by "^") and <out>_VERSION; or <out> to "" with <out>_WHY
# saying what is missing and how to get it.
#
# The runtime is kept in the cache, keyed by the source versions and by this
# file (the recipe), once per machine: <cache>/<suite>-<arch>-source/
# openjdk-<n>_<version>_<recipe>/{jdk,logs}. Each step prints a line and
# keeps its log there. A step that fails leaves a note, so that the next
# configure says so at once instead of building for half an hour again;
# delete the folder to try again.
include(DebianPackages)

set(CLD_SOURCE_JDK_JOBS "" CACHE STRING
  "Parallel jobs for building a JDK from source (empty: one per core)")

# The modules the suites and a user's agent run need: the listing, the JDK's
# own answer (java.instrument), attach and jcmd for a look at a running JVM.
set(_cld_source_jdk_modules java.base java.instrument java.logging java.management jdk.attach
  jdk.jcmd jdk.management jdk.unsupported jdk.zipfs)

# Runs one step of the recipe with its output in logs/<name>.log; on failure
# sets why in the caller and returns from it.
macro(_cld_source_jdk_step name)
  cmake_parse_arguments(_cld_step "" "DIRECTORY" "COMMAND;ENVIRONMENT" ${ARGN})
  math(EXPR _cld_step_number "${_cld_step_number} + 1")
  set(_cld_step_log "${base}/logs/${_cld_step_number}-${name}.log")
  message(STATUS "${what}: step ${_cld_step_number}, ${name} (log: ${_cld_step_log})")
  string(TIMESTAMP _cld_step_start "%s" UTC)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${_cld_step_ENVIRONMENT} ${_cld_step_COMMAND}
    WORKING_DIRECTORY "${_cld_step_DIRECTORY}" RESULT_VARIABLE _cld_step_status
    OUTPUT_FILE "${_cld_step_log}" ERROR_FILE "${_cld_step_log}")
  string(TIMESTAMP _cld_step_end "%s" UTC)
  math(EXPR _cld_step_seconds "${_cld_step_end} - ${_cld_step_start}")
  file(APPEND "${base}/logs/times.txt" "${_cld_step_number}-${name} ${_cld_step_seconds} s\n")
  if(NOT _cld_step_status EQUAL 0)
    set(why "${what}: ${name} failed (${_cld_step_status}), see ${_cld_step_log}")
    file(WRITE "${base}/.failed" "${why}\n")
    file(REMOVE_RECURSE "${work}")
    set(${out}_WHY "${why} (delete ${base} to try again)" PARENT_SCOPE)
    return()
  endif()
endmacro()

function(cld_source_jdk out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FEATURE;SUITE;ARCH" "")
  set(${out} "" PARENT_SCOPE)
  set(arch "${arg_ARCH}")
  set(triple "${_cld_triple_${arch}}")
  set(what "JDK ${arg_FEATURE} for ${arch} built from Debian ${arg_SUITE}'s source")
  set(sysroot "/usr/${triple}")
  set(launcher "${_cld_qemu_${arch}}^-L^${sysroot}")

  # Tools first: nothing is fetched for a build that cannot run.
  set(needs "")
  foreach(tool IN ITEMS ${triple}-gcc ${triple}-g++ ${_cld_qemu_${arch}} autoconf make zip unzip file)
    string(MAKE_C_IDENTIFIER "CLD_TOOL_${tool}" variable)
    find_program(${variable} ${tool})
    if(NOT ${variable})
      list(APPEND needs ${tool})
    endif()
  endforeach()
  if(needs)
    list(JOIN needs ", " needs)
    set(${out}_WHY "${what}: needs ${needs}: apt-get install g++-${triple} qemu-user autoconf make zip unzip file" PARENT_SCOPE)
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

  set(sources "")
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
  cld_host_arch(host_arch)
  cld_debian_packages(headers SUITE ${arg_SUITE} ARCH ${host_arch} WHAT "${what}"
    PACKAGES libcups2-dev libcupsimage2-dev libfontconfig-dev libpcsclite-dev)
  if(NOT headers)
    set(${out}_WHY "${headers_WHY}" PARENT_SCOPE)
    return()
  endif()
  string(APPEND sources "libcups2-dev=${headers_VERSION}\n")

  file(SHA256 "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" recipe)
  string(SHA256 key "${sources}${recipe}")
  string(SUBSTRING "${key}" 0 12 key)
  string(REGEX REPLACE "[^A-Za-z0-9.+~-]" "_" version_key "${version}")
  set(base "${CLD_DEBIAN_CACHE}/${arg_SUITE}-${arch}-source/openjdk-${arg_FEATURE}_${version_key}_${key}")
  set(home "${base}/jdk")
  set(work "${base}/work")
  file(MAKE_DIRECTORY "${base}")
  # One build at a time per machine; a second configure waits for it.
  file(LOCK "${base}.lock" GUARD FUNCTION TIMEOUT 7200)
  if(EXISTS "${base}/.complete")
    set(${out} "${home}" PARENT_SCOPE)
    set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
    set(${out}_VERSION "${version}" PARENT_SCOPE)
    return()
  endif()
  if(EXISTS "${base}/.failed")
    file(READ "${base}/.failed" why)
    string(STRIP "${why}" why)
    set(${out}_WHY "${why} (delete ${base} to try again)" PARENT_SCOPE)
    return()
  endif()

  message(STATUS "${what}: building ${version} once for this machine, into ${base}")
  string(TIMESTAMP started "%s" UTC)
  file(REMOVE_RECURSE "${work}" "${home}" "${base}/logs")
  file(MAKE_DIRECTORY "${work}/src" "${work}/prefix/lib" "${work}/prefix/include" "${base}/logs")
  file(WRITE "${base}/sources.txt" "${sources}")
  set(prefix "${work}/prefix")
  set(jobs "${CLD_SOURCE_JDK_JOBS}")
  if(NOT jobs)
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(_cld_step_number 0)

  # Each tarball holds one folder.
  foreach(package IN LISTS packages)
    string(MAKE_C_IDENTIFIER "${package}" key)
    file(MAKE_DIRECTORY "${work}/src/${package}")
    _cld_source_jdk_step(unpack-${package} DIRECTORY "${work}/src/${package}"
      COMMAND ${CMAKE_COMMAND} -E tar xf "${tarball_${key}}")
    file(GLOB top LIST_DIRECTORIES true "${work}/src/${package}/*")
    set(src_${key} "${top}")
  endforeach()

  set(cross_cc ${triple}-gcc)
  _cld_source_jdk_step(zlib-configure DIRECTORY "${src_zlib}"
    ENVIRONMENT CC=${cross_cc} "CFLAGS=-O2 -fPIC" COMMAND ./configure --static --prefix=${prefix})
  _cld_source_jdk_step(zlib-make DIRECTORY "${src_zlib}" COMMAND make -j${jobs} install)

  _cld_source_jdk_step(libjpeg-turbo-configure DIRECTORY "${work}"
    COMMAND ${CMAKE_COMMAND} -S ${src_libjpeg_turbo} -B ${work}/jpeg
      -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=${_cld_processor_${arch}}
      -DCMAKE_C_COMPILER=${cross_cc} -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF)
  _cld_source_jdk_step(libjpeg-turbo-make DIRECTORY "${work}"
    COMMAND ${CMAKE_COMMAND} --build ${work}/jpeg --parallel ${jobs})
  file(COPY "${work}/jpeg/libjpeg.a" DESTINATION "${prefix}/lib")
  file(COPY "${work}/jpeg/jconfig.h" "${src_libjpeg_turbo}/jpeglib.h" "${src_libjpeg_turbo}/jmorecfg.h"
    "${src_libjpeg_turbo}/jerror.h" DESTINATION "${prefix}/include")

  # Symbol versions in a static library would be carried into the JDK's
  # libjsound.so, which has no version script for them.
  _cld_source_jdk_step(alsa-lib-configure DIRECTORY "${src_alsa_lib}"
    COMMAND ./configure --host=${triple} --prefix=${prefix} --enable-static --disable-shared --with-pic
      --disable-python --without-debug --without-versioned)
  _cld_source_jdk_step(alsa-lib-make DIRECTORY "${src_alsa_lib}" COMMAND make -j${jobs} install)
  # The JDK links -lasound alone; the static library needs libm and libdl
  # as well, which a linker script named like the shared library brings.
  file(WRITE "${prefix}/lib/libasound.so" "INPUT ( ${prefix}/lib/libasound.a -lm -ldl -lpthread -lrt )\n")

  # Debian's version 17.0.19+10-1~deb12u2 is upstream's 17.0.19+10.
  set(headers_include "${headers}/usr/include")
  string(REGEX REPLACE "-[^-]*$" "" upstream_version "${version}")
  file(MAKE_DIRECTORY "${work}/jdk")
  _cld_source_jdk_step(openjdk-configure DIRECTORY "${work}/jdk"
    COMMAND bash ${src_openjdk_${arg_FEATURE}}/configure --openjdk-target=${triple}
      --enable-headless-only --with-jvm-variants=server --with-debug-level=release
      --with-native-debug-symbols=none --disable-warnings-as-errors
      --with-boot-jdk=${JAVA_HOME} --with-build-jdk=${JAVA_HOME} --with-version-string=${upstream_version}
      --with-zlib=system --with-libjpeg=system --with-freetype=bundled --with-giflib=bundled
      --with-libpng=bundled --with-lcms=bundled
      --with-cups-include=${headers_include} --with-fontconfig-include=${headers_include}
      --with-alsa-include=${prefix}/include --with-alsa-lib=${prefix}/lib
      "--with-extra-cflags=-I${prefix}/include -I${headers_include}/PCSC"
      --with-extra-cxxflags=-I${prefix}/include --with-extra-ldflags=-L${prefix}/lib)
  _cld_source_jdk_step(openjdk-make-images DIRECTORY "${work}/jdk" COMMAND make images JOBS=${jobs})

  # The build's image is the whole JDK (some 300 MB); the suites need a few
  # modules of it. The host's jlink writes the target's byte order.
  set(libjvm "${work}/jdk/images/jdk/lib/server/libjvm.so")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${CMAKE_READELF} --file-header "${libjvm}"
    OUTPUT_VARIABLE elf_header ERROR_QUIET)
  if(elf_header MATCHES "big endian")
    set(endian big)
  else()
    set(endian little)
  endif()
  list(JOIN _cld_source_jdk_modules "," modules)
  _cld_source_jdk_step(jlink DIRECTORY "${work}"
    COMMAND "${JAVA_HOME}/bin/jlink" --module-path "${work}/jdk/images/jmods" --add-modules ${modules}
      --endian ${endian} --no-header-files --no-man-pages --output "${home}")
  _cld_source_jdk_step(class-data-archive DIRECTORY "${work}"
    COMMAND ${_cld_qemu_${arch}} -L ${sysroot} "${home}/bin/java" -Xshare:dump)
  _cld_source_jdk_step(java-version DIRECTORY "${work}"
    COMMAND ${_cld_qemu_${arch}} -L ${sysroot} "${home}/bin/java" -version)

  file(REMOVE_RECURSE "${work}")
  string(TIMESTAMP ended "%s" UTC)
  math(EXPR seconds "${ended} - ${started}")
  file(APPEND "${base}/logs/times.txt" "all ${seconds} s on ${jobs} jobs\n")
  message(STATUS "${what}: built in ${seconds} s")
  file(WRITE "${base}/.complete" "openjdk-${arg_FEATURE} ${version} ${arch}\n")
  set(${out} "${home}" PARENT_SCOPE)
  set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()
