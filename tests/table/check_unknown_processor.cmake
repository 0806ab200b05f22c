cmake_minimum_required(VERSION 3.25)
# A build for a processor the processor table does not hold, as a user on
# it would make one: the project configured for 64-bit little-endian MIPS
# with Debian's cross compiler and no CLD_HOST_ARCH. Configure says so in
# one line, and the library (of that machine), the jar and the header
# build; no all jar and no package are made.
#   -DCASE=<file>: SOURCE_DIR SCRATCH COMPILER READELF JAVA_HOME
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Tools.cmake)
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
file(WRITE "${SCRATCH}/toolchain.cmake" "set(CMAKE_SYSTEM_NAME Linux)\nset(CMAKE_SYSTEM_PROCESSOR mips64)\n"
  "set(CMAKE_CXX_COMPILER [==[${COMPILER}]==])\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${SCRATCH}/build"
    -DCMAKE_TOOLCHAIN_FILE=${SCRATCH}/toolchain.cmake -DJAVA_HOME=${JAVA_HOME}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REGEX MATCHALL "[^\n]*processor table[^\n]*" said "${out}")
string(CONCAT expected "^-- This build's compiler reports processor mips64, 64-bit pointers, "
  "little-endian, which the processor table \\(cmake/archs.table\\) does not hold: the library, the jar and the "
  "header build; the all jar and the packages, which carry the table's name of it, do not$")
if(NOT status EQUAL 0 OR NOT said MATCHES "${expected}")
  message(FATAL_ERROR "configure for mips64el: exit ${status}, said '${said}'\n${out}${err}")
endif()
message(STATUS "configure said: ${said}")
execute_process(COMMAND ${CMAKE_COMMAND} --build "${SCRATCH}/build" RESULT_VARIABLE status
  OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the build for mips64el failed:\n${out}${err}")
endif()
set(built "${SCRATCH}/build/code/classpath")
foreach(file IN ITEMS libclassloaderdump.so classloaderdump.jar include/classloaderdump.h)
  if(NOT EXISTS "${built}/${file}")
    message(FATAL_ERROR "the build for mips64el made no ${file}")
  endif()
endforeach()
if(EXISTS "${built}/classloaderdump-all.jar" OR EXISTS "${SCRATCH}/build/CPackConfig.cmake")
  message(FATAL_ERROR "the build for mips64el made an all jar or a package, which would carry another name")
endif()
execute_process(COMMAND ${CLD_C_LOCALE} "${READELF}" --file-header "${built}/libclassloaderdump.so"
  OUTPUT_VARIABLE header)
string(REGEX MATCH "Machine: +[^\n]*" machine "${header}")
if(NOT machine MATCHES "MIPS")
  message(FATAL_ERROR "the library built for mips64el is of ${machine}")
endif()
message(STATUS "built: the library (${machine}), the jar and the header; no all jar, no package")
