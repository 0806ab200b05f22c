# Fetches a JDK runtime from Debian's archive (any suite, any architecture)
# into the cache of DebianPackages.cmake, so that the real-JVM suites can run
# on JDKs the machine does not have: older and newer releases for this
# processor, and the JDKs of other processors under qemu. The JDK comes
# together with the C and C++ runtimes of the same suite.
#
#   cld_debian_jdk(<out> FEATURE <n> SUITE <suite> ARCH <debian arch> [DEVELOPMENT])
#
# sets <out> to the JDK's home and <out>_LAUNCHER to the words that start a
# program of that architecture, joined by "^" (empty where it runs natively),
# or <out> to "" with <out>_WHY holding one line that says what is missing
# and how to get it. DEVELOPMENT adds the development tools (javac, jlink),
# for a JDK that builds a JDK.
#
#   cld_arch_jdk(<out> ARCH <arch> [LIBC musl])
#
# gives the same for the JDK that the processor table names for that arch:
# Debian's package, one built from Debian's source (DebianSourceJdk.cmake),
# or none yet (<out>_WHY says so); with LIBC musl, its musl JVM, built from
# Debian's source, or none.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianSourceJdk.cmake)

set(CLD_FETCH_JDK_SUITE sid CACHE STRING
  "Debian suite the JDKs that the machine lacks are fetched from (the test JDKs, a JDK to build one with)")

