# What the release is made of beyond its file names (ReleaseFiles.cmake):
# its archs, and whether it has a Maven set.
#
#   cld_release_archs(<out>)
# sets out to the archs the release is made for: CLD_RELEASE_ARCHS, every
# arch of the processor table unless the user names fewer, the build
# machine's first. An arch whose cross compiler or emulator is not installed
# fails configure, naming what it lacks, with CI set or not: a release does
# not leave an arch out by itself.
#
#   cld_release_inputs()
# sets, in the caller's scope, cld_release_archs (a list) and cld_archs
# (joined by ","), cld_maven, cld_faketime, cld_fakeroot and
# cld_release_options, the options packaging/release.sh takes for them.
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
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseFiles.cmake)

function(cld_release_archs out)
  set(CLD_RELEASE_ARCHS "${CLD_ARCHS}" CACHE STRING "The archs the release is made for (default: every arch of the processor table)")
  set(archs "")
  set(lacks "")
  foreach(arch IN LISTS CLD_RELEASE_ARCHS)
    if(NOT arch IN_LIST CLD_ARCHS)
      list(JOIN CLD_ARCHS ", " known)
      string(APPEND lacks "\n  ${arch}: no arch of the processor table (${known})")
      continue()
    endif()
    # A cross arch's compiler, and its emulator where it does not run here.
    set(programs "")
    if(NOT arch STREQUAL CLD_BUILD_ARCH)
      cld_arch_debian(gnu_type ${arch} GNU_TYPE)
      list(APPEND programs ${gnu_type}-g++)
      cld_arch_native(native ${arch})
      if(NOT native)
        cld_arch_cell(qemu ${arch} qemu)
        list(APPEND programs ${qemu})
      endif()
    endif()
    cld_missing_tools(needs ${programs})
    if(needs)
      list(JOIN needs "; " needs)
      string(APPEND lacks "\n  ${arch}: ${needs}")
    elseif(arch STREQUAL CLD_BUILD_ARCH)
      list(PREPEND archs ${arch})
    else()
      list(APPEND archs ${arch})
    endif()
  endforeach()
  if(lacks)
    message(SEND_ERROR "The release cannot be made for every arch it is for (-DCLD_RELEASE_ARCHS=<fewer> names "
      "fewer):${lacks}")
  endif()
  if(NOT CLD_BUILD_ARCH IN_LIST archs AND archs)
    message(SEND_ERROR "The release is made on ${CLD_BUILD_ARCH}, so CLD_RELEASE_ARCHS must hold it")
  endif()
  list(JOIN archs ", " made)
  message(STATUS "Release: for ${made}")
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
  set(why "${CLD_MAVEN_WHY}")
  if(NOT faketime)
    list(APPEND why "${faketime_WHY}")
  endif()
  list(JOIN why "; " why)
  cld_in_ci(ci)
  if(ci)
    message(SEND_ERROR "CI is set and the release lacks its Maven set: ${why}")
  else()
    message(STATUS "Release: no Maven set (${why})")
  endif()
endfunction()

macro(cld_release_inputs)
  cld_release_archs(cld_release_archs)
  list(JOIN cld_release_archs "," cld_archs)
  cld_release_maven(cld_maven)
  cld_tool(cld_faketime faketime)
  cld_tool(cld_fakeroot fakeroot)
  set(cld_release_options --source ${PROJECT_SOURCE_DIR} --java-home ${JAVA_HOME} --version ${PROJECT_VERSION}
    --archs ${cld_archs})
  if(cld_fakeroot)
    list(APPEND cld_release_options --fakeroot ${cld_fakeroot})
  endif()
  if(cld_maven)
    list(APPEND cld_release_options --maven ${cld_maven} --settings ${CLD_MAVEN_SETTINGS}
      --deploy-plugin ${CLD_MAVEN_DEPLOY_PLUGIN} --faketime ${cld_faketime})
  endif()
endmacro()
