# Builds a JDK from Debian's openjdk-N source package for a processor that
# Debian's archive has no JDK for (64-bit big-endian PowerPC: only Debian's
# ports archive has one), with Debian's cross compiler for it, so that the
# real-JVM suites run there as everywhere else, under qemu-user.
#
# What is built is the upstream code of Debian's orig tarball, without
# Debian's patches: HotSpot (the processor table's JVM variant: server, both
# JIT compilers, where upstream has a port; zero elsewhere) and the JDK's
# libraries, headless. Debian strips the tarball of the libraries it takes
# from its own packages (zlib, libjpeg, alsa-lib's and PC/SC's headers), and
# it has none for this processor, so zlib, libjpeg-turbo and alsa-lib are
# cross-built first from Debian's own sources, as static position-independent
# libraries; the CUPS, fontconfig and PC/SC headers come from the build
# machine's Debian packages. Its JDK is boot JDK and build JDK. jlink then keeps
# a compact runtime, and a class-data archive is dumped under qemu so that a
# JVM starts in about a second there.
#
#   cld_source_jdk(<out> FEATURE <n> SUITE <suite> ARCH <arch>)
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
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)

set(CLD_SOURCE_JDK_JOBS "" CACHE STRING
  "Parallel jobs for building a JDK from source (empty: one per core)")

