# One of the README's commands run as it stands there (run_readme.cmake),
# or the all jar's line of docs/all-jar.md, with this build's files in
# place of the doc's, on one JDK (its lab answer).
#   cld_readme_test(NAME <test> CASE <case> JDK <answer> [TOOL_OPTIONS <options>]
#     [ENVIRONMENTS] LABELS <label>...)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/TestCase.cmake)

function(cld_readme_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "ENVIRONMENTS" "NAME;CASE;JDK;TOOL_OPTIONS" "LABELS")
  foreach(jar IN ITEMS classloaderdump-jar classloaderdump-all-jar cld-docs-app)
    get_target_property(${jar} ${jar} JAR_FILE)
  endforeach()
  # The all jar's line lives on its own page.
  set(doc ${PROJECT_SOURCE_DIR}/README.md)
  if(arg_CASE STREQUAL "all-jar")
    set(doc ${PROJECT_SOURCE_DIR}/docs/all-jar.md)
  endif()
  set(case "")
  cld_case_set(case README ${doc})
  cld_case_set(case README_CASE ${arg_CASE})
  cld_case_set(case TOOL_OPTIONS "${arg_TOOL_OPTIONS}")
  cld_case_set(case ENVIRONMENTS ${arg_ENVIRONMENTS})
  cld_case_set(case LIBRARY $<TARGET_FILE:classloaderdump>)
  cld_case_set(case JAR ${classloaderdump-jar})
  cld_case_set(case ALL_JAR ${classloaderdump-all-jar})
  include(${PROJECT_SOURCE_DIR}/cmake/modules/ReleaseFiles.cmake)
  cld_release_files(released VERSION ${PROJECT_VERSION})
  cld_case_set(case RELEASED_ALL_JAR ${released_ALL_JAR})
  cld_case_set(case APP_JAR ${cld-docs-app})
  cld_case_set(case BUILD ${PROJECT_BINARY_DIR})
  cld_case_set(case SCRATCH ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME})
  cld_case_test(NAME ${arg_NAME} SCRIPT ${PROJECT_SOURCE_DIR}/tests/docs/run_readme.cmake CASE "${case}"
    JDK ${arg_JDK} LABELS ${arg_LABELS})
endfunction()
