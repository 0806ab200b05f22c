cmake_minimum_required(VERSION 3.25)
# Runs a test's shell script on the java of its case's JDK (a JDK that runs
# as it is): SCRIPT JAVA
# ARGUMENTS..., its output shown as it is. Its status 77 is a skip (the
# script says "skipped: why"), any other but 0 a failure.
#   -DCASE=<file>: JDK_ANSWER SCRIPT ARGUMENTS
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
execute_process(COMMAND "${SCRIPT}" "${JAVA}" ${ARGUMENTS} RESULT_VARIABLE status)
if(NOT status EQUAL 0 AND NOT status EQUAL 77)
  message(FATAL_ERROR "${SCRIPT} exited ${status}")
endif()
