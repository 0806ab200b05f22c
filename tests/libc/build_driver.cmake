cmake_minimum_required(VERSION 3.25)
# Builds drive_library against musl once the lab has it (its answer,
# LAB_ANSWER): COMPILER ARGUMENTS..., with -specs=<the musl's gcc settings>
# first WITH_SETTINGS (a cross gcc). Where the lab has no musl, builds
# nothing: the tests that run PROGRAM then skip with the lab's reason.
#   -DCASE=<file>: COMPILER WITH_SETTINGS ARGUMENTS PROGRAM LAB_ANSWER
include("${CASE}")
include("${LAB_ANSWER}")
file(REMOVE "${PROGRAM}")
if(LAB_WHY)
  message(STATUS "not built: ${LAB_WHY}")
  return()
endif()
set(settings "")
if(WITH_SETTINGS)
  set(settings -specs=${LAB_GCC_SETTINGS})
endif()
execute_process(COMMAND ${COMPILER} ${settings} ${ARGUMENTS} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${COMPILER} failed (${status})")
endif()
