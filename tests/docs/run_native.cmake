cmake_minimum_required(VERSION 3.25)
# Follows docs/native.md as it stands there: the block after the mark
# "<!-- tested: docs.native.BLOCK -->", run under sh in a folder of its own
# that holds a copy of examples/, once against this build installed with
# cmake --install and once against its .deb unpacked with dpkg -x (CPack
# makes it), the doc's placeholders put to that layout's files, with the
# build JDK first on PATH. The JVM it starts must print [first, second] as
# its last line. Then find_package takes the installed package as version 1
# and refuses it as 2.0.
#   -DCASE=<file>: GUIDE BLOCK CPACK BUILD SOURCE_DIR MULTIARCH JAVA_HOME SCRATCH
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
file(READ "${GUIDE}" guide)
include(${CMAKE_CURRENT_LIST_DIR}/doc_block.cmake)
cld_doc_block(command rest docs/native.md "${guide}" docs.native.${BLOCK} sh)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${SCRATCH}/prefix"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
execute_process(COMMAND "${CPACK}" -G DEB -B "${SCRATCH}/packages" --config "${BUILD}/CPackConfig.cmake"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB deb "${SCRATCH}/packages/*.deb")
if(NOT status EQUAL 0 OR NOT deb)
  message(FATAL_ERROR "cpack made no .deb:\n${output}")
endif()
execute_process(COMMAND dpkg -x "${deb}" "${SCRATCH}/deb" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg -x ${deb} failed")
endif()

set(ENV{PATH} "${JAVA_HOME}/bin:$ENV{PATH}")
unset(ENV{JAVA_TOOL_OPTIONS})
unset(ENV{PKG_CONFIG_PATH})
set(failures "")
# Each layout: its name, its prefix, its pkg-config folder, its library.
set(layouts
  install ${SCRATCH}/prefix ${SCRATCH}/prefix/lib/pkgconfig ${SCRATCH}/prefix/lib/libclassloaderdump.so
  deb ${SCRATCH}/deb/usr ${SCRATCH}/deb/usr/lib/${MULTIARCH}/pkgconfig
    ${SCRATCH}/deb/usr/lib/${MULTIARCH}/jni/libclassloaderdump.so)
while(layouts)
  list(POP_FRONT layouts name prefix pkgconfig library)
  set(run "${command}")
  string(REPLACE "/path/to/prefix/lib/pkgconfig" "${pkgconfig}" run "${run}")
  string(REPLACE "/path/to/prefix" "${prefix}" run "${run}")
  string(REPLACE "/path/to/libclassloaderdump.so" "${library}" run "${run}")
  set(work "${SCRATCH}/work-${name}")
  file(COPY "${SOURCE_DIR}/examples" DESTINATION "${work}")
  message(STATUS "docs/native.md, ${BLOCK}, ${name}:\n${run}")
  execute_process(COMMAND sh -ec "${run}" WORKING_DIRECTORY "${work}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT ${TIMEOUT})
  if(NOT status EQUAL 0 OR NOT "\n${out}" MATCHES "\n\\[first, second\\]\n$")
    string(APPEND failures "\n${name}: exit ${status}\n--- standard output\n${out}--- standard error\n${err}")
  endif()
endwhile()
if(failures)
  message(FATAL_ERROR "docs/native.md's ${BLOCK} block:${failures}")
endif()

# The version file: any 1.x, no other major version.
file(WRITE "${SCRATCH}/versions/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(versions NONE)
find_package(classloaderdump 2.0 CONFIG QUIET)
if(classloaderdump_FOUND)
  message(FATAL_ERROR \"find_package(classloaderdump 2.0) took \${classloaderdump_VERSION}\")
endif()
find_package(classloaderdump 1.0 CONFIG REQUIRED)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SCRATCH}/versions" -B "${SCRATCH}/versions/build"
    "-DCMAKE_PREFIX_PATH=${SCRATCH}/prefix"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the package's versions:\n${output}")
endif()
