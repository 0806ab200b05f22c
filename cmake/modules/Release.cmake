# What the release is made of, stated once: its file names (CPack names its
# packages with them; the release script and the tests find the files by
# them), its archs, and whether it has a Maven set.
#
#   cld_release_files(<prefix> VERSION <version> [ARCH <arch>])
# sets <prefix>_ALL_JAR and <prefix>_MAVEN_ZIP and, with ARCH,
# <prefix>_ARCHIVE_NAME (the .tar.gz's name without its ending, as
# CPACK_PACKAGE_FILE_NAME takes it), <prefix>_ARCHIVE and <prefix>_DEB.
#
#   cld_release_archs(<out>)
# sets out to the build machine's arch, then every cross arch whose cross
# compiler and emulator are installed. An arch whose compiler this machine's
# Debian has not (the processor table says so) is left out with a line; one
# whose packages are only not installed fails configure with CI set.
#
#   cld_release_maven(<out>)
# sets out to Debian's mvn where the Maven set can be made (Maven, its
# plugins and faketime installed), else "" with a line (an error with CI),
# and CLD_MAVEN_SETTINGS and CLD_MAVEN_DEPLOY_PLUGIN as cld_debian_maven does.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Unavailable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianMaven.cmake)

function(cld_release_files prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VERSION;ARCH" "")
  set(${prefix}_ALL_JAR classloaderdump-${arg_VERSION}-all.jar PARENT_SCOPE)
  set(${prefix}_MAVEN_ZIP classloaderdump-${arg_VERSION}-maven.zip PARENT_SCOPE)
  if(arg_ARCH)
    set(${prefix}_ARCHIVE_NAME classloaderdump-${arg_VERSION}-linux-${arg_ARCH} PARENT_SCOPE)
    set(${prefix}_ARCHIVE classloaderdump-${arg_VERSION}-linux-${arg_ARCH}.tar.gz PARENT_SCOPE)
    set(${prefix}_DEB classloaderdump_${arg_VERSION}_${arg_ARCH}.deb PARENT_SCOPE)
  endif()
endfunction()

function(cld_release_archs out)
  cld_in_ci(ci)
  set(archs ${CLD_BUILD_ARCH})
  cld_cross_archs(cross)
  foreach(lacking IN LISTS cross_LACKING)
    string(REPLACE "|" ": " lacking "${lacking}")
    message(STATUS "Release: no packages for ${lacking}")
  endforeach()
  foreach(arch IN LISTS cross)
    cld_arch_cell(gnu_type ${arch} gnu_type)
    cld_tool(compiler ${gnu_type}-g++)
    set(emulator ON)
    cld_arch_native(native ${arch})
    if(NOT native)
      cld_arch_cell(qemu ${arch} qemu)
      cld_tool(emulator ${qemu})
    endif()
    if(compiler AND emulator)
      list(APPEND archs ${arch})
    elseif(ci)
      message(SEND_ERROR "CI is set and the release lacks ${arch}: ${compiler_WHY}${emulator_WHY}")
    else()
      message(STATUS "Release: no packages for ${arch}: ${compiler_WHY}${emulator_WHY}")
    endif()
  endforeach()
  set(${out} "${archs}" PARENT_SCOPE)
endfunction()

function(cld_release_maven out)
  # Maven stamps its metadata with the clock: faketime sets it to the
  # release's time.
  cld_debian_maven()
  set(CLD_MAVEN_SETTINGS "${CLD_MAVEN_SETTINGS}" PARENT_SCOPE)
  set(CLD_MAVEN_DEPLOY_PLUGIN "${CLD_MAVEN_DEPLOY_PLUGIN}" PARENT_SCOPE)
  cld_tool(faketime faketime)
  if(CLD_MAVEN AND faketime)
    set(${out} "${CLD_MAVEN}" PARENT_SCOPE)
    return()
  endif()
  set(${out} "" PARENT_SCOPE)
  list(JOIN CLD_MAVEN_PACKAGES " " packages)
  cld_in_ci(ci)
  if(ci)
    message(SEND_ERROR "CI is set and the release lacks its Maven set: apt-get install ${packages} faketime")
  else()
    message(STATUS "Release: no Maven set (apt-get install ${packages} faketime)")
  endif()
endfunction()
