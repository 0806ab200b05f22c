cmake_minimum_required(VERSION 3.25)
# What docs/all-jar.md says a build's all jar holds: this build's library
# alone, as built (unstripped), under this build's arch, which its list
# command names as the one processor it carries.
#   -DCASE=<file>: JDK_ANSWER ALL_JAR LIBRARY ARCH OS_ARCH SCRATCH
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Unpack.cmake)
execute_process(COMMAND ${LAUNCHER} "${JAVA}" -jar "${ALL_JAR}" list OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT listed MATCHES "^${ARCH} os\\.arch=${OS_ARCH} byte order=[a-z]+\n$")
  message(FATAL_ERROR "the build's all jar lists (exit ${status}):\n${listed}")
endif()
cld_unpack("${ALL_JAR}" "${SCRATCH}")
file(GLOB carried LIST_DIRECTORIES true RELATIVE "${SCRATCH}/com/qel/tq/classloader/natives"
  "${SCRATCH}/com/qel/tq/classloader/natives/*")
list(REMOVE_ITEM carried processors.txt)
file(SHA256 "${SCRATCH}/com/qel/tq/classloader/natives/${ARCH}/libclassloaderdump.so" inside)
file(SHA256 "${LIBRARY}" built)
if(NOT carried STREQUAL ARCH OR NOT inside STREQUAL built)
  message(FATAL_ERROR "the build's all jar carries ${carried}, its library ${inside}, the build's ${built}")
endif()
message(STATUS "the build's all jar: ${listed}its library the build's own, byte for byte")
