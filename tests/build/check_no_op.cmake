cmake_minimum_required(VERSION 3.25)
# A build with nothing changed runs nothing: the project configured afresh
# in SCRATCH as this tree is (its generator, compilers and settings, whose
# JDK list it must keep as given), built, then built again, whose output may
# hold no line but the generator's own "Built target" or "no work to do",
# and which may write no file but the generator's bookkeeping (in
# CMakeFiles/, Ninja's .ninja_log and .ninja_deps): no compile, no jar, no
# question to the lab. It prints what that second build took, beside a
# no-op build of the library's target alone, as figures, not as a verdict.
#   -DCASE=<file>: SOURCE_DIR SCRATCH GENERATOR SETTINGS, and VALUE_<setting>
#   for each
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
file(REMOVE_RECURSE "${SCRATCH}")
set(options "")
foreach(setting IN LISTS SETTINGS)
  # A list's semicolons stay in its one argument.
  string(REPLACE ";" "\\;" value "${VALUE_${setting}}")
  list(APPEND options "-D${setting}=${value}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${SCRATCH}" -G "${GENERATOR}" ${options}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT ${TIMEOUT})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed (${status}):\n${output}")
endif()
# The JDKs asked for are the ones it keeps (an empty list too: the
# sanitizer and Clang workflows fetch none).
load_cache("${SCRATCH}" READ_WITH_PREFIX scratch_ CLD_FETCH_JDKS)
if(NOT "${scratch_CLD_FETCH_JDKS}" STREQUAL "${VALUE_CLD_FETCH_JDKS}")
  message(FATAL_ERROR "configured with -DCLD_FETCH_JDKS=${VALUE_CLD_FETCH_JDKS}, the tree keeps '${scratch_CLD_FETCH_JDKS}'")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${SCRATCH}" --parallel
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT ${TIMEOUT})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the first build failed (${status}):\n${output}")
endif()

# seconds <out> COMMAND...: runs the build COMMAND, its output in <out>,
# and the seconds it took in <out>_SECONDS.
function(timed_build out)
  string(TIMESTAMP start "%s%f")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said
    TIMEOUT ${TIMEOUT})
  string(TIMESTAMP end "%s%f")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}):\n${said}")
  endif()
  math(EXPR milliseconds "(${end} - ${start}) / 1000")
  set(${out} "${said}" PARENT_SCOPE)
  set(${out}_MILLISECONDS ${milliseconds} PARENT_SCOPE)
endfunction()

file(TOUCH "${SCRATCH}-before")
timed_build(again ${CMAKE_COMMAND} --build "${SCRATCH}" --parallel)
execute_process(COMMAND find "${SCRATCH}" -type f -newer "${SCRATCH}-before" -not -path "*/CMakeFiles/*" -not -name ".ninja_*"
  OUTPUT_VARIABLE written)
file(REMOVE "${SCRATCH}-before")
timed_build(library ${CMAKE_COMMAND} --build "${SCRATCH}" --parallel --target classloaderdump)
string(REGEX MATCHALL "[^\n]+" lines "${again}")
set(ran "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^\\[ *[0-9]+%\\] Built target [^ ]+$|^ninja: no work to do\\.$|^g?make(\\[[0-9]+\\])?: (Entering|Leaving) directory")
    string(APPEND ran "\n  ${line}")
  endif()
endforeach()
string(REGEX REPLACE "([^\n]+)" "\n  \\1" written "${written}")
if(ran OR written)
  message(FATAL_ERROR "a build with nothing changed ran:${ran}\nand wrote:${written}")
endif()
message(STATUS "no-op build with ${GENERATOR}: everything ${again_MILLISECONDS} ms, "
  "the library's target alone ${library_MILLISECONDS} ms")
file(REMOVE_RECURSE "${SCRATCH}")
