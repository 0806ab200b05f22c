# The all jar's launcher as a user runs it (check_agentpath.cmake), on one
# JVM (its lab answer), with the test jars every case lists with.
#   cld_agentpath_test(NAME <test> CASE <case> JDK <answer>
#     ALL_JAR <jar> LIBRARY <library> | ARCHIVE <release archive>
#     SCRATCH <folder> TIMEOUT <s> LABELS <label>...)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/TestCase.cmake)

function(cld_agentpath_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;CASE;JDK;ALL_JAR;LIBRARY;ARCHIVE;SCRATCH;TIMEOUT" "LABELS")
  include(${PROJECT_SOURCE_DIR}/tests/jvm/Scenarios.cmake)
  cld_scenario_jars(jars)
  set(jvm ${PROJECT_SOURCE_DIR}/tests/jvm)
  set(case "")
  cld_case_set(case AGENTPATH_CASE ${arg_CASE})
  cld_case_set(case ALL_JAR ${arg_ALL_JAR})
  cld_case_set(case LIBRARY "${arg_LIBRARY}")
  cld_case_set(case ARCHIVE "${arg_ARCHIVE}")
  cld_case_set(case SCRATCH ${arg_SCRATCH})
  cld_case_set(case READELF ${CMAKE_READELF})
  cld_case_set(case SCENARIO_JARS ${jars})
  cld_case_set(case EMPTY_EXPECTED ${jvm}/expected/empty.txt)
  cld_case_test(NAME ${arg_NAME} SCRIPT ${jvm}/check_agentpath.cmake CASE "${case}" JDK ${arg_JDK}
    LABELS ${arg_LABELS} TIMEOUT ${arg_TIMEOUT})
endfunction()
