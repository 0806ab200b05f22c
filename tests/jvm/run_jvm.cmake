cmake_minimum_required(VERSION 3.25)
# One real-JVM test: a JVM started as its case says, and its output compared
# (RunJvm.cmake).
#   -DCASE=<file>: JDK_ANSWER ARGUMENTS EXPECTED_STDERR EXPECTED_STDOUT|STDOUT_PATTERNS
#     ANY_ORDER XCHECK PRELOAD PRELOAD_LIBJVM LSAN_SUPPRESSIONS TIMEOUT
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/RunJvm.cmake)
set(flags "")
foreach(flag IN ITEMS ANY_ORDER XCHECK)
  if(${flag})
    list(APPEND flags ${flag})
  endif()
endforeach()
if(PRELOAD_LIBJVM)
  set(PRELOAD "${PRELOAD}:${JDK_HOME}/lib/server/libjvm.so")
endif()
set(stdout EXPECTED_STDOUT "${EXPECTED_STDOUT}")
if(DEFINED STDOUT_PATTERNS)
  set(stdout STDOUT_PATTERNS ${STDOUT_PATTERNS})
endif()
cld_run_jvm(JAVA "${JAVA}" LAUNCHER ${LAUNCHER} ARGUMENTS ${ARGUMENTS} EXPECTED_STDERR "${EXPECTED_STDERR}"
  ${stdout} ${flags} PRELOAD "${PRELOAD}" LSAN_SUPPRESSIONS "${LSAN_SUPPRESSIONS}" TIMEOUT ${TIMEOUT})