function(cld_debian_jdk out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DEVELOPMENT" "FEATURE;SUITE;ARCH" "")
  set(${out} "" PARENT_SCOPE)
  # The first package names the cache folder: the development JDK has one
  # of its own beside the runtime.
  set(package openjdk-${arg_FEATURE}-jre-headless)
  set(packages ${package})
  set(what "JDK ${arg_FEATURE} for ${arg_ARCH} from Debian ${arg_SUITE}")
  if(arg_DEVELOPMENT)
    set(package openjdk-${arg_FEATURE}-jdk-headless)
    set(packages ${package} openjdk-${arg_FEATURE}-jre-headless)
    set(what "JDK ${arg_FEATURE} with its development tools for ${arg_ARCH} from Debian ${arg_SUITE}")
  endif()
  if(NOT arg_ARCH IN_LIST CLD_ARCHS)
    set(${out}_WHY "${what}: the processor table has no row ${arg_ARCH}" PARENT_SCOPE)
    return()
  endif()
  cld_arch_cell(multiarch ${arg_ARCH} multiarch)

  # How a program of that architecture starts on this machine: natively,
  # with the unpacked C library through patchelf, or under qemu.
  cld_arch_native(native ${arg_ARCH})
  if(native)
    cld_tool(patchelf patchelf)
    if(NOT patchelf)
      set(${out}_WHY "${what}: ${patchelf_WHY}, to start it with its own C library" PARENT_SCOPE)
      return()
    endif()
    set(launcher "")
  else()
    cld_arch_cell(emulator ${arg_ARCH} qemu)
    cld_tool(qemu ${emulator})
    if(NOT qemu)
      set(${out}_WHY "${what}: ${qemu_WHY}, to run it" PARENT_SCOPE)
      return()
    endif()
  endif()

  cld_debian_packages(root SUITE ${arg_SUITE} ARCH ${arg_ARCH} WHAT "${what}"
    PACKAGES ${packages} libc6 libstdc++6 libgcc-s1 zlib1g)
  if(NOT root)
    set(${out}_WHY "${root_WHY}" PARENT_SCOPE)
    return()
  endif()
  set(version "${root_VERSION}")
  if(NOT native)
    set(launcher "${qemu}^-L^${root}")
  endif()
  file(LOCK "${CLD_DEBIAN_CACHE}/.lock" GUARD FUNCTION TIMEOUT 1800)

  set(home "${root}/usr/lib/jvm/java-${arg_FEATURE}-openjdk-${arg_ARCH}")
  if(NOT EXISTS "${home}/bin/java")
    set(${out}_WHY "${what}: ${package} holds no bin/java" PARENT_SCOPE)
    return()
  endif()
  # The home is marked once its launcher is adapted and has started.
  set(holds "${package} ${version} ${arg_ARCH}, started")
  cld_cache_state(state "${home}" "${holds}")
  if(NOT state STREQUAL "done")
    if(native)
      # A newer suite's JDK needs that suite's C library: each of its
      # programs (java; javac, jlink and the rest in a development JDK)
      # gets the unpacked loader and library path, so it finds its own home
      # through /proc/self/exe as usual.
      file(GLOB programs "${home}/bin/*")
      foreach(program IN LISTS programs)
        file(REAL_PATH "${program}" program)
        execute_process(COMMAND ${patchelf} --print-interpreter "${program}"
          OUTPUT_VARIABLE interpreter OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
        if(NOT status EQUAL 0 OR NOT interpreter MATCHES "^/")
          continue() # not a program of its own, or adapted already
        endif()
        execute_process(COMMAND ${patchelf} --print-rpath "${program}"
          OUTPUT_VARIABLE rpath OUTPUT_STRIP_TRAILING_WHITESPACE)
        # Newer suites ship the loader under /usr only (merged /usr).
        set(own_interpreter "${root}${interpreter}")
        if(NOT EXISTS "${own_interpreter}")
          set(own_interpreter "${root}/usr${interpreter}")
        endif()
        file(REAL_PATH "${own_interpreter}" own_interpreter)
        set(libraries "${root}/usr/lib/${multiarch}:${root}/lib/${multiarch}")
        if(rpath)
          set(libraries "${rpath}:${libraries}")
        endif()
        execute_process(COMMAND ${patchelf} --set-interpreter "${own_interpreter}"
          --force-rpath --set-rpath "${libraries}" "${program}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          file(REMOVE_RECURSE "${root}")
          set(${out}_WHY "${what}: patchelf could not adapt ${program}" PARENT_SCOPE)
          return()
        endif()
      endforeach()
    endif()
    # Only a JDK that starts is kept.
    string(REPLACE "^" ";" start "${launcher}")
    execute_process(COMMAND ${start} "${home}/bin/java" -version
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE version_text TIMEOUT 120)
    foreach(tool IN ITEMS javac jlink)
      if(status EQUAL 0 AND arg_DEVELOPMENT)
        execute_process(COMMAND ${start} "${home}/bin/${tool}" --version
          RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE version_text TIMEOUT 120)
      endif()
    endforeach()
    if(NOT status EQUAL 0)
      file(REMOVE_RECURSE "${root}")
      string(REGEX REPLACE "\n.*" "" version_text "${version_text}")
      set(${out}_WHY "${what}: the unpacked JDK does not start (${status}: ${version_text})" PARENT_SCOPE)
      return()
    endif()
    cld_cache_mark("${home}" DONE "${holds}")
  endif()

  set(${out} "${home}" PARENT_SCOPE)
  set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()

function(cld_arch_jdk out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARCH;LIBC" "")
  cld_arch_cell(feature ${arg_ARCH} jdk)
  cld_arch_cell(suite ${arg_ARCH} jdk_suite)
  cld_arch_cell(from ${arg_ARCH} jdk_from)
  if(arg_LIBC STREQUAL "musl")
    cld_arch_cell(feature ${arg_ARCH} musl_jvm)
    cld_arch_cell(suite ${arg_ARCH} musl_suite)
    set(from source)
    if(NOT feature)
      set(from none)
    endif()
  endif()
  if(from STREQUAL "none")
    set(jdk "")
    set(jdk_WHY "the processor table gives ${arg_ARCH} no JVM yet")
    if(arg_LIBC)
      set(jdk_WHY "the processor table gives ${arg_ARCH} no ${arg_LIBC} JVM yet")
    endif()
  elseif(from STREQUAL "source")
    # A JDK is built with one of its own feature release, which the build
    # JDK may not be (Debian 13's is 21): then with Debian's, fetched as the
    # test JDKs are. The recipe builds with JAVA_HOME, here this
    # function's own.
    _cld_jdk_home_feature(build_feature "${JAVA_HOME}")
    if(NOT build_feature STREQUAL feature OR NOT EXISTS "${JAVA_HOME}/bin/jlink")
      cld_debian_jdk(boot FEATURE ${feature} SUITE ${CLD_FETCH_JDK_SUITE} ARCH ${CLD_BUILD_ARCH} DEVELOPMENT)
      if(boot)
        message(STATUS "JDK ${feature} to build JDK ${feature} with: ${boot}")
        set(JAVA_HOME "${boot}")
      endif()
    endif()
    cld_source_jdk(jdk FEATURE ${feature} SUITE ${suite} ARCH ${arg_ARCH} LIBC "${arg_LIBC}")
    if(NOT jdk AND NOT boot AND boot_WHY)
      string(APPEND jdk_WHY "; ${boot_WHY}")
    endif()
  else()
    cld_debian_jdk(jdk FEATURE ${feature} SUITE ${suite} ARCH ${arg_ARCH})
  endif()
  foreach(suffix IN ITEMS "" _LAUNCHER _VERSION _WHY)
    set(${out}${suffix} "${jdk${suffix}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The feature release of the JDK at home ("" when it says none).
function(_cld_jdk_home_feature out home)
  set(${out} "" PARENT_SCOPE)
  if(EXISTS "${home}/release")
    file(STRINGS "${home}/release" version REGEX "^JAVA_VERSION=")
    if(version MATCHES "JAVA_VERSION=\"(1\\.)?([0-9]+)")
      set(${out} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endif()
  endif()
endfunction()
