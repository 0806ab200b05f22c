cmake_minimum_required(VERSION 3.25)
# check_jvm_claim.cmake against JVMs that are not what the lab's answer
# claims: this build's own JDK named as the JVM built for musl on this
# processor, and as the JVM of another processor. Each must fail with its
# one line.
#   -DCASE=<file>: JDK_HOME_AT_HAND BUILD_ARCH BUILD_OS_ARCH READELF SCRATCH
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(WRITE "${SCRATCH}/answer.cmake" "set(LAB_HOME [==[${JDK_HOME_AT_HAND}]==])\nset(LAB_LAUNCHER)\nset(LAB_WHY)\n")
set(java "${JDK_HOME_AT_HAND}/bin/java")
string(REGEX REPLACE "([][+.*()^$?|\\{}])" "\\\\\\1" java_re "${java}")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/TestCase.cmake)
# Each case: the claim, the os.arch the table gives it, the line expected.
set(cases
  "musl-linux-${BUILD_ARCH}" "${BUILD_OS_ARCH}"
    "musl-linux-${BUILD_ARCH}'s JVM ${java_re} names the loader '[^']+', not musl's: it is a glibc JVM"
  other-processor sparcv9
    "other-processor's JVM ${java_re} says os.arch '${BUILD_OS_ARCH}', not 'sparcv9': it is another processor's JVM")
set(failures 0)
while(cases)
  list(POP_FRONT cases claim os_arch expected)
  set(case "")
  cld_case_set(case JDK_ANSWER "${SCRATCH}/answer.cmake")
  cld_case_set(case CLAIM ${claim})
  cld_case_set(case OS_ARCH ${os_arch})
  cld_case_set(case READELF "${READELF}")
  cld_case_set(case TIMEOUT ${TIMEOUT})
  file(WRITE "${SCRATCH}/${claim}.cmake" "${case}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DCASE=${SCRATCH}/${claim}.cmake
    -P ${CMAKE_CURRENT_LIST_DIR}/check_jvm_claim.cmake
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  # CMake folds a message's line at its width: joined again, it is one.
  string(REGEX REPLACE "\n +" " " err "${err}")
  string(REGEX REPLACE "[.][\n ]*$" "" err "${err}")
  if(status EQUAL 0 OR NOT err MATCHES "\\(message\\): ${expected}\n")
    message(SEND_ERROR "the claim ${claim} on ${java}: status ${status}, said:\n${err}")
    math(EXPR failures "${failures} + 1")
  else()
    string(REGEX MATCH "\\(message\\): [^\n]*" said "${err}")
    message(STATUS "the claim ${claim} on ${java}: refused ${said}")
  endif()
endwhile()
