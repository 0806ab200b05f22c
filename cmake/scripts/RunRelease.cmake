cmake_minimum_required(VERSION 3.25)
# Builds the release packages: for each arch, one Release build of the
# library and the jar through its configure preset, packed by CPack as a
# .tar.gz and as a .deb (one install component each); then the jar that
# carries every processor's library (the all jar); then, with Maven, the Maven repository folder of the
# jar, its sources and Javadoc, every archive by its classifier and the all
# jar as classifier "all", and that folder as one zip; then SHA256SUMS over
# them all.
# Run by the release target (`cmake --workflow --preset release`).
#   -DSOURCE_DIR=<project> -DBINARY_DIR=<release build> -DARCHS=<build arch,arch,...>
#   -DJAVA_HOME=<build JDK> -DVERSION=<version> -DMAVEN=<mvn, or empty for no Maven set>
#   -DMAVEN_SETTINGS=<settings.xml> -DMAVEN_DEPLOY_PLUGIN=<group:artifact:version>, with MAVEN
#   -DFAKETIME=<faketime, with MAVEN> -DFAKEROOT=<fakeroot, for a user other than root>
#   [-DJOBS=<build jobs, 4>]
include(${CMAKE_CURRENT_LIST_DIR}/../modules/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../modules/ArchBuild.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../modules/Release.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../modules/Unpack.cmake)
string(REPLACE "," ";" archs "${ARCHS}")
# The first is the build machine's own, whose build gives the jars too.
list(GET archs 0 build_arch)
set(artifacts "${BINARY_DIR}/artifacts")
if(NOT JOBS)
  set(JOBS 4)
endif()

# One time for everything the release holds, so that the same commit gives
# the same bytes: SOURCE_DATE_EPOCH from the environment, else the commit's
# time. CPack, jar (cmake/scripts/MakeJar.cmake) and every time CMake writes follow it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "release: not a git checkout, so no commit time: set SOURCE_DATE_EPOCH")
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
string(TIMESTAMP release_time "%Y-%m-%d %H:%M:%S" UTC)
# Every step runs under one umask, so the folders the install makes and the
# files Maven writes have the same modes whatever the user's umask.
set(umask sh -c "umask 022 && exec \"$0\" \"$@\"")
file(WRITE "${BINARY_DIR}/source-date-epoch.txt" "$ENV{SOURCE_DATE_EPOCH}\n")
message("== release: SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH} (${release_time} UTC)")
file(REMOVE_RECURSE "${artifacts}")
file(MAKE_DIRECTORY "${artifacts}")

# CPack's archives record the packing user as each file's owner (its Debian
# packages say root): a user other than root packs under fakeroot, so that
# every release says root.
set(owner "")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
  if(NOT FAKEROOT)
    message(FATAL_ERROR "release: packing as a user other than root needs fakeroot: apt-get install fakeroot")
  endif()
  set(owner "${FAKEROOT}")
endif()

foreach(arch IN LISTS archs)
  set(build "${BINARY_DIR}/archs/${arch}")
  # From nothing, every time: a release holds nothing an earlier build left.
  file(REMOVE_RECURSE "${build}")
  cld_arch_build(failed ARCH ${arch} SOURCE_DIR "${SOURCE_DIR}" BINARY_DIR "${build}" QUIET JOBS ${JOBS}
    STEPS configure build package WRAPPER ${umask} PACKAGER ${owner}
    OPTIONS -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DJAVA_HOME=${JAVA_HOME})
  if(failed)
    message(FATAL_ERROR "release: ${failed} failed for ${arch}")
  endif()
  file(GLOB made "${build}/packages/*.tar.gz" "${build}/packages/*.deb")
  foreach(file IN LISTS made)
    file(COPY "${file}" DESTINATION "${artifacts}")
  endforeach()
endforeach()

# One jar for every processor: the class, the launcher, and each archive's
# library as the archive holds it.
message("== release: the all jar")
set(classes "${BINARY_DIR}/archs/${build_arch}/code/classpath")
cld_release_files(release VERSION ${VERSION})
set(all_jar "${artifacts}/${release_ALL_JAR}")
set(carried "")
foreach(arch IN LISTS archs)
  cld_release_files(file VERSION ${VERSION} ARCH ${arch})
  cld_archive_library("${artifacts}/${file_ARCHIVE}" "${BINARY_DIR}/all-jar/${arch}" library)
  cld_arch_cell(os_arch ${arch} os_arch)
  cld_arch_debian(byte_order ${arch} ARCH_ENDIAN)
  list(APPEND carried "${arch}|${os_arch}|${byte_order}|${library}")
