# Fetches Debian's musl (the C library of Alpine Linux) and its development
# files for one architecture into the cache of DebianPackages.cmake, for the
# checks that the library loads and works on musl.
#
#   cld_debian_musl(<out> ARCH <debian arch>)
#
# sets <out> to the unpacked root, <out>_LIBC to musl's libc.so (which is its
# dynamic loader too), <out>_GCC_SETTINGS to the file of gcc settings (what
# musl-gcc hands to gcc) that compiles and links against that root instead
# of the system's musl, and <out>_VERSION;
# or <out> to "" with <out>_WHY saying what is missing and how to get it.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)

function(cld_debian_musl out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARCH" "")
  set(${out} "" PARENT_SCOPE)
  cld_arch_cell(suite ${arg_ARCH} musl_suite)
  cld_arch_cell(musl ${arg_ARCH} musl)
  set(what "musl for ${arg_ARCH} from Debian ${suite}")
  if(NOT musl)
    set(${out}_WHY "${what}: Debian has no musl for this architecture" PARENT_SCOPE)
    return()
  endif()
  cld_debian_packages(root SUITE ${suite} ARCH ${arg_ARCH} WHAT "${what}" PACKAGES musl musl-dev)
  if(NOT root)
    set(${out}_WHY "${root_WHY}" PARENT_SCOPE)
    return()
  endif()
  # Older suites keep it in /lib, merged-/usr ones in /usr/lib.
  set(libc "")
  foreach(candidate IN ITEMS "${root}/lib/${musl}/libc.so" "${root}/usr/lib/${musl}/libc.so")
    if(EXISTS "${candidate}" AND NOT libc)
      file(REAL_PATH "${candidate}" libc)
    endif()
  endforeach()
  # The file of gcc settings musl-gcc hands to gcc, as Debian names it.
  set(debian_settings "${root}/usr/lib/${musl}/musl-gcc.specs")
  if(NOT libc OR NOT EXISTS "${debian_settings}")
    set(${out}_WHY "${what}: the packages hold no ${musl}/libc.so or musl-gcc settings file" PARENT_SCOPE)
    return()
  endif()
  # musl-gcc's settings name the system's musl; this one the unpacked,
  # whose libc.so may lie outside usr/ where no merged /usr joins the two.
  # Its folder comes first: the linker takes the libc.a of the first folder
  # that has either.
  file(READ "${debian_settings}" settings)
  get_filename_component(libc_dir "${libc}" DIRECTORY)
  string(REPLACE "/usr/include/${musl}" "${root}/usr/include/${musl}" settings "${settings}")
  string(REPLACE "/usr/lib/${musl}" "${root}/usr/lib/${musl}" settings "${settings}")
  string(REPLACE "-L${root}/usr/lib/${musl}" "-L${libc_dir} -L${root}/usr/lib/${musl}" settings "${settings}")
  file(CONFIGURE OUTPUT "${root}/musl-gcc.local" CONTENT "${settings}" @ONLY)
  set(${out} "${root}" PARENT_SCOPE)
  set(${out}_LIBC "${libc}" PARENT_SCOPE)
  set(${out}_GCC_SETTINGS "${root}/musl-gcc.local" PARENT_SCOPE)
  set(${out}_VERSION "${root_VERSION}" PARENT_SCOPE)
endfunction()
