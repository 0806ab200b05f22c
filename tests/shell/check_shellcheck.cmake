cmake_minimum_required(VERSION 3.25)
# Every shell script of the tree passes shellcheck at its warning level,
# following what each sources (its "# shellcheck source=" lines): the *.sh
# files and those whose first line names a shell, outside the build folders.
#   -DCASE=<file>: SHELLCHECK SOURCE_DIR
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
file(GLOB_RECURSE candidates LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(scripts "")
foreach(file IN LISTS candidates)
  if(file MATCHES "^(build|\\.git)/")
    continue()
  endif()
  if(NOT file MATCHES "\\.sh$")
    file(READ "${SOURCE_DIR}/${file}" head LIMIT 64)
    if(NOT head MATCHES "^#!(/usr/bin/env |/bin/)(ba)?sh\n")
      continue()
    endif()
  endif()
  list(APPEND scripts "${file}")
endforeach()
list(LENGTH scripts count)
# The two entry points are scripts without an ending: a search that misses
# them misses others.
foreach(entry IN ITEMS .ci/run lab/provision)
  if(NOT entry IN_LIST scripts)
    message(FATAL_ERROR "the search for shell scripts under ${SOURCE_DIR} missed ${entry}: it found ${scripts}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C "${SHELLCHECK}" --external-sources --severity=warning
    ${scripts}
  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE findings ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "shellcheck (${status}) on ${count} scripts:\n${findings}${errors}")
endif()
message(STATUS "shellcheck: ${count} scripts, no warning: ${scripts}")
