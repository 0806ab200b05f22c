# One arch's build, as a user runs it: its configure preset, then
# `cmake --build`, then ctest or cpack. The platforms run and the release
# both go through it.
#
#   cld_arch_build(<out> ARCH <arch> SOURCE_DIR <dir> BINARY_DIR <dir>
#                  STEPS <configure|build|test|package>...
#                  [OPTIONS <-D...>...] [JOBS <n>] [WRAPPER <words>...]
#                  [PACKAGER <words>...] [QUIET])
# runs the steps in order, each under WRAPPER (an umask, say), cpack under
# PACKAGER too (fakeroot); the test step writes CTest's JUnit report to
# <binary dir>/junit.xml. It stops at the first step that fails and sets out
# to its name, or to "" when all passed. With QUIET a step's output is
# shown only when it fails.
include_guard(GLOBAL)

function(cld_arch_build out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QUIET" "ARCH;SOURCE_DIR;BINARY_DIR;JOBS"
    "STEPS;OPTIONS;WRAPPER;PACKAGER")
  if(NOT arg_JOBS)
    set(arg_JOBS 4)
  endif()
  set(build "${arg_BINARY_DIR}")
  foreach(step IN LISTS arg_STEPS)
    if(step STREQUAL "configure")
      set(command ${CMAKE_COMMAND} --preset ${arg_ARCH} -B ${build} ${arg_OPTIONS})
    elseif(step STREQUAL "build")
      set(command ${CMAKE_COMMAND} --build ${build} --parallel ${arg_JOBS})
    elseif(step STREQUAL "test")
      set(command ${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure --parallel ${arg_JOBS}
        --no-tests=error --output-junit ${build}/junit.xml)
    elseif(step STREQUAL "package")
      set(command ${arg_PACKAGER} cpack -B ${build}/packages --config ${build}/CPackConfig.cmake)
    else()
      message(FATAL_ERROR "cld_arch_build: no step ${step}")
    endif()
    list(JOIN command " " shown)
    message("== ${arg_ARCH}: ${shown}")
    set(capture "")
    set(output "")
    if(arg_QUIET)
      set(capture OUTPUT_VARIABLE output ERROR_VARIABLE output)
    endif()
    execute_process(COMMAND ${arg_WRAPPER} ${command} WORKING_DIRECTORY "${arg_SOURCE_DIR}"
      RESULT_VARIABLE status ${capture})
    if(NOT status EQUAL 0)
      message("${output}")
      set(${out} ${step} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
