# Fetches packages from Debian's archive (any suite, any architecture) into a
# cache outside the build tree: JDKs for the real-JVM suites (DebianJdk.cmake)
# and the C library musl for the checks that the library loads on it.
#
# apt-get runs with a configuration of its own (sources, lists, cache and an
# empty dpkg status, all under the cache), so the system's sources, its
# architectures and its installed packages are never touched. The archive is
# the one the machine's own apt already uses (CLD_DEBIAN_MIRROR overrides it),
# and downloads are checked by apt against Debian's archive keyring.
# (mmdebstrap --variant=extract unpacks binary packages as well, for root
# and other users alike, but the version lookup that keys the cache and the
# source packages need this apt configuration anyway: one way, not two.)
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
#
#   cld_debian_source(<out> SUITE <suite> WHAT <text> PACKAGE <source package>)
#
# fetches a source package the same way, checked by apt against the suite's
# signed index, into <cache>/<suite>-source/<package>_<version>/, and sets
# <out> to its upstream tarball (the .orig tarball: upstream's code, without
# Debian's changes) and <out>_VERSION, or <out> to "" with <out>_WHY.
#
# Whatever the cache holds is marked the one way, by cld_cache_state and
# cld_cache_mark below: a file .cld-state in its folder, written last, that
# says "done" and what the folder holds, or "failed" and why.
#
# apt and dpkg run with LC_ALL=C (CLD_C_LOCALE): their output is read.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(_cld_default_cache "$ENV{XDG_CACHE_HOME}/classloaderdump/debian")
else()
  set(_cld_default_cache "$ENV{HOME}/.cache/classloaderdump/debian")
endif()
set(CLD_DEBIAN_CACHE "${_cld_default_cache}" CACHE PATH
  "Where what comes from Debian's archive is kept across builds and clones: JDKs, musl, source packages and the JDKs built from them")
set(CLD_DEBIAN_MIRROR "" CACHE STRING
  "Debian archive to fetch JDKs and musl from (empty: the one the machine's apt uses)")
set(CLD_JDK_LISTS_MAX_AGE_HOURS 24 CACHE STRING
  "Package lists older than this are refreshed before a package is looked up")

