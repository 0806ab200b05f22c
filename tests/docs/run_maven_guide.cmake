cmake_minimum_required(VERSION 3.25)
# Follows docs/maven.md as it stands there: the settings file, the POM, the
# test and the command after the marks "<!-- tested: docs.maven.NAME -->",
# saved and run as the guide says, in a folder of their own, with a home
# whose ~/.m2 is empty. The Maven set it names is made from this build: its
# archive packed by CPack, laid out by Maven's deploy plugin as the release
# lays out its own. The one placeholder, /path/to/maven, becomes that set's
# folder; amd64 becomes this build's processor. The test must pass in a JVM
# started with the agent, with not one warning from Maven.
#   -DCASE=<file>: GUIDE CPACK BUILD MAVEN SETTINGS DEPLOY_PLUGIN SOURCE_DIR VERSION JAR
#     SOURCES JAVADOC ARCH JAVA_HOME SCRATCH
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
file(READ "${GUIDE}" guide)
include(${CMAKE_CURRENT_LIST_DIR}/doc_block.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/ReleaseFiles.cmake)
cld_release_files(release VERSION ${VERSION} ARCH ${ARCH})
function(guide_block name language out)
  cld_doc_block(block rest docs/maven.md "${guide}" docs.maven.${name} ${language})
  string(REPLACE "/path/to/maven" "${SCRATCH}/maven" block "${block}")
  string(REPLACE "linux-amd64" "${release_CLASSIFIER}" block "${block}")
  set(${out} "${block}" PARENT_SCOPE)
endfunction()
guide_block(settings xml settings)
guide_block(pom xml pom)
guide_block(test java test)
guide_block(run sh command)
string(STRIP "${command}" command)
if(NOT test MATCHES "^package ([a-z.]+);.*public class ([A-Za-z]+)")
  message(FATAL_ERROR "the guide's test has no package and class")
endif()
string(REPLACE "." "/" test_folder "${CMAKE_MATCH_1}")
set(test_file "src/test/java/${test_folder}/${CMAKE_MATCH_2}.java")
if(NOT guide MATCHES "A test, `${test_file}`")
  message(FATAL_ERROR "docs/maven.md does not name the test's file ${test_file}")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/home" "${SCRATCH}/project")
execute_process(COMMAND "${CPACK}" -G TGZ -B "${SCRATCH}/packages" --config "${BUILD}/CPackConfig.cmake"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(archive "${SCRATCH}/packages/${release_ARCHIVE}")
if(NOT status EQUAL 0 OR NOT EXISTS "${archive}")
  message(FATAL_ERROR "cpack made no ${archive}:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DMAVEN=${MAVEN} -DSETTINGS=${SETTINGS}
    -DDEPLOY_PLUGIN=${DEPLOY_PLUGIN} -DSOURCE_DIR=${SOURCE_DIR} -DVERSION=${VERSION}
    -DJAR=${JAR} -DSOURCES=${SOURCES} -DJAVADOC=${JAVADOC}
    -DFILES=${archive} -DCLASSIFIERS=${release_CLASSIFIER} -DTYPES=tar.gz
    -DREPOSITORY=${SCRATCH}/maven -DSCRATCH=${SCRATCH}/deploy
    -P ${SOURCE_DIR}/cmake/scripts/MakeMavenSet.cmake
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "no Maven set made from this build")
endif()

file(WRITE "${SCRATCH}/project/settings.xml" "${settings}")
file(WRITE "${SCRATCH}/project/pom.xml" "${pom}")
file(WRITE "${SCRATCH}/project/${test_file}" "${test}")
# Maven's ~ is Java's user.home, which Java takes from the password file,
# not from HOME.
set(ENV{HOME} "${SCRATCH}/home")
set(ENV{MAVEN_OPTS} "-Duser.home=${SCRATCH}/home")
set(ENV{JAVA_HOME} "${JAVA_HOME}")
set(ENV{PATH} "${JAVA_HOME}/bin:$ENV{PATH}")
unset(ENV{MAVEN_ARGS})
unset(ENV{JAVA_TOOL_OPTIONS})
message(STATUS "docs/maven.md: ${command}")
execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY "${SCRATCH}/project"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT ${TIMEOUT})
# Maven colours its lines for a terminal even when it writes to a pipe.
string(ASCII 27 escape)
string(REGEX REPLACE "${escape}\\[[0-9;]*m" "" output "${output}")
file(WRITE "${SCRATCH}/transcript.txt" "$ ${command}\n${output}")
string(REGEX MATCHALL "\\[WARNING\\][^\n]*" warnings "${output}")
if(NOT status EQUAL 0 OR NOT output MATCHES "Tests run: 1, Failures: 0, Errors: 0, Skipped: 0\n"
    OR NOT output MATCHES "BUILD SUCCESS" OR warnings)
  message(FATAL_ERROR "docs/maven.md's build, run as written, did not pass cleanly (exit ${status}):\n${output}")
endif()
if(NOT EXISTS "${SCRATCH}/home/.m2/repository/com/qel/tq/classloaderdump/${VERSION}")
  message(FATAL_ERROR "the build did not take the jar from the Maven set into an empty ~/.m2")
endif()
string(REGEX MATCH "Tests run: 1[^\n]*in com[^\n]*" summary "${output}")
message(STATUS "${summary}")
