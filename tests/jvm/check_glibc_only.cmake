cmake_minimum_required(VERSION 3.25)
# What the library's symbol rules keep away, shown on a JVM built for musl.
# FORTIFIED is the library's own source built with _FORTIFY_SOURCE, as
# distributions build C code: it imports glibc's checked functions
# (__*_chk), which musl has not, so musl's loader refuses it and the JVM
# stops with the loader's words (on standard output, where HotSpot writes
# an error during its start); LIBRARY, the library as built, loads and the
# JVM says only what it says without an agent.
#   -DCASE=<file>: JDK_ANSWER READELF FORTIFIED LIBRARY TIMEOUT
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../symbols/dynamic_symbols.cmake)

cld_dynamic_symbols("${READELF}" "${FORTIFIED}" fortified)
set(checked ${fortified_UNDEFINED})
list(FILTER checked INCLUDE REGEX "^__.*_chk$")
if(NOT checked)
  message(FATAL_ERROR "${FORTIFIED} imports no checked function: built with _FORTIFY_SOURCE, it shows nothing")
endif()
list(GET checked 0 first_checked)

function(run_java out)
  execute_process(COMMAND ${LAUNCHER} "${JAVA}" -XX:-UsePerfData ${ARGN} -version
    OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr RESULT_VARIABLE status TIMEOUT ${TIMEOUT})
  set(${out}_STATUS "${status}" PARENT_SCOPE)
  set(${out}_STDOUT "${stdout}" PARENT_SCOPE)
  set(${out}_STDERR "${stderr}" PARENT_SCOPE)
endfunction()

run_java(plain)
run_java(library -agentpath:${LIBRARY})
run_java(fortified -agentpath:${FORTIFIED})

set(faults "")
if(NOT plain_STATUS EQUAL 0 OR NOT library_STATUS EQUAL 0)
  string(APPEND faults "\n  java -version exits ${plain_STATUS}, and ${library_STATUS} with the library")
endif()
if(NOT library_STDERR STREQUAL plain_STDERR OR NOT library_STDOUT STREQUAL plain_STDOUT)
  string(APPEND faults "\n  with the library, the JVM said more than without it:\n${library_STDERR}")
endif()
set(expected_stdout "Error occurred during initialization of VM\nCould not find agent library ${FORTIFIED} in absolute path, with error: Error relocating ${FORTIFIED}: ${first_checked}: symbol not found\n")
if(fortified_STATUS EQUAL 0)
  string(APPEND faults "\n  the JVM started with the fortified library")
endif()
if(NOT fortified_STDOUT STREQUAL expected_stdout OR NOT fortified_STDERR STREQUAL "")
  string(APPEND faults "\n  with the fortified library, standard output is\n${fortified_STDOUT}\n  and not\n${expected_stdout}\n  and standard error\n${fortified_STDERR}")
endif()
if(faults)
  message(FATAL_ERROR "On ${JAVA}:${faults}")
endif()
message(STATUS "${FORTIFIED} imports ${checked}; musl's loader refused it (exit ${fortified_STATUS}), and the library as built loaded")
