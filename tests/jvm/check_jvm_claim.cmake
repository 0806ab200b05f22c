cmake_minimum_required(VERSION 3.25)
# Whether the JVM of a lab's answer is what the answer claims, before any
# test runs on it: it starts under its launcher, says the os.arch that the
# processor table gives CLAIM's processor, and, for musl-linux-<arch>, its
# java names musl's loader. One line says what it is instead.
#   -DCASE=<file>: JDK_ANSWER CLAIM OS_ARCH READELF
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Tools.cmake)
execute_process(COMMAND ${LAUNCHER} "${JAVA}" -XshowSettings:properties -version
  OUTPUT_VARIABLE out ERROR_VARIABLE said RESULT_VARIABLE status TIMEOUT ${TIMEOUT})
if(NOT status EQUAL 0)
  string(REGEX MATCH "[^\n]*" first "${said}${out}")
  message(FATAL_ERROR "${CLAIM}'s JVM ${JAVA} does not start (${status}): ${first}")
endif()
string(REGEX MATCH "\n *os\\.arch = ([^\n]*)" ignored "${said}")
set(os_arch "${CMAKE_MATCH_1}")
if(NOT os_arch STREQUAL OS_ARCH)
  message(FATAL_ERROR "${CLAIM}'s JVM ${JAVA} says os.arch '${os_arch}', not '${OS_ARCH}': it is another processor's JVM")
endif()
set(loader "")
if(CLAIM MATCHES "^musl-linux-")
  execute_process(COMMAND ${CLD_C_LOCALE} "${READELF}" --program-headers "${JAVA}" OUTPUT_VARIABLE headers)
  string(REGEX MATCH "program interpreter: ([^]\n]*)" ignored "${headers}")
  set(loader "${CMAKE_MATCH_1}")
  if(NOT loader MATCHES "/ld-musl-")
    message(FATAL_ERROR "${CLAIM}'s JVM ${JAVA} names the loader '${loader}', not musl's: it is a glibc JVM")
  endif()
  set(loader ", loader ${loader}")
endif()
message(STATUS "${CLAIM}'s JVM ${JAVA}: os.arch ${os_arch}${loader}")
