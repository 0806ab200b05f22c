# Fetches packages from Debian's archive (any suite, any architecture) into a
# cache outside the build tree: JDKs for the real-JVM suites (DebianJdk.cmake)
# and the C library musl for the checks that the library loads on it.
#
# apt-get runs with a configuration of its own (sources, lists, cache and an
# empty dpkg status, all under the cache), so the system's sources, its
# architectures and its installed packages are never touched. The archive is
# the one the machine's own apt already uses (CLD_DEBIAN_MIRROR overrides it),
# and downloads are checked by apt against Debian's archive keyring.
#
# The packages land unpacked in <cache>/<suite>-<arch>/<first>_<version>/,
# keyed by the first package's version, so a second configure or a second
# clone reuses them, and a new version lands beside the old one.
#
#   cld_debian_packages(<out> SUITE <suite> ARCH <debian arch> WHAT <text>
#                       PACKAGES <first> [<more>...])
#
# sets <out> to the unpacked root and <out>_VERSION to the first package's
# version, or <out> to "" with <out>_WHY holding one line, beginning with
# WHAT, that says what is missing and how to get it.

include(DebianArchitectures)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_cld_default_cache "$ENV{XDG_CACHE_HOME}/classloaderdump/jdks")
else()
  set(_cld_default_cache "$ENV{HOME}/.cache/classloaderdump/jdks")
endif()
set(CLD_JDK_CACHE "${_cld_default_cache}" CACHE PATH
  "Where JDKs and other packages fetched from Debian's archive are kept, across builds and clones")
set(CLD_DEBIAN_MIRROR "" CACHE STRING
  "Debian archive to fetch JDKs and musl from (empty: the one the machine's apt uses)")
set(CLD_JDK_LISTS_MAX_AGE_HOURS 24 CACHE STRING
  "Package lists older than this are refreshed before a package is looked up")

function(_cld_host_debian_arch out)
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(arch "")
  endif()
  set(${out} "${arch}" PARENT_SCOPE)
endfunction()

# The processor table's triple for the machine this build runs on, and for
# the one it builds for.
function(cld_host_triple out)
  _cld_host_debian_arch(arch)
  cld_triple_of_debian_arch("${arch}" triple)
  set(${out} "${triple}" PARENT_SCOPE)
endfunction()

function(cld_build_triple out)
  if(CMAKE_CROSSCOMPILING)
    set(${out} "${CLD_TARGET_TRIPLE}" PARENT_SCOPE)
  else()
    cld_host_triple(triple)
    set(${out} "${triple}" PARENT_SCOPE)
  endif()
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

function(cld_debian_packages out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUITE;ARCH;WHAT" "PACKAGES")
  set(${out} "" PARENT_SCOPE)
  list(GET arg_PACKAGES 0 package)
  set(what "${arg_WHAT}")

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
  # the lists and packages it has.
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
  set(update_failure "")
  if(refresh)
    message(STATUS "Debian fetch: refreshing ${arg_SUITE} package lists for ${arg_ARCH}")
    execute_process(COMMAND apt-get ${apt_options} update
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(STATUS "Debian fetch: apt-get update failed, going on with the lists at hand: ${errors}")
      string(REGEX REPLACE "\n.*" "" update_failure "${errors}")
    endif()
  endif()

  execute_process(COMMAND apt-cache ${apt_options} policy ${package}
    OUTPUT_VARIABLE policy ERROR_QUIET)
  if(NOT policy MATCHES "Candidate: ([^ \n]+)" OR CMAKE_MATCH_1 STREQUAL "(none)")
    if(update_failure)
      set(${out}_WHY "${what}: the package lists could not be fetched (${update_failure}): apt-get update needs the network, and for a suite whose lists are old the machine's own apt settings" PARENT_SCOPE)
    else()
      set(${out}_WHY "${what}: the archive has no ${package}:${arg_ARCH}" PARENT_SCOPE)
    endif()
    return()
  endif()
  set(version "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "[^A-Za-z0-9.+~-]" "_" version_key "${version}")
  set(root "${CLD_JDK_CACHE}/${arg_SUITE}-${arg_ARCH}/${package}_${version_key}")

  if(NOT EXISTS "${root}/.unpacked")
    message(STATUS "Debian fetch: downloading ${package}:${arg_ARCH} ${version} from Debian ${arg_SUITE}")
    set(download "${root}.download")
    file(REMOVE_RECURSE "${download}" "${root}")
    file(MAKE_DIRECTORY "${download}/debs" "${download}/root")
    list(SUBLIST arg_PACKAGES 1 -1 others)
    execute_process(COMMAND apt-get ${apt_options} download ${package}=${version} ${others}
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
    # Merged-/usr suites ship everything under usr/; programs and the loader
    # still name /lib and /bin.
    foreach(folder IN ITEMS bin sbin lib lib64)
      if(NOT EXISTS "${root}/${folder}" AND IS_DIRECTORY "${root}/usr/${folder}")
        file(CREATE_LINK "usr/${folder}" "${root}/${folder}" SYMBOLIC)
      endif()
    endforeach()
    file(WRITE "${root}/.unpacked" "${arg_PACKAGES} ${version} ${arg_ARCH}\n")
  endif()
  set(${out} "${root}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()
