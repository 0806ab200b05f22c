cmake_minimum_required(VERSION 3.25)
# Lays out a Maven repository folder with Debian's Maven and its deploy
# plugin, offline: com.qel.tq:classloaderdump:VERSION with the jar, its
# sources and Javadoc, and each further file by its classifier and type.
# The release makes its Maven set with it, under a stopped clock (Maven
# stamps maven-metadata.xml with the time); the docs tests make one from a
# build.
#   -DMAVEN=<mvn> -DSETTINGS=<settings.xml> -DDEPLOY_PLUGIN=<group:artifact:version>
#   -DSOURCE_DIR=<project> -DVERSION=<version> -DJAR=<jar> -DSOURCES=<jar> -DJAVADOC=<jar>
#   -DFILES=<file,...> -DCLASSIFIERS=<classifier,...> -DTYPES=<type,...>, or, for
#   the release's, -DARTIFACTS=<folder of the release's files> -DARCHS=<arch,...>:
#   each arch's archive by its classifier and the all jar as "all", the set
#   then packed as the release's zip
#   -DREPOSITORY=<folder made from nothing> -DSCRATCH=<folder for the POM and the local repository>
#   [-DFAKETIME=<faketime> -DTIME=<"YYYY-MM-DD hh:mm:ss" UTC>] [-DJAR_TOOL=<the JDK's jar, for the release's>]
if(ARTIFACTS)
  include(${CMAKE_CURRENT_LIST_DIR}/../modules/ReleaseFiles.cmake)
  string(REPLACE "," ";" archs "${ARCHS}")
  list(SORT archs)
  set(files "")
  set(CLASSIFIERS "")
  set(TYPES "")
  foreach(arch IN LISTS archs)
    cld_release_files(file VERSION ${VERSION} ARCH ${arch})
    list(APPEND files "${ARTIFACTS}/${file_ARCHIVE}")
    list(APPEND CLASSIFIERS ${file_CLASSIFIER})
    list(APPEND TYPES tar.gz)
  endforeach()
  cld_release_files(release VERSION ${VERSION})
  list(APPEND files "${ARTIFACTS}/${release_ALL_JAR}")
  list(APPEND CLASSIFIERS all)
  list(APPEND TYPES jar)
  list(JOIN files "," FILES)
  list(JOIN CLASSIFIERS "," CLASSIFIERS)
  list(JOIN TYPES "," TYPES)
endif()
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
# The JDK's jar tool packs it: members in sorted order, each with the
# release's time, and no time of the files on disk.
if(ARTIFACTS)
  execute_process(COMMAND ${CMAKE_COMMAND} -DJAR=${JAR_TOOL} -DOUTPUT=${ARTIFACTS}/${release_MAVEN_ZIP}
      -DROOT=${REPOSITORY} -DNO_MANIFEST=ON -DARGUMENTS=${SCRATCH}/zip.arguments
      -P ${CMAKE_CURRENT_LIST_DIR}/MakeJar.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot pack the Maven set")
  endif()
endif()
