# One of the README's commands run as it stands there (run_readme.cmake),
# or the all jar's line of docs/all-jar.md, with this build's files in
# place of the doc's.
#   cld_readme_test(NAME <test> CASE <case> JAVA_HOME <jdk> [TOOL_OPTIONS <options>]
#     [ENVIRONMENTS] LABELS <label>...)
include_guard(GLOBAL)

function(cld_readme_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "ENVIRONMENTS" "NAME;CASE;JAVA_HOME;TOOL_OPTIONS" "LABELS")
  foreach(jar IN ITEMS classloaderdump-jar classloaderdump-all-jar cld-docs-app)
    get_target_property(${jar} ${jar} JAR_FILE)
  endforeach()
  # The all jar's line lives on its own page.
  set(doc ${PROJECT_SOURCE_DIR}/README.md)
  if(arg_CASE STREQUAL "all-jar")
    set(doc ${PROJECT_SOURCE_DIR}/docs/all-jar.md)
  endif()
  add_test(NAME ${arg_NAME}
    COMMAND ${CMAKE_COMMAND} -DREADME=${doc} -DCASE=${arg_CASE}
      -DJAVA_HOME=${arg_JAVA_HOME} "-DTOOL_OPTIONS=${arg_TOOL_OPTIONS}" -DENVIRONMENTS=${arg_ENVIRONMENTS}
      -DLIBRARY=$<TARGET_FILE:classloaderdump> -DJAR=${classloaderdump-jar}
      -DALL_JAR=${classloaderdump-all-jar} -DAPP_JAR=${cld-docs-app} -DBUILD=${PROJECT_BINARY_DIR}
      -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}
      -P ${PROJECT_SOURCE_DIR}/tests/docs/run_readme.cmake)
  set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}" TIMEOUT 300)
endfunction()
