cmake_minimum_required(VERSION 3.25)
# Runs a test's shell script: SCRIPT ARGUMENTS..., with its JDK's java first
# where the case names a JDK (one that runs as it is), and TIMEOUT for the
# whole of it. What it prints is shown; a line "skipped: why" from the
# script (tests/common/unavailable.sh) is its skip, which fails with CI set.
#   -DCASE=<file>: SCRIPT ARGUMENTS [JDK_ANSWER]
include(${CMAKE_CURRENT_LIST_DIR}/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
set(java "")
if(DEFINED JDK_ANSWER)
  set(java "${JAVA}")
endif()
execute_process(COMMAND bash "${SCRIPT}" ${java} ${ARGUMENTS} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT ${TIMEOUT})
message(NOTICE "${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} exited ${status}")
endif()
if(output MATCHES "(^|\n)skipped: ([^\n]*)")
  cld_skip("${CMAKE_MATCH_2}")
endif()
