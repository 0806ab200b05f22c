# Fetches a JDK runtime from Debian's archive (any suite, any architecture)
# into the cache of DebianPackages.cmake, so that the real-JVM suites can run
# on JDKs the machine does not have: older and newer releases for this
# processor, and the JDKs of other processors under qemu. The JDK comes
# together with the C and C++ runtimes of the same suite.
#
#   cld_debian_jdk(<out> FEATURE <n> SUITE <suite> ARCH <debian arch>)
#
# sets <out> to the JDK's home and <out>_LAUNCHER to the words that start a
# program of that architecture, joined by "^" (empty where it runs natively),
# or <out> to "" with <out>_WHY holding one line that says what is missing
# and how to get it.
#
#   cld_processor_jdk(<out> ARCH <key>)
#
# gives the same for the JDK that the processor table names for that
# processor: Debian's package, or one built from Debian's source
# (DebianSourceJdk.cmake).

include(DebianPackages)
include(DebianSourceJdk)

# The words in front of a program of the JDK's architecture (a macro, so it
# reads the caller's native, arg_ARCH and root).
macro(_cld_jdk_launcher launcher_out)
  set(${launcher_out} "")
  if(NOT native)
    set(${launcher_out} "${CLD_QEMU_${arg_ARCH}}^-L^${root}")
  endif()
endmacro()

function(cld_debian_jdk out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FEATURE;SUITE;ARCH" "")
  set(${out} "" PARENT_SCOPE)
  set(package openjdk-${arg_FEATURE}-jre-headless)
  set(what "JDK ${arg_FEATURE} for ${arg_ARCH} from Debian ${arg_SUITE}")
  set(multiarch "${_cld_multiarch_${arg_ARCH}}")
  set(emulator "${_cld_qemu_${arg_ARCH}}")
  if(NOT multiarch)
    set(${out}_WHY "${what}: Debian has no such architecture here" PARENT_SCOPE)
    return()
  endif()

  # How a program of that architecture starts on this machine.
  cld_host_arch(host_arch)
  set(native OFF)
  if(arg_ARCH STREQUAL host_arch OR NOT emulator)
    set(native ON)
    find_program(CLD_PATCHELF patchelf)
    if(NOT CLD_PATCHELF)
      set(${out}_WHY "${what}: needs patchelf to start it with its own C library: apt-get install patchelf" PARENT_SCOPE)
      return()
    endif()
  else()
    find_program(CLD_QEMU_${arg_ARCH} ${emulator})
    if(NOT CLD_QEMU_${arg_ARCH})
      set(${out}_WHY "${what}: needs ${emulator} to run it: apt-get install qemu-user" PARENT_SCOPE)
      return()
    endif()
  endif()

  cld_debian_packages(root SUITE ${arg_SUITE} ARCH ${arg_ARCH} WHAT "${what}"
    PACKAGES ${package} libc6 libstdc++6 libgcc-s1 zlib1g)
  if(NOT root)
    set(${out}_WHY "${root_WHY}" PARENT_SCOPE)
    return()
  endif()
  set(version "${root_VERSION}")
  file(LOCK "${CLD_DEBIAN_CACHE}/.lock" GUARD FUNCTION TIMEOUT 1800)

  set(home "${root}/usr/lib/jvm/java-${arg_FEATURE}-openjdk-${arg_ARCH}")
  if(NOT EXISTS "${home}/bin/java")
    set(${out}_WHY "${what}: ${package} holds no bin/java" PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS "${root}/.complete")
    if(native)
      # A newer suite's JDK needs that suite's C library: its launcher gets
      # the unpacked loader and library path, so it finds its own home
      # through /proc/self/exe as usual.
      file(REAL_PATH "${home}/bin/java" launcher)
      execute_process(COMMAND ${CLD_PATCHELF} --print-interpreter "${launcher}"
        OUTPUT_VARIABLE interpreter OUTPUT_STRIP_TRAILING_WHITESPACE)
      execute_process(COMMAND ${CLD_PATCHELF} --print-rpath "${launcher}"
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
      execute_process(COMMAND ${CLD_PATCHELF} --set-interpreter "${own_interpreter}"
        --force-rpath --set-rpath "${libraries}" "${launcher}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        file(REMOVE_RECURSE "${root}")
        set(${out}_WHY "${what}: patchelf could not adapt ${launcher}" PARENT_SCOPE)
        return()
      endif()
    endif()
    # Only a JDK that starts is kept.
    _cld_jdk_launcher(launcher)
    string(REPLACE "^" ";" start "${launcher}")
    execute_process(COMMAND ${start} "${home}/bin/java" -version
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE version_text TIMEOUT 120)
    if(NOT status EQUAL 0)
      file(REMOVE_RECURSE "${root}")
      string(REGEX REPLACE "\n.*" "" version_text "${version_text}")
      set(${out}_WHY "${what}: the unpacked JDK does not start (${status}: ${version_text})" PARENT_SCOPE)
      return()
    endif()
    file(WRITE "${root}/.complete" "${package} ${version} ${arg_ARCH}\n")
  endif()

  _cld_jdk_launcher(launcher)
  set(${out} "${home}" PARENT_SCOPE)
  set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()

function(cld_processor_jdk out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARCH" "")
  set(feature "${_cld_jdk_feature_${arg_ARCH}}")
  set(suite "${_cld_jdk_suite_${arg_ARCH}}")
  if(_cld_jdk_from_${arg_ARCH} STREQUAL "source")
    cld_source_jdk(jdk FEATURE ${feature} SUITE ${suite} ARCH ${arg_ARCH})
  else()
    cld_debian_jdk(jdk FEATURE ${feature} SUITE ${suite} ARCH ${arg_ARCH})
  endif()
  foreach(suffix IN ITEMS "" _LAUNCHER _VERSION _WHY)
    set(${out}${suffix} "${jdk${suffix}}" PARENT_SCOPE)
  endforeach()
endfunction()
