cmake_minimum_required(VERSION 3.25)
# Lays out a Maven repository folder with Debian's Maven and its deploy
# plugin, offline: com.qel.tq:classloaderdump:VERSION with the jar, its
# sources and Javadoc, and each further file by its classifier and type.
# The release makes its Maven set with it, under a stopped clock (Maven
# stamps maven-metadata.xml with the time); the docs tests make one from a
# build.
#   -DMAVEN=<mvn> -DSETTINGS=<settings.xml> -DDEPLOY_PLUGIN=<group:artifact:version>
#   -DSOURCE_DIR=<project> -DVERSION=<version> -DJAR=<jar> -DSOURCES=<jar> -DJAVADOC=<jar>
#   -DFILES=<file,...> -DCLASSIFIERS=<classifier,...> -DTYPES=<type,...>
#   -DREPOSITORY=<folder made from nothing> -DSCRATCH=<folder for the POM and the local repository>
#   [-DFAKETIME=<faketime> -DTIME=<"YYYY-MM-DD hh:mm:ss" UTC>]
file(REMOVE_RECURSE "${SCRATCH}" "${REPOSITORY}")
file(MAKE_DIRECTORY "${SCRATCH}")
# Not pom.xml: deploy-file needs no project, and Maven would read one there.
set(PROJECT_VERSION ${VERSION})
configure_file("${SOURCE_DIR}/packaging/maven/pom.xml.in" "${SCRATCH}/classloaderdump.pom" @ONLY)
set(clock "")
if(FAKETIME)
  set(clock ${CMAKE_COMMAND} -E env TZ=UTC FAKETIME_DONT_FAKE_MONOTONIC=1 "${FAKETIME}" -f "${TIME}")
endif()
execute_process(COMMAND ${clock} "${MAVEN}" --batch-mode --no-transfer-progress
    --settings "${SETTINGS}" "-Dmaven.repo.local=${SCRATCH}/local"
    ${DEPLOY_PLUGIN}:deploy-file
    "-Dfile=${JAR}" "-DpomFile=${SCRATCH}/classloaderdump.pom"
    "-Dsources=${SOURCES}" "-Djavadoc=${JAVADOC}"
    "-Dfiles=${FILES}" "-Dclassifiers=${CLASSIFIERS}" "-Dtypes=${TYPES}"
    -DrepositoryId=cld-release "-Durl=file://${REPOSITORY}"
  WORKING_DIRECTORY "${SCRATCH}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mvn deploy:deploy-file failed:\n${output}")
endif()
