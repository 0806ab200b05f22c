# Every class file in JAR must carry class file version VERSION (52: Java 8),
# so that the jar loads on every JVM the library supports.
#   -DCASE=<file>: JAR VERSION SCRATCH
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Unpack.cmake)
cld_unpack("${JAR}" "${SCRATCH}")
file(GLOB_RECURSE classes "${SCRATCH}/*.class")
if(NOT classes)
  message(FATAL_ERROR "${JAR} holds no class")
endif()
foreach(class IN LISTS classes)
  file(READ "${class}" header OFFSET 0 LIMIT 8 HEX)
  string(SUBSTRING "${header}" 12 4 major)
  math(EXPR major "0x${major}")
  if(NOT major EQUAL VERSION)
    message(FATAL_ERROR "${class} has class file version ${major}, not ${VERSION}")
  endif()
  message(STATUS "${class}: class file version ${major}")
endforeach()
