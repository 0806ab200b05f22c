# Unpacking a jar or an archive, the one way every script does it.
#
#   cld_unpack(<archive> <folder> [ADD] [MEMBERS <member>...])
# empties folder (with ADD, keeps what it holds) and unpacks the archive, or
# only its members, into it; fails naming the archive.
#
#   cld_archive_library(<archive> <folder> <out>)
# unpacks a release archive into folder and sets out to the library inside
# it, where the README says it lies; fails when it is not there.
include_guard(GLOBAL)

function(cld_unpack archive folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "ADD" "" "MEMBERS")
  if(NOT EXISTS "${archive}")
    message(FATAL_ERROR "no ${archive} to unpack")
  endif()
  if(NOT arg_ADD)
    file(REMOVE_RECURSE "${folder}")
  endif()
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${archive}" ${arg_MEMBERS} WORKING_DIRECTORY "${folder}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${archive}")
  endif()
endfunction()

function(cld_archive_library archive folder out)
  if(NOT EXISTS "${archive}")
    message(FATAL_ERROR "no ${archive}: build it with cmake --workflow --preset release")
  endif()
  cld_unpack("${archive}" "${folder}")
  get_filename_component(top "${archive}" NAME)
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
  set(library "${folder}/${top}/lib/libclassloaderdump.so")
  if(NOT EXISTS "${library}")
    message(FATAL_ERROR "${archive} has no lib/libclassloaderdump.so")
  endif()
  set(${out} "${library}" PARENT_SCOPE)
endfunction()
