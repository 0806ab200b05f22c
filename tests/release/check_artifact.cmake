cmake_minimum_required(VERSION 3.25)
# Checks one release package as a user gets it: unpacks the .tar.gz, or
# installs the .deb into a scratch root with dpkg -x, finds the library and
# the jar where the README says they are, reads the jar's version, and, where
# a JVM of the package's architecture is at hand, starts it with -agentpath
# into the unpacked tree and the unpacked jar on the class path, and compares
# the listings with the JDK's own answer.
#   -DARTIFACT -DKIND=archive|deb -DSCRATCH -DVERSION -DMULTIARCH
#   -DJAVA -DLAUNCHER (empty JAVA: no JVM for this architecture)
#   -DTEST_CLASS_PATH -DORACLE_JAR -DSAMPLES_JAR -DEMPTY_EXPECTED
#   -DRUN_JVM (the script that runs a JVM and compares its output)
if(NOT EXISTS "${ARTIFACT}")
  message(FATAL_ERROR "no ${ARTIFACT}: build it with cmake --workflow --preset release")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
if(KIND STREQUAL "deb")
  execute_process(COMMAND dpkg -x "${ARTIFACT}" "${SCRATCH}" RESULT_VARIABLE status)
  set(library "${SCRATCH}/usr/lib/${MULTIARCH}/jni/libclassloaderdump.so")
  set(jar "${SCRATCH}/usr/share/java/classloaderdump.jar")
  set(doc "${SCRATCH}/usr/share/doc/classloaderdump")
  set(documents README.md copyright changelog.gz)
  if(NOT IS_SYMLINK "${jar}" OR NOT EXISTS "${SCRATCH}/usr/share/java/classloaderdump-${VERSION}.jar")
    message(FATAL_ERROR "the package lacks share/java/classloaderdump-${VERSION}.jar and its link")
  endif()
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf "${ARTIFACT}" WORKING_DIRECTORY "${SCRATCH}"
    RESULT_VARIABLE status)
  get_filename_component(top "${ARTIFACT}" NAME)
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
  set(library "${SCRATCH}/${top}/lib/libclassloaderdump.so")
  set(jar "${SCRATCH}/${top}/share/java/classloaderdump.jar")
  set(doc "${SCRATCH}/${top}/share/doc/classloaderdump")
  set(documents README.md copyright)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ARTIFACT}")
endif()
foreach(file IN LISTS documents)
  list(APPEND expected_files "${doc}/${file}")
endforeach()
foreach(file IN ITEMS "${library}" "${jar}" ${expected_files})
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${ARTIFACT} lacks ${file}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${SCRATCH}/jar")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${jar}" META-INF/MANIFEST.MF
  WORKING_DIRECTORY "${SCRATCH}/jar" RESULT_VARIABLE status)
file(STRINGS "${SCRATCH}/jar/META-INF/MANIFEST.MF" manifest_version REGEX "^Implementation-Version:")
if(NOT manifest_version MATCHES "^Implementation-Version: ${VERSION}$")
  message(FATAL_ERROR "the jar's manifest says '${manifest_version}', not version ${VERSION}")
endif()

if(NOT JAVA)
  message(STATUS "${ARTIFACT}: laid out as documented; no JVM of its architecture here to start it")
  return()
endif()
set(ARGUMENTS "-agentpath:${library}|-javaagent:${ORACLE_JAR}|-cp|${jar}:${TEST_CLASS_PATH}|-Dcld.samples=${SAMPLES_JAR}|com.qel.tq.classloader.jvmtest.Scenarios|oracle")
set(EXPECTED_STDERR "${EMPTY_EXPECTED}")
set(EXPECTED_STDOUT "scenario oracle passed\\n")
include("${RUN_JVM}")
message(STATUS "${ARTIFACT}: installed and listed on ${JAVA}")
