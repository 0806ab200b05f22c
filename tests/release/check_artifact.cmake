cmake_minimum_required(VERSION 3.25)
# Checks one release package as a user gets it: unpacks the .tar.gz, or
# installs the .deb into a scratch root with dpkg -x, finds the library and
# the jar where the README says they are and a native caller's files where
# docs/native.md does, reads the jar's version, and starts a JVM of the
# package's architecture (its case's JDK) with -agentpath into the unpacked
# tree and the unpacked jar on the class path, and compares the listings
# with the JDK's own answer.
#   -DCASE=<file>: JDK_ANSWER ARTIFACT KIND=archive|deb SCRATCH VERSION MULTIARCH TIMEOUT
#     SCENARIO_JARS EMPTY_EXPECTED
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
if(CASE_SKIPPED)
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Unpack.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../jvm/RunJvm.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../jvm/Scenarios.cmake)
if(NOT EXISTS "${ARTIFACT}")
  message(FATAL_ERROR "no ${ARTIFACT}: build it with cmake --workflow --preset release")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
if(KIND STREQUAL "deb")
  execute_process(COMMAND dpkg -x "${ARTIFACT}" "${SCRATCH}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${ARTIFACT}")
  endif()
  set(library "${SCRATCH}/usr/lib/${MULTIARCH}/jni/libclassloaderdump.so")
  set(jar "${SCRATCH}/usr/share/java/classloaderdump.jar")
  set(doc "${SCRATCH}/usr/share/doc/classloaderdump")
  set(documents README.md copyright changelog.gz)
  set(root "${SCRATCH}/usr")
  set(arch_libdir "${root}/lib/${MULTIARCH}")
  if(NOT IS_SYMLINK "${jar}" OR NOT EXISTS "${SCRATCH}/usr/share/java/classloaderdump-${VERSION}.jar")
    message(FATAL_ERROR "the package lacks share/java/classloaderdump-${VERSION}.jar and its link")
  endif()
else()
  cld_unpack("${ARTIFACT}" "${SCRATCH}")
  get_filename_component(top "${ARTIFACT}" NAME)
  string(REGEX REPLACE "\\.tar\\.gz$" "" top "${top}")
  set(library "${SCRATCH}/${top}/lib/libclassloaderdump.so")
  set(jar "${SCRATCH}/${top}/share/java/classloaderdump.jar")
  set(doc "${SCRATCH}/${top}/share/doc/classloaderdump")
  set(documents README.md copyright)
  set(root "${SCRATCH}/${top}")
  set(arch_libdir "${root}/lib")
endif()
# What a native caller builds with (docs/native.md).
list(APPEND expected_files "${root}/include/classloaderdump.h" "${arch_libdir}/pkgconfig/classloaderdump.pc"
  "${arch_libdir}/cmake/classloaderdump/classloaderdumpConfig.cmake"
  "${arch_libdir}/cmake/classloaderdump/classloaderdumpConfigVersion.cmake")
foreach(file IN LISTS documents)
  list(APPEND expected_files "${doc}/${file}")
endforeach()
foreach(file IN ITEMS "${library}" "${jar}" ${expected_files})
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${ARTIFACT} lacks ${file}")
  endif()
endforeach()

cld_unpack("${jar}" "${SCRATCH}/jar" MEMBERS META-INF/MANIFEST.MF)
file(STRINGS "${SCRATCH}/jar/META-INF/MANIFEST.MF" manifest_version REGEX "^Implementation-Version:")
if(NOT manifest_version MATCHES "^Implementation-Version: ${VERSION}$")
  message(FATAL_ERROR "the jar's manifest says '${manifest_version}', not version ${VERSION}")
endif()

cld_scenario_arguments(oracle SCENARIO oracle LIBRARY_JAR ${jar} JARS ${SCENARIO_JARS})
cld_run_jvm(JAVA "${JAVA}" LAUNCHER ${LAUNCHER} ARGUMENTS -agentpath:${library} ${oracle}
  EXPECTED_STDERR "${EMPTY_EXPECTED}" EXPECTED_STDOUT "scenario oracle passed\n" TIMEOUT ${TIMEOUT})
message(STATUS "${ARTIFACT}: installed and listed on ${JAVA}")
