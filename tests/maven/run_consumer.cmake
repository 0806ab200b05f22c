cmake_minimum_required(VERSION 3.25)
# Builds the consumer project in a scratch copy with Debian's Maven, offline,
# the release's repository folder as its only repository besides Debian's,
# and the host's agent by its classifier; its test must pass.
#   -DCASE=<file>: MAVEN SETTINGS PROJECT SCRATCH REPOSITORY VERSION CLASSIFIER ORACLE_JAR
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
file(REMOVE_RECURSE "${SCRATCH}")
file(COPY "${PROJECT}/" DESTINATION "${SCRATCH}/project")
execute_process(COMMAND "${MAVEN}" --batch-mode --no-transfer-progress --settings "${SETTINGS}"
    "-Dmaven.repo.local=${SCRATCH}/local" "-Dcld.repository=file://${REPOSITORY}"
    "-Dcld.version=${VERSION}" "-Dcld.classifier=${CLASSIFIER}" "-Dcld.oracle=${ORACLE_JAR}" test
  WORKING_DIRECTORY "${SCRATCH}/project" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output
  TIMEOUT ${TIMEOUT})
if(NOT status EQUAL 0 OR NOT output MATCHES "Tests run: 1, Failures: 0, Errors: 0, Skipped: 0\n")
  message(FATAL_ERROR "mvn test in ${SCRATCH}/project: exit status ${status}\n${output}")
endif()
string(REGEX MATCH "\\[INFO\\] Tests run: [^\n]*in com[^\n]*" summary "${output}")
message(STATUS "${summary}")
