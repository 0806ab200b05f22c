# The one builder of a test scenario's command line (java/.../Scenarios.java),
# for the JVM suites, the all jar's launcher, the release's packages and the
# accounts test alike: the JVM arguments after the library's agent option.
#
#   cld_scenario_jars(<out>)
#     at configure: the jars every scenario runs with, in their roles
#     (scenarios, oracle, synthetic loader, samples), for a case.
#   cld_scenario_arguments(<out> SCENARIO <name> LIBRARY_JAR <jar>
#     JARS <what cld_scenario_jars gave> [PROPERTIES <-Dname=value>...])
#     the class path (the jar holding ClassLoaderDump first), the samples'
#     property, PROPERTIES, the main class and the scenario; for a scenario
#     that compares the library's answer with the JDK's own, the oracle's
#     java agent first, without which it could not.
include_guard(GLOBAL)

# The scenarios that compare, as Scenarios.java lists them where it defines
# them.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/java/com/qel/tq/classloader/jvmtest/Scenarios.java _cld_compared
  REGEX "String\\[\\] COMPARED = ")
string(REGEX MATCHALL "\"[a-z-]+\"" _cld_compared "${_cld_compared}")
string(REPLACE "\"" "" cld_compared_scenarios "${_cld_compared}")
if(NOT cld_compared_scenarios)
  message(FATAL_ERROR "Scenarios.java names no COMPARED scenarios")
endif()
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/java/com/qel/tq/classloader/jvmtest/Scenarios.java)
endif()

function(cld_scenario_jars out)
  set(jars "")
  foreach(target IN ITEMS cld-jvmtest cld-oracle cld-synthetic cld-samples)
    get_target_property(jar ${target} JAR_FILE)
    list(APPEND jars "${jar}")
  endforeach()
  set(${out} "${jars}" PARENT_SCOPE)
endfunction()

function(cld_scenario_arguments out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SCENARIO;LIBRARY_JAR" "JARS;PROPERTIES")
  list(LENGTH arg_JARS roles)
  if(NOT roles EQUAL 4)
    message(FATAL_ERROR "cld_scenario_arguments: JARS '${arg_JARS}' is not cld_scenario_jars' four")
  endif()
  list(GET arg_JARS 0 scenarios)
  list(GET arg_JARS 1 oracle)
  list(GET arg_JARS 2 synthetic)
  list(GET arg_JARS 3 samples)
  set(arguments "")
  if(arg_SCENARIO IN_LIST cld_compared_scenarios)
    list(APPEND arguments -javaagent:${oracle})
  endif()
  list(APPEND arguments -cp "${arg_LIBRARY_JAR}:${scenarios}:${oracle}:${synthetic}" -Dcld.samples=${samples}
    ${arg_PROPERTIES} com.qel.tq.classloader.jvmtest.Scenarios ${arg_SCENARIO})
  set(${out} "${arguments}" PARENT_SCOPE)
endfunction()
