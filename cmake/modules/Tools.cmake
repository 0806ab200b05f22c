# The programs the build and its tests run, each found one way under one
# cache name, and the Debian packages that bring them: the one list that
# .ci/run installs (cmake/scripts/BuildPackages.cmake prints it) and that
# every "apt-get install" the build suggests comes from.
#
#   cld_tool(<out> <program>)
#
# sets <out> to the program's path (cached as CLD_TOOL_<program>), or to ""
# with <out>_WHY saying "needs <program>: apt-get install <package>".
include_guard(GLOBAL)

# apt, dpkg, readelf and the rest speak the user's language, and the build
# reads what they say.
set(CLD_C_LOCALE ${CMAKE_COMMAND} -E env LC_ALL=C)

# program=package, for every program the build may need beyond a compiler,
# CMake and a JDK: the test suites', a JDK built from source, the release.
set(_cld_tool_packages
  patchelf=patchelf strace=strace musl-gcc=musl-tools lintian=lintian faketime=faketime
  fakeroot=fakeroot diffoscope=diffoscope-minimal autoconf=autoconf make=make zip=zip unzip=unzip
  file=file mvn=maven dpkg-architecture=dpkg-dev as=binutils ld=binutils bindfs=bindfs debootstrap=debootstrap)
# Packages no program stands for: Maven's plugins from Debian's repository.
set(CLD_MAVEN_PACKAGES maven libmaven-deploy-plugin-java libmaven-dependency-plugin-java
  libmaven-compiler-plugin-java libmaven-resources-plugin-java libsurefire-java junit4)
# What the tests need that no program stands for: GoogleTest and GoogleMock
# for the unit tests, the locales' sources for apt in another language.
set(CLD_TEST_PACKAGES libgtest-dev libgmock-dev locales)
# Libraries GCC itself is built with (MuslCompiler.cmake), each named by the
# header it brings: header=package.
set(CLD_GCC_BUILD_HEADERS gmp.h=libgmp-dev mpfr.h=libmpfr-dev mpc.h=libmpc-dev)

# The Debian package that brings program: qemu-user for every qemu-*, the
# cross compiler's for <gnu type>-gcc and -g++, the cross binutils for
# <gnu type>-as and -ld.
function(cld_tool_package out program)
  set(package "")
  foreach(pair IN LISTS _cld_tool_packages)
    string(FIND "${pair}" "=" at)
    string(SUBSTRING "${pair}" 0 ${at} name)
    if(name STREQUAL program)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${pair}" ${at} -1 package)
    endif()
  endforeach()
  if(NOT package AND program MATCHES "^qemu-")
    set(package qemu-user)
  elseif(NOT package AND program MATCHES "^(.*-linux-gnu[a-z]*)-g(cc|\\+\\+)$")
    set(package "g++-${CMAKE_MATCH_1}")
  elseif(NOT package AND program MATCHES "^(.*-linux-gnu[a-z]*)-(as|ld)$")
    set(package "binutils-${CMAKE_MATCH_1}")
  endif()
  set(${out} "${package}" PARENT_SCOPE)
endfunction()

function(cld_tool out program)
  string(MAKE_C_IDENTIFIER "CLD_TOOL_${program}" variable)
  find_program(${variable} ${program})
  if(${variable})
    set(${out} "${${variable}}" PARENT_SCOPE)
    set(${out}_WHY "" PARENT_SCOPE)
  else()
    cld_tool_package(package ${program})
    set(${out} "" PARENT_SCOPE)
    set(${out}_WHY "needs ${program}: apt-get install ${package}" PARENT_SCOPE)
  endif()
endfunction()

# Sets <out> to the list of why each of the programs that is missing is
# (cld_tool's reasons); empty when every one is found.
function(cld_missing_tools out)
  set(needs "")
  foreach(program IN LISTS ARGN)
    cld_tool(found ${program})
    if(NOT found)
      list(APPEND needs "${found_WHY}")
    endif()
  endforeach()
  set(${out} "${needs}" PARENT_SCOPE)
endfunction()

# Every package of the list above, for a machine that runs every suite.
function(cld_build_packages out)
  set(packages "")
  foreach(pair IN LISTS _cld_tool_packages)
    string(REGEX REPLACE "^[^=]*=" "" package "${pair}")
    list(APPEND packages ${package})
  endforeach()
  list(APPEND packages ${CLD_TEST_PACKAGES} ${CLD_MAVEN_PACKAGES} qemu-user)
  foreach(pair IN LISTS CLD_GCC_BUILD_HEADERS)
    string(REGEX REPLACE "^[^=]*=" "" package "${pair}")
    list(APPEND packages ${package})
  endforeach()
  list(REMOVE_DUPLICATES packages)
  set(${out} "${packages}" PARENT_SCOPE)
endfunction()
