# A test's inputs, in one file: its case. Configure (or, for what only the
# build knows, the generator) writes each test's case, as set() lines of
# real lists, to cases/<test>.cmake in the build folder; the test's script
# takes that file alone (-DCASE=<file>), so a failing test is run again by
# hand with the command ctest -N -V prints.
#
#   cld_case_set(<case> <NAME> <value>...)
#     appends set(<NAME> <value>...) to the text in the variable <case>,
#     each value kept whole (blanks, semicolons of a path list, newlines).
#   cld_case_test(NAME <test> SCRIPT <script> CASE <text> [JDK <answer>]
#     [LAB <answer>] [LABELS <label>...] [TIMEOUT <seconds>]
#     [ENVIRONMENT <NAME=value>...])
#     writes the case (with JDK_ANSWER, the lab's answer file of the JDK it
#     runs on, LAB_ANSWER, of another thing it needs, and TIMEOUT) and adds
#     the test, whose script reads it through tests/common/case.cmake; a
#     test whose JDK or thing the lab could not have shows as skipped (with
#     CI set, fails); one on a JVM the lab claims to be of another processor
#     or C library runs only once jvm.<key>.is-what-it-says has passed.
#   cld_skip_line(<test>...)
#     makes a line "skipped: <why>" in a test's output its skip, the one way
#     any test of the tree says it cannot run here.
#
# The one timeout rule: TIMEOUT (cld_case_default_timeout unless given) is
# what the script gives each command it runs, and CTest gives the whole test
# twice that, so that a command that hangs is named by the script's own
# message rather than cut off by CTest.
#
# A case or lab file no test of this configure names any more (a scenario
# or a JDK dropped) is removed once configure ends, so none goes stale.
include_guard(GLOBAL)
set(cld_case_default_timeout 300)

function(_cld_prune_generated)
  get_property(kept GLOBAL PROPERTY CLD_GENERATED_FILES)
  file(GLOB made "${PROJECT_BINARY_DIR}/cases/*" "${PROJECT_BINARY_DIR}/lab/*")
  foreach(file IN LISTS made)
    if(NOT file IN_LIST kept AND NOT file STREQUAL "${PROJECT_BINARY_DIR}/lab/ask-again")
      file(REMOVE "${file}")
    endif()
  endforeach()
endfunction()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _cld_prune_generated)
endif()

# Its parameters' names are its own: a caller's variable of the same name
# would be hidden behind them.
function(cld_case_set _cld_case_text _cld_case_name)
  set(_cld_case_line "set(${_cld_case_name}")
  foreach(_cld_case_value IN LISTS ARGN)
    string(APPEND _cld_case_line " [==[${_cld_case_value}]==]")
  endforeach()
  set(${_cld_case_text} "${${_cld_case_text}}${_cld_case_line})\n" PARENT_SCOPE)
endfunction()

function(cld_skip_line)
  set_tests_properties(${ARGN} PROPERTIES SKIP_REGULAR_EXPRESSION "(^|\n)skipped: ")
endfunction()

function(cld_case_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;SCRIPT;CASE;JDK;LAB;TIMEOUT" "LABELS;ENVIRONMENT")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cld_case_test(${arg_NAME}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(case "${arg_CASE}")
  if(arg_JDK)
    cld_case_set(case JDK_ANSWER "${arg_JDK}")
  endif()
  if(arg_LAB)
    cld_case_set(case LAB_ANSWER "${arg_LAB}")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${cld_case_default_timeout})
  endif()
  cld_case_set(case TIMEOUT ${arg_TIMEOUT})
  math(EXPR test_timeout "${arg_TIMEOUT} * 2")
  set(file "${PROJECT_BINARY_DIR}/cases/${arg_NAME}.cmake")
  file(GENERATE OUTPUT "${file}" CONTENT "${case}")
  add_test(NAME ${arg_NAME} COMMAND ${CMAKE_COMMAND} -DCASE=${file} -P ${arg_SCRIPT})
  cld_skip_line(${arg_NAME})
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${test_timeout})
  if(arg_LABELS)
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  endif()
  if(arg_ENVIRONMENT)
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  # A JVM the lab claims to be of another processor or C library is checked
  # before any test runs on it (cmake/modules/Lab.cmake).
  get_property(fixture GLOBAL PROPERTY CLD_JVM_FIXTURE_${arg_JDK})
  if(fixture AND NOT fixture STREQUAL arg_NAME)
    set_tests_properties(${arg_NAME} PROPERTIES FIXTURES_REQUIRED ${fixture})
  endif()
  set_property(GLOBAL APPEND PROPERTY CLD_GENERATED_FILES "${file}")
endfunction()