# The clock's seconds: CMake's own clock reads SOURCE_DATE_EPOCH where it is
# set (a release), and steps would all take 0 s.
function(_cld_source_jdk_now out)
  execute_process(COMMAND date +%s OUTPUT_VARIABLE now OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${now}" PARENT_SCOPE)
endfunction()

# Runs one step of the recipe with its output in logs/<number>-<name>.log,
# numbering the steps through the caller's variable step, while the
# caller's variable failed is empty; a failure sets it to what failed, and
# the steps after it do nothing.
function(_cld_source_jdk_step name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY" "COMMAND;ENVIRONMENT")
  if(failed)
    return()
  endif()
  math(EXPR number "${step} + 1")
  set(step ${number} PARENT_SCOPE)
  set(log "${base}/logs/${number}-${name}.log")
  message(STATUS "${what}: step ${number}, ${name} (log: ${log})")
  _cld_source_jdk_now(start)
  execute_process(COMMAND ${CLD_C_LOCALE} ${arg_ENVIRONMENT} ${arg_COMMAND}
    WORKING_DIRECTORY "${arg_DIRECTORY}" RESULT_VARIABLE status OUTPUT_FILE "${log}" ERROR_FILE "${log}")
  _cld_source_jdk_now(end)
  math(EXPR seconds "${end} - ${start}")
  file(APPEND "${base}/logs/times.txt" "${number}-${name} ${seconds} s\n")
  if(NOT status EQUAL 0)
    set(failed "${name} failed (${status}), see ${log}" PARENT_SCOPE)
  endif()
endfunction()

# Keeps what failed for the next configure, which then says so at once, and
# hands it to the caller of cld_source_jdk.
macro(_cld_source_jdk_failed)
  cld_cache_mark("${base}" FAILED "${what}: ${failed}")
  file(REMOVE_RECURSE "${work}")
  cld_cache_state(state "${base}" "")
  set(${out}_WHY "${state_WHY}" PARENT_SCOPE)
endmacro()

function(cld_source_jdk out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FEATURE;SUITE;ARCH" "")
  set(${out} "" PARENT_SCOPE)
  set(arch "${arg_ARCH}")
  cld_arch_cell(triple ${arch} gnu_type)
  cld_arch_cell(variant ${arch} jvm_variant)
  cld_arch_cell(emulator ${arch} qemu)
  set(what "JDK ${arg_FEATURE} for ${arch} built from Debian ${arg_SUITE}'s source")
  set(sysroot "/usr/${triple}")

  # Tools first: nothing is fetched for a build that cannot run.
  set(needs "")
  foreach(tool IN ITEMS ${triple}-gcc ${triple}-g++ ${emulator} autoconf make zip unzip file)
    cld_tool(found ${tool})
    if(NOT found)
      string(APPEND needs "; ${found_WHY}")
    endif()
  endforeach()
  if(needs)
    string(SUBSTRING "${needs}" 2 -1 needs)
    set(${out}_WHY "${what}: ${needs}" PARENT_SCOPE)
    return()
  endif()
  cld_tool(qemu ${emulator})
  set(launcher "${qemu}^-L^${sysroot}")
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
  # Headers hold nothing of the processor: the build machine's serve.
  cld_debian_packages(headers SUITE ${arg_SUITE} ARCH ${CLD_BUILD_ARCH} WHAT "${what}"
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
  set(holds "openjdk-${arg_FEATURE} ${version} ${arch}")
  cld_cache_state(state "${base}" "${holds}")
  if(state STREQUAL "done")
    set(${out} "${home}" PARENT_SCOPE)
    set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
    set(${out}_VERSION "${version}" PARENT_SCOPE)
    return()
  elseif(state STREQUAL "failed")
    set(${out}_WHY "${state_WHY}" PARENT_SCOPE)
    return()
  endif()

  message(STATUS "${what}: building ${version} once for this machine, into ${base}")
  _cld_source_jdk_now(started)
  file(REMOVE_RECURSE "${work}" "${home}" "${base}/logs")
  file(MAKE_DIRECTORY "${work}/src" "${work}/prefix/lib" "${work}/prefix/include" "${base}/logs")
  file(WRITE "${base}/sources.txt" "${sources}")
  set(prefix "${work}/prefix")
  set(jobs "${CLD_SOURCE_JDK_JOBS}")
  if(NOT jobs)
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  set(step 0)
  set(failed "")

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
  cld_arch_cell(cmake_processor ${arch} cmake_processor)
  _cld_source_jdk_step(zlib-configure DIRECTORY "${src_zlib}"
    ENVIRONMENT CC=${cross_cc} "CFLAGS=-O2 -fPIC" COMMAND ./configure --static --prefix=${prefix})
  _cld_source_jdk_step(zlib-make DIRECTORY "${src_zlib}" COMMAND make -j${jobs} install)

  _cld_source_jdk_step(libjpeg-turbo-configure DIRECTORY "${work}"
    COMMAND ${CMAKE_COMMAND} -S ${src_libjpeg_turbo} -B ${work}/jpeg
      -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=${cmake_processor}
      -DCMAKE_C_COMPILER=${cross_cc} -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF)
  _cld_source_jdk_step(libjpeg-turbo-make DIRECTORY "${work}"
    COMMAND ${CMAKE_COMMAND} --build ${work}/jpeg --parallel ${jobs})
  if(failed)
    _cld_source_jdk_failed()
    return()
  endif()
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
      --enable-headless-only --with-jvm-variants=${variant} --with-debug-level=release
      --with-native-debug-symbols=none --disable-warnings-as-errors
      --with-boot-jdk=${JAVA_HOME} --with-build-jdk=${JAVA_HOME} --with-version-string=${upstream_version}
      --with-zlib=system --with-libjpeg=system --with-freetype=bundled --with-giflib=bundled
      --with-libpng=bundled --with-lcms=bundled
      --with-cups-include=${headers_include} --with-fontconfig-include=${headers_include}
      --with-alsa-include=${prefix}/include --with-alsa-lib=${prefix}/lib
      "--with-extra-cflags=-I${prefix}/include -I${headers_include}/PCSC"
      --with-extra-cxxflags=-I${prefix}/include --with-extra-ldflags=-L${prefix}/lib)
  _cld_source_jdk_step(openjdk-make-images DIRECTORY "${work}/jdk" COMMAND make images JOBS=${jobs})
  if(failed)
    _cld_source_jdk_failed()
    return()
  endif()

  # The build's image is the whole JDK (some 300 MB); the suites need a few
  # modules of it. The build JDK's jlink writes the host arch's byte order.
  set(libjvm "${work}/jdk/images/jdk/lib/${variant}/libjvm.so")
  execute_process(COMMAND ${CLD_C_LOCALE} ${CMAKE_READELF} --file-header "${libjvm}"
    OUTPUT_VARIABLE elf_header ERROR_QUIET)
  if(elf_header MATCHES "big endian")
    set(endian big)
  else()
    set(endian little)
  endif()
  # The modules the suites and a user's agent run need: the listing, the
  # JDK's own answer (java.instrument), attach and jcmd for a look at a
  # running JVM.
  set(modules java.base java.instrument java.logging java.management jdk.attach jdk.jcmd jdk.management
    jdk.unsupported jdk.zipfs)
  list(JOIN modules "," modules)
  _cld_source_jdk_step(jlink DIRECTORY "${work}"
    COMMAND "${JAVA_HOME}/bin/jlink" --module-path "${work}/jdk/images/jmods" --add-modules ${modules}
      --endian ${endian} --no-header-files --no-man-pages --output "${home}")
  _cld_source_jdk_step(class-data-archive DIRECTORY "${work}"
    COMMAND ${qemu} -L ${sysroot} "${home}/bin/java" -Xshare:dump)
  _cld_source_jdk_step(java-version DIRECTORY "${work}"
    COMMAND ${qemu} -L ${sysroot} "${home}/bin/java" -version)
  if(failed)
    _cld_source_jdk_failed()
    return()
  endif()

  file(REMOVE_RECURSE "${work}")
  _cld_source_jdk_now(ended)
  math(EXPR seconds "${ended} - ${started}")
  file(APPEND "${base}/logs/times.txt" "all ${seconds} s on ${jobs} jobs\n")
  message(STATUS "${what}: built in ${seconds} s")
  cld_cache_mark("${base}" DONE "${holds}")
  set(${out} "${home}" PARENT_SCOPE)
  set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()
