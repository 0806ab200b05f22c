# Fetches a JDK runtime from Debian's archive (any suite, any architecture)
# into a cache outside the build tree, so that the real-JVM suites can run on
# JDKs the machine does not have: older and newer releases for this
# processor, and the JDKs of other processors under qemu.
#
# apt-get runs with a configuration of its own (sources, lists, cache and an
# empty dpkg status, all under the cache), so the system's sources, its
# architectures and its installed packages are never touched. The archive is
# the one the machine's own apt already uses (CLD_DEBIAN_MIRROR overrides it),
# and downloads are checked by apt against Debian's archive keyring.
#
# A fetched JDK lives in <cache>/<suite>-<arch>/<package>_<version>/ together
# with the C and C++ runtimes of the same suite, so a second configure or a
# second clone reuses it, and a new package version lands beside the old one.
#
#   cld_debian_jdk(<out> FEATURE <n> SUITE <suite> ARCH <debian arch>)
#
# sets <out> to the JDK's home and <out>_LAUNCHER to the words that start a
# program of that architecture, joined by "^" (empty where it runs natively),
# or <out> to "" with <out>_WHY holding one line that says what is missing
# and how to get it.

include(DebianArchitectures)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_cld_default_cache "$ENV{XDG_CACHE_HOME}/classloaderdump/jdks")
else()
  set(_cld_default_cache "$ENV{HOME}/.cache/classloaderdump/jdks")
endif()
set(CLD_JDK_CACHE "${_cld_default_cache}" CACHE PATH
  "Where JDKs fetched from Debian's archive are kept, across builds and clones")
set(CLD_DEBIAN_MIRROR "" CACHE STRING
  "Debian archive to fetch JDKs from (empty: the one the machine's apt uses)")
set(CLD_JDK_LISTS_MAX_AGE_HOURS 24 CACHE STRING
  "Package lists older than this are refreshed before a JDK is looked up")

function(_cld_host_debian_arch out)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(arch "")
  endif()
  set(${out} "${arch}" PARENT_SCOPE)
endfunction()

