# Unpacks a release archive into scratch and sets out to the library inside
# it, where the README says it lies; fails when it is not there.
function(cld_archive_library archive scratch out)
  if(NOT EXISTS "${archive}")
    message(FATAL_ERROR "no ${archive}: build it with cmake --workflow --preset release")
  endif()
  file(REMOVE_RECURSE "${scratch}")
  file(MAKE_DIRECTORY "${scratch}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${archive}" WORKING_DIRECTORY "${scratch}"
    RESULT_VARIABLE status)
  get_filename_component(top "${archive}" NAME)
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
  set(library "${scratch}/${top}/lib/libclassloaderdump.so")
  if(NOT status EQUAL 0 OR NOT EXISTS "${library}")
    message(FATAL_ERROR "cannot unpack lib/libclassloaderdump.so from ${archive}")
  endif()
  set(${out} "${library}" PARENT_SCOPE)
endfunction()
