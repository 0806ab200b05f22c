cmake_minimum_required(VERSION 3.25)
# docs/leaks.md's example as it stands there: its Java block compiled
# (release 8, by the build JDK) and run on the case's JDK with this build's
# library as the agent and the demo's plugin jar; its standard output must
# be the text block the guide says it prints, line for line, and its
# standard error empty.
#   -DCASE=<file>: JDK_ANSWER GUIDE JAVAC LIBRARY JAR PLUGINS_JAR SCRATCH
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/doc_block.cmake)
file(READ "${GUIDE}" guide)
cld_doc_block(source rest "${GUIDE}" "${guide}" docs.leaks java)
if(NOT rest MATCHES "```text\n(([^`]|`[^`])*)```")
  message(FATAL_ERROR "${GUIDE} says nothing of what the example prints (no text block after it)")
endif()
set(expected "${CMAKE_MATCH_1}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/hunt")
file(WRITE "${SCRATCH}/LeakHunt.java" "${source}")
execute_process(COMMAND "${JAVAC}" --release 8 -Xlint:-options -cp "${JAR}" -d "${SCRATCH}/hunt"
    "${SCRATCH}/LeakHunt.java"
  RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the guide's example does not compile:\n${err}")
endif()
execute_process(COMMAND ${LAUNCHER} "${JAVA}" -agentpath:${LIBRARY} -cp "${JAR}:${SCRATCH}/hunt" LeakHunt
    "${PLUGINS_JAR}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT ${TIMEOUT})
if(NOT status EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
  message(FATAL_ERROR "the guide's example: exit ${status}\n--- printed\n${out}--- the guide says\n${expected}"
    "--- standard error\n${err}")
endif()
message(STATUS "the guide's example printed what it says:\n${out}")
