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
#     [LAB <answer>] [LABELS <label>...] [TIMEOUT <seconds>])
#     writes the case (with JDK_ANSWER, the lab's answer file of the JDK it
#     runs on, and LAB_ANSWER, of another thing it needs) and adds the test,
#     whose script reads it through tests/common/case.cmake; a test whose
#     JDK or thing the lab could not have shows as skipped (with CI set,
#     fails); one on a JVM the lab claims to be of another processor or C
#     library runs only once jvm.<key>.is-what-it-says has passed.
include_guard(GLOBAL)

# Its parameters' names are its own: a caller's variable of the same name
# would be hidden behind them.
function(cld_case_set _cld_case_text _cld_case_name)
  set(_cld_case_line "set(${_cld_case_name}")
  foreach(_cld_case_value IN LISTS ARGN)
    string(APPEND _cld_case_line " [==[${_cld_case_value}]==]")
  endforeach()
  set(${_cld_case_text} "${${_cld_case_text}}${_cld_case_line})\n" PARENT_SCOPE)
endfunction()

function(cld_case_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;SCRIPT;CASE;JDK;LAB;TIMEOUT" "LABELS")
  set(case "${arg_CASE}")
  if(arg_JDK)
    cld_case_set(case JDK_ANSWER "${arg_JDK}")
  endif()
  if(arg_LAB)
    cld_case_set(case LAB_ANSWER "${arg_LAB}")
  endif()
  set(file "${PROJECT_BINARY_DIR}/cases/${arg_NAME}.cmake")
  file(GENERATE OUTPUT "${file}" CONTENT "${case}")
  add_test(NAME ${arg_NAME} COMMAND ${CMAKE_COMMAND} -DCASE=${file} -P ${arg_SCRIPT})
  set_tests_properties(${arg_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "(^|\n)skipped: ")
  if(arg_LABELS)
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  endif()
  if(arg_TIMEOUT)
    set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${arg_TIMEOUT})
  endif()
  # A JVM the lab claims to be of another processor or C library is checked
  # before any test runs on it (cmake/modules/Lab.cmake).
  get_property(fixture GLOBAL PROPERTY CLD_JVM_FIXTURE_${arg_JDK})
  if(fixture AND NOT fixture STREQUAL arg_NAME)
    set_tests_properties(${arg_NAME} PROPERTIES FIXTURES_REQUIRED ${fixture})
  endif()
endfunction()