endforeach()
list(JOIN carried "," carried)
execute_process(COMMAND ${umask} ${CMAKE_COMMAND} -DJAR=${JAVA_HOME}/bin/jar -DOUTPUT=${all_jar}
    -DSCRATCH=${BINARY_DIR}/all-jar/jar "-DCLASS_JARS=${classes}/classloaderdump.jar,${classes}/classloaderdump-launcher.jar"
    -DMANIFEST=${classes}/manifest.txt "-DPROCESSORS=${carried}"
    -P ${CMAKE_CURRENT_LIST_DIR}/MakeAllJar.cmake
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "release: cannot make the all jar")
endif()

if(MAVEN)
  message("== release: the Maven set")
  set(maven "${BINARY_DIR}/maven")
  set(repository "${artifacts}/maven")
  set(archives "")
  set(classifiers "")
  set(types "")
  set(sorted ${archs})
  list(SORT sorted)
  foreach(arch IN LISTS sorted)
    cld_release_files(file VERSION ${VERSION} ARCH ${arch})
    list(APPEND archives "${artifacts}/${file_ARCHIVE}")
    list(APPEND classifiers ${file_CLASSIFIER})
    list(APPEND types tar.gz)
  endforeach()
  list(APPEND archives "${all_jar}")
  list(APPEND classifiers all)
  list(APPEND types jar)
  list(JOIN archives "," files)
  list(JOIN classifiers "," classifiers)
  list(JOIN types "," types)
  execute_process(COMMAND ${umask} ${CMAKE_COMMAND} -DMAVEN=${MAVEN} -DSETTINGS=${MAVEN_SETTINGS}
      -DDEPLOY_PLUGIN=${MAVEN_DEPLOY_PLUGIN} -DSOURCE_DIR=${SOURCE_DIR} -DVERSION=${VERSION}
      -DJAR=${classes}/classloaderdump.jar -DSOURCES=${classes}/classloaderdump-sources.jar
      -DJAVADOC=${classes}/classloaderdump-javadoc.jar
      -DFILES=${files} -DCLASSIFIERS=${classifiers} -DTYPES=${types}
      -DREPOSITORY=${repository} -DSCRATCH=${maven} -DFAKETIME=${FAKETIME} "-DTIME=${release_time}"
      -P ${CMAKE_CURRENT_LIST_DIR}/MakeMavenSet.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "release: cannot make the Maven set")
  endif()
  # The JDK's jar tool makes it: members in sorted order, each with the
  # release's time, and no time of the files on disk.
  execute_process(COMMAND ${CMAKE_COMMAND} -DJAR=${JAVA_HOME}/bin/jar
      -DOUTPUT=${artifacts}/${release_MAVEN_ZIP} -DROOT=${repository} -DNO_MANIFEST=ON
      -DARGUMENTS=${maven}/zip.arguments
      -P ${CMAKE_CURRENT_LIST_DIR}/MakeJar.cmake
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "release: cannot pack the Maven set")
  endif()
endif()

file(GLOB files RELATIVE "${artifacts}" "${artifacts}/*.tar.gz" "${artifacts}/*.deb" "${artifacts}/*.zip"
  "${artifacts}/*.jar")
list(SORT files)
set(sums "")
set(listing "")
foreach(file IN LISTS files)
  file(SHA256 "${artifacts}/${file}" sum)
  file(SIZE "${artifacts}/${file}" size)
  string(APPEND sums "${sum}  ${file}\n")
  string(APPEND listing "  ${file}  (${size} bytes)\n")
endforeach()
file(WRITE "${artifacts}/SHA256SUMS" "${sums}")
# The same commit gives the same bytes on one Debian release; another
# release's compiler gives others, so the release says whose they are.
file(STRINGS /etc/os-release suite REGEX "^PRETTY_NAME=")
string(REGEX REPLACE "^PRETTY_NAME=\"?([^\"]*)\"?$" "\\1" suite "${suite}")
file(WRITE "${artifacts}/BUILT-ON" "${suite}\n")
list(JOIN archs ", " made)
message("== release artifacts in ${artifacts}:\n${listing}  SHA256SUMS\n  BUILT-ON (${suite})\n"
  "== release: made for ${made}")
