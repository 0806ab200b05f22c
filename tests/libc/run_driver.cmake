cmake_minimum_required(VERSION 3.25)
# Runs drive_library on one build of the library: LIBRARY, or the one inside
# the release archive ARCHIVE (unpacked into SCRATCH), started by the words
# of its musl's answer (an emulator, musl's loader, or nothing).
#   -DCASE=<file>: LAB_ANSWER DRIVER LIBRARY|ARCHIVE SCRATCH SOURCE_ROOT SOURCE_FILE
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
if(ARCHIVE)
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Unpack.cmake)
  cld_archive_library("${ARCHIVE}" "${SCRATCH}" LIBRARY)
endif()
execute_process(COMMAND ${LAB_LAUNCHER} "${DRIVER}" "${LIBRARY}" "${SOURCE_ROOT}" "${SOURCE_FILE}"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT ${TIMEOUT})
if(NOT status STREQUAL "0" OR NOT output MATCHES "all [0-9]+ checks passed\n$" OR errors)
  message(FATAL_ERROR "${LAB_LAUNCHER} ${DRIVER} ${LIBRARY}: exit status ${status}\n${output}${errors}")
endif()
message(STATUS "${output}")