# The archive the machine's apt fetches its main suite from.
function(_cld_debian_mirror out)
  if(CLD_DEBIAN_MIRROR)
    set(${out} "${CLD_DEBIAN_MIRROR}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND apt-cache policy OUTPUT_VARIABLE policy ERROR_QUIET)
  if(policy MATCHES "[0-9]+ ([a-z]+://[^ \n]+) [a-z]+/main ")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Points every absolute symbolic link below root (the packages' links into
# /etc, for instance) at the same path inside root.
function(_cld_relocate_links root)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true FOLLOW_SYMLINKS false "${root}/*")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
      file(READ_SYMLINK "${entry}" target)
      string(FIND "${target}" "${root}/" inside)
      # The walk may meet a link twice (through a linked folder).
      if(target MATCHES "^/" AND NOT inside EQUAL 0)
        file(REMOVE "${entry}")
        file(CREATE_LINK "${root}${target}" "${entry}" SYMBOLIC)
      endif()
    endif()
  endforeach()
endfunction()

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
  cld_triple_of_debian_arch(${arg_ARCH} triple)
  set(triplet "${_cld_multiarch_${triple}}")
  set(emulator "${_cld_qemu_${triple}}")
  if(NOT triplet)
    set(${out}_WHY "${what}: Debian has no such architecture here" PARENT_SCOPE)
    return()
  endif()

  # How a program of that architecture starts on this machine.
  _cld_host_debian_arch(host_arch)
  set(native OFF)
  if(arg_ARCH STREQUAL host_arch OR (host_arch STREQUAL "amd64" AND arg_ARCH STREQUAL "i386"))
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

  _cld_debian_mirror(mirror)
  if(NOT mirror)
    set(${out}_WHY "${what}: no Debian archive in apt's sources: configure with -DCLD_DEBIAN_MIRROR=<archive URL>" PARENT_SCOPE)
    return()
  endif()

  set(apt_dir "${CLD_JDK_CACHE}/apt/${arg_SUITE}-${arg_ARCH}")
  file(MAKE_DIRECTORY "${apt_dir}/lists/partial" "${apt_dir}/cache/archives/partial")
  file(LOCK "${CLD_JDK_CACHE}/.lock" GUARD FUNCTION TIMEOUT 1800)
  file(WRITE "${apt_dir}/sources.list"
    "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${mirror} ${arg_SUITE} main\n")
  if(NOT EXISTS "${apt_dir}/status")
    file(WRITE "${apt_dir}/status" "")
  endif()
  set(apt_options
    -o "Dir::Etc::sourcelist=${apt_dir}/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=${apt_dir}/lists" -o "Dir::Cache=${apt_dir}/cache"
    -o "Dir::State::status=${apt_dir}/status"
    -o "APT::Architecture=${arg_ARCH}" -o "APT::Architectures::=${arg_ARCH}"
    -o "Debug::NoLocking=1" -qq)
  # Root's downloads drop to the _apt user, who cannot write into root's
  # cache; a user's own apt run needs no such setting.
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    list(APPEND apt_options -o "APT::Sandbox::User=root")
  endif()

  # Lists are refreshed when missing or old; an offline machine goes on with
  # the lists and JDKs it has.
  file(GLOB packages_lists "${apt_dir}/lists/*_Packages*")
  set(refresh ON)
  if(packages_lists)
    list(GET packages_lists 0 first_list)
    file(TIMESTAMP "${first_list}" listed "%s" UTC)
    string(TIMESTAMP now "%s" UTC)
    math(EXPR age "(${now} - ${listed}) / 3600")
    if(age LESS CLD_JDK_LISTS_MAX_AGE_HOURS)
      set(refresh OFF)
    endif()
  endif()
  if(refresh)
    message(STATUS "JDK fetch: refreshing Debian ${arg_SUITE} package lists for ${arg_ARCH}")
    execute_process(COMMAND apt-get ${apt_options} update
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(STATUS "JDK fetch: apt-get update failed, going on with the lists at hand: ${errors}")
    endif()
  endif()

  execute_process(COMMAND apt-cache ${apt_options} policy ${package}
    OUTPUT_VARIABLE policy ERROR_QUIET)
  if(NOT policy MATCHES "Candidate: ([^ \n]+)" OR CMAKE_MATCH_1 STREQUAL "(none)")
    set(${out}_WHY "${what}: the archive has no ${package}:${arg_ARCH} (or the lists could not be fetched: apt-get update needs the network)" PARENT_SCOPE)
    return()
  endif()
  set(version "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "[^A-Za-z0-9.+~-]" "_" version_key "${version}")
  set(root "${CLD_JDK_CACHE}/${arg_SUITE}-${arg_ARCH}/${package}_${version_key}")

  if(NOT EXISTS "${root}/.complete")
    message(STATUS "JDK fetch: downloading ${package}:${arg_ARCH} ${version} from Debian ${arg_SUITE}")
    set(download "${root}.download")
    file(REMOVE_RECURSE "${download}" "${root}")
    file(MAKE_DIRECTORY "${download}/debs" "${download}/root")
    set(runtimes libc6 libstdc++6 libgcc-s1 zlib1g)
    execute_process(COMMAND apt-get ${apt_options} download ${package}=${version} ${runtimes}
      WORKING_DIRECTORY "${download}/debs" RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      string(REGEX REPLACE "\n.*" "" errors "${errors}")
      set(${out}_WHY "${what}: download failed (${errors}): check the network, then configure again" PARENT_SCOPE)
      return()
    endif()
    file(GLOB debs "${download}/debs/*.deb")
    foreach(deb IN LISTS debs)
      execute_process(COMMAND dpkg -x "${deb}" "${download}/root" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        set(${out}_WHY "${what}: cannot unpack ${deb}: is dpkg installed?" PARENT_SCOPE)
        return()
      endif()
    endforeach()
    file(REMOVE_RECURSE "${download}/debs")
    file(RENAME "${download}/root" "${root}")
    file(REMOVE_RECURSE "${download}")
    _cld_relocate_links("${root}")

    set(home "${root}/usr/lib/jvm/java-${arg_FEATURE}-openjdk-${arg_ARCH}")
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
      set(libraries "${root}/usr/lib/${triplet}:${root}/lib/${triplet}")
      if(rpath)
        set(libraries "${rpath}:${libraries}")
      endif()
      execute_process(COMMAND ${CLD_PATCHELF} --set-interpreter "${own_interpreter}"
        --force-rpath --set-rpath "${libraries}" "${launcher}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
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
      string(REGEX REPLACE "\n.*" "" version_text "${version_text}")
      set(${out}_WHY "${what}: the unpacked JDK does not start (${status}: ${version_text})" PARENT_SCOPE)
      return()
    endif()
    file(WRITE "${root}/.complete" "${package} ${version} ${arg_ARCH}\n")
  endif()

  set(home "${root}/usr/lib/jvm/java-${arg_FEATURE}-openjdk-${arg_ARCH}")
  if(NOT EXISTS "${home}/bin/java")
    set(${out}_WHY "${what}: ${package} holds no bin/java" PARENT_SCOPE)
    return()
  endif()
  _cld_jdk_launcher(launcher)
  set(${out} "${home}" PARENT_SCOPE)
  set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()