# The archive the machine's apt fetches its main suite from.
function(_cld_debian_mirror out)
  if(CLD_DEBIAN_MIRROR)
    set(${out} "${CLD_DEBIAN_MIRROR}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${CLD_C_LOCALE} apt-cache policy OUTPUT_VARIABLE policy ERROR_QUIET)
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

# Sets <options_out> to the options that point apt-get at a configuration
# of its own for one suite and kind (TYPE deb with ARCH, or deb-src), with
# lists that are fresh where the network allows, and <failure_out> to the
# first line of a failed refresh, or "". Holds the cache's lock until the
# caller returns.
macro(_cld_private_apt options_out failure_out)
  cmake_parse_arguments(_cld_apt "" "SUITE;ARCH;TYPE" "" ${ARGN})
  _cld_debian_mirror(_cld_mirror)
  if(_cld_apt_TYPE STREQUAL "deb-src")
    set(_cld_apt_dir "${CLD_DEBIAN_CACHE}/apt/${_cld_apt_SUITE}-source")
  else()
    set(_cld_apt_dir "${CLD_DEBIAN_CACHE}/apt/${_cld_apt_SUITE}-${_cld_apt_ARCH}")
  endif()
  file(MAKE_DIRECTORY "${_cld_apt_dir}/lists/partial" "${_cld_apt_dir}/cache/archives/partial")
  file(LOCK "${CLD_DEBIAN_CACHE}/.lock" GUARD FUNCTION TIMEOUT 1800)
  file(WRITE "${_cld_apt_dir}/sources.list"
    "${_cld_apt_TYPE} [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${_cld_mirror} ${_cld_apt_SUITE} main\n")
  if(NOT EXISTS "${_cld_apt_dir}/status")
    file(WRITE "${_cld_apt_dir}/status" "")
  endif()
  set(${options_out}
    -o "Dir::Etc::sourcelist=${_cld_apt_dir}/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=${_cld_apt_dir}/lists" -o "Dir::Cache=${_cld_apt_dir}/cache"
    -o "Dir::State::status=${_cld_apt_dir}/status" -o "Debug::NoLocking=1" -qq)
  if(_cld_apt_ARCH)
    list(APPEND ${options_out} -o "APT::Architecture=${_cld_apt_ARCH}" -o "APT::Architectures::=${_cld_apt_ARCH}")
  endif()
  # Root's downloads drop to the _apt user, who cannot write into root's
  # cache; a user's own apt run needs no such setting.
  execute_process(COMMAND id -u OUTPUT_VARIABLE _cld_uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_cld_uid STREQUAL "0")
    list(APPEND ${options_out} -o "APT::Sandbox::User=root")
  endif()

  # Lists are refreshed when missing or old; an offline machine goes on with
  # the lists and packages it has.
  file(GLOB _cld_lists "${_cld_apt_dir}/lists/*_Packages*" "${_cld_apt_dir}/lists/*_Sources*")
  set(_cld_refresh ON)
  if(_cld_lists)
    list(GET _cld_lists 0 _cld_first_list)
    file(TIMESTAMP "${_cld_first_list}" _cld_listed "%s" UTC)
    string(TIMESTAMP _cld_now "%s" UTC)
    math(EXPR _cld_age "(${_cld_now} - ${_cld_listed}) / 3600")
    if(_cld_age LESS CLD_JDK_LISTS_MAX_AGE_HOURS)
      set(_cld_refresh OFF)
    endif()
  endif()
  set(${failure_out} "")
  if(_cld_refresh)
    message(STATUS "Debian fetch: refreshing ${_cld_apt_SUITE} ${_cld_apt_TYPE} lists ${_cld_apt_ARCH}")
    execute_process(COMMAND ${CLD_C_LOCALE} apt-get ${${options_out}} update
      RESULT_VARIABLE _cld_status OUTPUT_QUIET ERROR_VARIABLE _cld_errors)
    if(NOT _cld_status EQUAL 0)
      message(STATUS "Debian fetch: apt-get update failed, going on with the lists at hand: ${_cld_errors}")
      string(REGEX REPLACE "\n.*" "" ${failure_out} "${_cld_errors}")
    endif()
  endif()
endmacro()

#   cld_cache_state(<out> <folder> <what>)
# sets out to "done" when folder holds exactly what, to "failed" (with
# <out>_WHY) when making it failed, else to "".
#   cld_cache_mark(<folder> DONE <what>) / cld_cache_mark(<folder> FAILED <why>)
function(cld_cache_state out folder what)
  set(${out} "" PARENT_SCOPE)
  if(EXISTS "${folder}/.cld-state")
    file(READ "${folder}/.cld-state" state)
    if(state STREQUAL "done ${what}\n")
      set(${out} done PARENT_SCOPE)
    elseif(state MATCHES "^failed (.*)\n$")
      set(${out} failed PARENT_SCOPE)
      set(${out}_WHY "${CMAKE_MATCH_1} (delete ${folder} to try again)" PARENT_SCOPE)
    endif()
  endif()
endfunction()

function(cld_cache_mark folder state text)
  string(TOLOWER "${state}" state)
  file(WRITE "${folder}/.cld-state" "${state} ${text}\n")
endfunction()

# Fetches into <cache>/<suite>-<arch>/<first>_<version>/ the packages (ARCH)
# unpacked, or into <cache>/<suite>-source/<package>_<version>/ one source
# package's files (SOURCE), and sets <out> to the folder and <out>_VERSION.
function(_cld_debian_fetch out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "SOURCE" "SUITE;ARCH;WHAT" "PACKAGES")
  set(${out} "" PARENT_SCOPE)
  set(what "${arg_WHAT}")
  set(others ${arg_PACKAGES})
  list(POP_FRONT others package)
  _cld_debian_mirror(mirror)
  if(NOT mirror)
    set(${out}_WHY "${what}: no Debian archive in apt's sources: configure with -DCLD_DEBIAN_MIRROR=<archive URL>" PARENT_SCOPE)
    return()
  endif()
  if(arg_SOURCE)
    _cld_private_apt(apt_options update_failure SUITE ${arg_SUITE} TYPE deb-src)
    execute_process(COMMAND ${CLD_C_LOCALE} apt-cache ${apt_options} showsrc --only-source ${package}
      OUTPUT_VARIABLE record ERROR_QUIET)
    set(found "")
    if(record MATCHES "(^|\n)Version: ([^ \n]+)")
      set(found "${CMAKE_MATCH_2}")
    endif()
    set(thing "source package ${package}")
    set(kind source)
  else()
    _cld_private_apt(apt_options update_failure SUITE ${arg_SUITE} ARCH ${arg_ARCH} TYPE deb)
    execute_process(COMMAND ${CLD_C_LOCALE} apt-cache ${apt_options} policy ${package}
      OUTPUT_VARIABLE policy ERROR_QUIET)
    set(found "")
    if(policy MATCHES "Candidate: ([^ \n]+)" AND NOT CMAKE_MATCH_1 STREQUAL "(none)")
      set(found "${CMAKE_MATCH_1}")
    endif()
    set(thing "${package}:${arg_ARCH}")
    set(kind ${arg_ARCH})
  endif()
  if(NOT found)
    if(update_failure)
      set(${out}_WHY "${what}: the package lists could not be fetched (${update_failure}): apt-get update needs the network, and for a suite whose lists are old the machine's own apt settings" PARENT_SCOPE)
    else()
      set(${out}_WHY "${what}: the archive has no ${thing}" PARENT_SCOPE)
    endif()
    return()
  endif()
  set(version "${found}")
  string(REGEX REPLACE "[^A-Za-z0-9.+~-]" "_" version_key "${version}")
  set(folder "${CLD_DEBIAN_CACHE}/${arg_SUITE}-${kind}/${package}_${version_key}")

  # The mark names what was fetched: a folder of other packages is made again.
  set(holds "${arg_PACKAGES} ${version} ${kind}")
  cld_cache_state(state "${folder}" "${holds}")
  if(NOT state STREQUAL "done")
    message(STATUS "Debian fetch: downloading ${thing} ${version} from Debian ${arg_SUITE}")
    set(download "${folder}.download")
    file(REMOVE_RECURSE "${download}" "${folder}")
    file(MAKE_DIRECTORY "${download}/files" "${download}/root")
    if(arg_SOURCE)
      set(command source --download-only ${package}=${version})
    else()
      set(command download ${package}=${version} ${others})
    endif()
    execute_process(COMMAND ${CLD_C_LOCALE} apt-get ${apt_options} ${command}
      WORKING_DIRECTORY "${download}/files" RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      file(REMOVE_RECURSE "${download}")
      string(REGEX REPLACE "\n.*" "" errors "${errors}")
      set(${out}_WHY "${what}: download failed (${errors}): check the network, then configure again" PARENT_SCOPE)
      return()
    endif()
    if(arg_SOURCE)
      file(RENAME "${download}/files" "${folder}")
    else()
      file(GLOB debs "${download}/files/*.deb")
      foreach(deb IN LISTS debs)
        execute_process(COMMAND ${CLD_C_LOCALE} dpkg -x "${deb}" "${download}/root" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
          set(${out}_WHY "${what}: cannot unpack ${deb}: is dpkg installed?" PARENT_SCOPE)
          return()
        endif()
      endforeach()
      file(RENAME "${download}/root" "${folder}")
      _cld_relocate_links("${folder}")
      # Merged-/usr suites ship everything under usr/; programs and the
      # loader still name /lib and /bin.
      foreach(top IN ITEMS bin sbin lib lib64)
        if(NOT EXISTS "${folder}/${top}" AND IS_DIRECTORY "${folder}/usr/${top}")
          file(CREATE_LINK "usr/${top}" "${folder}/${top}" SYMBOLIC)
        endif()
      endforeach()
    endif()
    file(REMOVE_RECURSE "${download}")
    cld_cache_mark("${folder}" DONE "${holds}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()

function(cld_debian_packages out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUITE;ARCH;WHAT" "PACKAGES")
  _cld_debian_fetch(root SUITE ${arg_SUITE} ARCH ${arg_ARCH} WHAT "${arg_WHAT}" PACKAGES ${arg_PACKAGES})
  foreach(suffix IN ITEMS "" _VERSION _WHY)
    set(${out}${suffix} "${root${suffix}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(cld_debian_source out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUITE;WHAT;PACKAGE" "")
  set(${out} "" PARENT_SCOPE)
  _cld_debian_fetch(folder SOURCE SUITE ${arg_SUITE} WHAT "${arg_WHAT}" PACKAGES ${arg_PACKAGE})
  if(NOT folder)
    set(${out}_WHY "${folder_WHY}" PARENT_SCOPE)
    return()
  endif()
  # The main upstream tarball: not a component's (orig-NAME) nor a signature.
  file(GLOB tarballs "${folder}/*.orig.tar.*")
  list(FILTER tarballs EXCLUDE REGEX "\\.asc$")
  if(NOT tarballs)
    set(${out}_WHY "${arg_WHAT}: source ${arg_PACKAGE} ${folder_VERSION} has no upstream tarball" PARENT_SCOPE)
    return()
  endif()
  list(GET tarballs 0 tarball)
  set(${out} "${tarball}" PARENT_SCOPE)
  set(${out}_VERSION "${folder_VERSION}" PARENT_SCOPE)
endfunction()
