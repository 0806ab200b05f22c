cmake_minimum_required(VERSION 3.25)
# Runs drive_library on one build of the library: LIBRARY, or the one inside
# the release archive ARCHIVE (unpacked into SCRATCH), started by LAUNCHER
# (words joined by "^": an emulator, musl's loader, or nothing).
#   -DDRIVER -DLAUNCHER -DLIBRARY | -DARCHIVE -DSCRATCH -DSOURCE_ROOT -DSOURCE_FILE
if(ARCHIVE)
  if(NOT EXISTS "${ARCHIVE}")
    message(FATAL_ERROR "no ${ARCHIVE}: build it with cmake --workflow --preset release")
  endif()
  file(REMOVE_RECURSE "${SCRATCH}")
  file(MAKE_DIRECTORY "${SCRATCH}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${ARCHIVE}" WORKING_DIRECTORY "${SCRATCH}"
    RESULT_VARIABLE status)
  get_filename_component(top "${ARCHIVE}" NAME)
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
  set(LIBRARY "${SCRATCH}/${top}/lib/libclassloaderdump.so")
  if(NOT status EQUAL 0 OR NOT EXISTS "${LIBRARY}")
    message(FATAL_ERROR "cannot unpack lib/libclassloaderdump.so from ${ARCHIVE}")
  endif()
endif()
string(REPLACE "^" ";" launcher "${LAUNCHER}")
execute_process(COMMAND ${launcher} "${DRIVER}" "${LIBRARY}" "${SOURCE_ROOT}" "${SOURCE_FILE}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 120)
if(NOT status STREQUAL "0" OR NOT output MATCHES "all [0-9]+ checks passed\n$" OR errors)
  message(FATAL_ERROR "${LAUNCHER} ${DRIVER} ${LIBRARY}: exit status ${status}\n${output}${errors}")
endif()
message(STATUS "${output}")
