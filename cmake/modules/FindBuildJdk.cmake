# Picks the JDK to build with: JAVA_HOME (CMake variable or environment),
# else the JDK that owns the javac on PATH. FindJava and FindJNI then both
# look there first, so the headers and the compiler come from one JDK.
# cld_jdk_packages names the packages that bring one, where the project
# knows them.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
cld_package_of(_cld_jdk_package javac)
set(cld_jdk_packages "Debian and Ubuntu: ${_cld_jdk_package}")
if(NOT JAVA_HOME)
  # A JAVA_HOME that names no folder is a mistake to say, not a setting to
  # pass over for another JDK.
  if(NOT "$ENV{JAVA_HOME}" STREQUAL "" AND NOT IS_DIRECTORY "$ENV{JAVA_HOME}")
    message(FATAL_ERROR "JAVA_HOME is '$ENV{JAVA_HOME}', which is no folder: point it at a JDK 11 or newer, "
      "or unset it to build with the JDK of the javac on PATH")
  endif()
  if(DEFINED ENV{JAVA_HOME} AND IS_DIRECTORY "$ENV{JAVA_HOME}")
    file(TO_CMAKE_PATH "$ENV{JAVA_HOME}" _cld_home)
  else()
    find_program(_cld_javac javac)
    if(NOT _cld_javac)
      message(FATAL_ERROR "No JDK found (JAVA_HOME is not set and no javac is on PATH): install a JDK 11 "
        "or newer (${cld_jdk_packages}), or set JAVA_HOME to one")
    endif()
    get_filename_component(_cld_javac_real "${_cld_javac}" REALPATH)
    get_filename_component(_cld_bin "${_cld_javac_real}" DIRECTORY)
    get_filename_component(_cld_home "${_cld_bin}" DIRECTORY)
    unset(_cld_javac CACHE)
  endif()
  set(JAVA_HOME "${_cld_home}" CACHE PATH "JDK used to build and to run the JVM suites")
endif()
message(STATUS "Build JDK: ${JAVA_HOME}")
