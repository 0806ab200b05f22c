# A tool a test needs and configure cannot find (a JDK, a JVM or musl the
# lab cannot have is its tests' own skip: tests/common/case.cmake). A user's
# build says so and shows a skipped test, so that a machine without it still
# builds and tests the rest. With CI set in the environment, configuring
# fails instead and names every such tool, so that lost coverage never
# passes as green.
#
#   cld_unavailable(NAME <test> WHY <text> [LABELS <label>...])
include_guard(GLOBAL)

function(cld_in_ci out)
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" MATCHES "^(|0|false|no)$")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

function(cld_unavailable)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;WHY" "LABELS")
  cld_in_ci(ci)
  if(ci)
    message(SEND_ERROR "CI is set and ${arg_NAME} cannot run: ${arg_WHY}")
    return()
  endif()
  message(WARNING "${arg_NAME} skipped: ${arg_WHY}")
  add_test(NAME ${arg_NAME} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${arg_WHY}")
  set_tests_properties(${arg_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped")
  if(arg_LABELS)
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  endif()
endfunction()
