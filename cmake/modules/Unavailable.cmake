# What cannot run here, and whether CI is set: the one place the tree reads
# CI. Lost coverage passes as green nowhere: with CI set, a tool configure
# cannot find fails configuring, naming every such tool, and a test that
# cannot run fails; elsewhere either shows as a skipped test, so that a
# machine without it still builds and tests the rest.
#
#   cld_in_ci(<out>)
#     ON where the environment's CI is set to anything but "", 0, false or no.
#   cld_unavailable(NAME <test> WHY <text> [LABELS <label>...])
#     at configure: a tool a test needs and the machine lacks.
#   cld_skip(<why>)
#     in a test's script: prints the skip line (cmake/modules/TestCase.cmake's
#     cld_skip_line), or with CI set fails with the same reason; the script
#     returns after it.
include_guard(GLOBAL)

function(cld_in_ci out)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" MATCHES "^(|0|false|no)$")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

function(cld_skip why)
  cld_in_ci(ci)
  if(ci)
    message(FATAL_ERROR "CI is set and this cannot run: ${why}")
  endif()
  message(NOTICE "skipped: ${why}")
endfunction()

function(cld_unavailable)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;WHY" "LABELS")
  cld_in_ci(ci)
  if(ci)
    message(SEND_ERROR "CI is set and ${arg_NAME} cannot run: ${arg_WHY}")
    return()
  endif()
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TestCase.cmake)
  message(WARNING "${arg_NAME} skipped: ${arg_WHY}")
  add_test(NAME ${arg_NAME} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${arg_WHY}")
  cld_skip_line(${arg_NAME})
  if(arg_LABELS)
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
