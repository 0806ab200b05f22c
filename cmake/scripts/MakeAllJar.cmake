cmake_minimum_required(VERSION 3.18)
# Makes the jar that carries the library of every processor given: the
# classes of the class jars, each library as it is under
# com/qel/tq/classloader/natives/<key>/, the table its launcher reads
# (natives/processors.txt: key, os.arch, byte order, the library's SHA-256,
# which names its folder in the user's cache), and a manifest whose
# Main-Class is the launcher, which loads the library it writes out to prove
# it can be loaded from there (so, from JDK 22 on, asks for native access).
# The jar is made by MakeJar.cmake, so it is the same bytes for the same
# inputs.
#   -DJAR=<jar tool> -DOUTPUT=<jar> -DSCRATCH=<folder> -DCLASS_JARS=<jar,...>
#   -DMANIFEST=<manifest to add Main-Class to> -DARCHS=<arch,...>, the keys
#   of the processor table (whose os.arch and byte order the table gives), and
#   -DLIBRARIES=<library,...>, each arch's in that order, or, for the release's,
#   -DARTIFACTS=<folder of the release's archives> -DVERSION=<version>:
#   each arch's library as its archive holds it, and OUTPUT the release's name
include(${CMAKE_CURRENT_LIST_DIR}/../modules/Unpack.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../modules/ProcessorTable.cmake)
string(REPLACE "," ";" CLASS_JARS "${CLASS_JARS}")
string(REPLACE "," ";" ARCHS "${ARCHS}")
string(REPLACE "," ";" LIBRARIES "${LIBRARIES}")
if(ARTIFACTS)
  include(${CMAKE_CURRENT_LIST_DIR}/../modules/ReleaseFiles.cmake)
  cld_release_files(release VERSION ${VERSION})
  set(OUTPUT "${ARTIFACTS}/${release_ALL_JAR}")
  foreach(arch IN LISTS ARCHS)
    cld_release_files(file VERSION ${VERSION} ARCH ${arch})
    cld_archive_library("${ARTIFACTS}/${file_ARCHIVE}" "${SCRATCH}-archives/${arch}" library)
    list(APPEND LIBRARIES "${library}")
  endforeach()
endif()
file(REMOVE_RECURSE "${SCRATCH}")
set(root "${SCRATCH}/root")
file(MAKE_DIRECTORY "${root}")
foreach(jar IN LISTS CLASS_JARS)
  cld_unpack("${jar}" "${root}" ADD)
endforeach()
file(REMOVE_RECURSE "${root}/META-INF")

set(natives "${root}/com/qel/tq/classloader/natives")
set(table "")
foreach(key library IN ZIP_LISTS ARCHS LIBRARIES)
  cld_arch_cell(os_arch ${key} os_arch)
  cld_arch_cell(byte_order ${key} byte_order)
  if(NOT EXISTS "${library}")
    message(FATAL_ERROR "no library for ${key} at ${library}")
  endif()
  file(MAKE_DIRECTORY "${natives}/${key}")
  configure_file("${library}" "${natives}/${key}/libclassloaderdump.so" COPYONLY)
  file(SHA256 "${library}" hash)
  string(APPEND table "${key} ${os_arch} ${byte_order} ${hash}\n")
endforeach()
file(WRITE "${natives}/processors.txt" "${table}")

file(READ "${MANIFEST}" manifest)
file(WRITE "${SCRATCH}/manifest.txt" "${manifest}Main-Class: com.qel.tq.classloader.AgentPath\n"
  "Enable-Native-Access: ALL-UNNAMED\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DJAR=${JAR} -DOUTPUT=${OUTPUT} -DROOT=${root}
    -DMANIFEST=${SCRATCH}/manifest.txt -DARGUMENTS=${SCRATCH}/jar.arguments
    -P ${CMAKE_CURRENT_LIST_DIR}/MakeJar.cmake
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make ${OUTPUT}")
endif()
