# The all jar's launcher as a user runs it (check_agentpath.cmake), on one
# JVM, with the test jars every case lists with.
#   cld_agentpath_test(NAME <test> CASE <case> JAVA <java> LAUNCHER <words>
#     ALL_JAR <jar> LIBRARY <library> | ARCHIVE <release archive>
#     SCRATCH <folder> TIMEOUT <s> LABELS <label>...)
include_guard(GLOBAL)

function(cld_agentpath_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;CASE;JAVA;LAUNCHER;ALL_JAR;LIBRARY;ARCHIVE;SCRATCH;TIMEOUT"
    "LABELS")
  foreach(jar IN ITEMS cld-jvmtest cld-oracle cld-synthetic cld-samples)
    get_target_property(${jar} ${jar} JAR_FILE)
  endforeach()
  set(library -DLIBRARY=${arg_LIBRARY})
  if(arg_ARCHIVE)
    set(library -DARCHIVE=${arg_ARCHIVE})
  endif()
  set(jvm ${PROJECT_SOURCE_DIR}/tests/jvm)
  add_test(NAME ${arg_NAME}
    COMMAND ${CMAKE_COMMAND} "-DJAVA=${arg_JAVA}" "-DLAUNCHER=${arg_LAUNCHER}" -DALL_JAR=${arg_ALL_JAR}
      ${library} -DCASE=${arg_CASE} -DSCRATCH=${arg_SCRATCH} -DREADELF=${CMAKE_READELF}
      "-DTEST_CLASS_PATH=${cld-jvmtest}:${cld-oracle}:${cld-synthetic}"
      -DORACLE_JAR=${cld-oracle} -DSAMPLES_JAR=${cld-samples} -DEMPTY_EXPECTED=${jvm}/expected/empty.txt
      -DRUN_JVM=${jvm}/run_jvm.cmake -DTIMEOUT=${arg_TIMEOUT} -P ${jvm}/check_agentpath.cmake)
  math(EXPR ctest_timeout "${arg_TIMEOUT} + 100")
  set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}" TIMEOUT ${ctest_timeout})
endfunction()
