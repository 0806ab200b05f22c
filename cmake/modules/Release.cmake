# What the release is made of beyond its file names (ReleaseFiles.cmake),
# worked out once a configure, at the top level, for the release target and
# the tests of its packages alike.
#
#   cld_release_inputs(<prefix>)
# gives its results as the caller's <prefix>_<NAME>:
#   ARCHS     the archs the release is made for, the build machine's first:
#             CLD_RELEASE_ARCHS, every arch of the processor table unless the
#             user names fewer. An arch whose cross compiler or emulator is
#             not installed fails configure, naming what it lacks, with CI
#             set or not: a release does not leave an arch out by itself.
#   MAVEN     Debian's mvn where the Maven set can be made (Maven, its plugins
#             and faketime installed), else "" with a line (an error with CI)
#   MAVEN_SETTINGS  the settings file that mvn runs offline with
#   OPTIONS   the options packaging/release.sh takes for all that
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Unavailable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianMaven.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ReleaseFiles.cmake)

function(cld_release_inputs prefix)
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
  list(JOIN archs "," joined)
  set(${prefix}_ARCHS "${archs}" PARENT_SCOPE)

  # Maven stamps its metadata with the clock: faketime sets it to the
  # release's time.
  cld_debian_maven()
  set(${prefix}_MAVEN_SETTINGS "${CLD_MAVEN_SETTINGS}" PARENT_SCOPE)
  cld_tool(faketime faketime)
  cld_tool(fakeroot fakeroot)
  set(maven "")
  if(CLD_MAVEN AND faketime)
    set(maven "${CLD_MAVEN}")
  else()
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
  endif()
  set(${prefix}_MAVEN "${maven}" PARENT_SCOPE)

  set(options --source ${PROJECT_SOURCE_DIR} --java-home ${JAVA_HOME} --version ${PROJECT_VERSION} --archs ${joined})
  if(fakeroot)
    list(APPEND options --fakeroot ${fakeroot})
  endif()
  if(maven)
    list(APPEND options --maven ${maven} --settings ${CLD_MAVEN_SETTINGS}
      --deploy-plugin ${CLD_MAVEN_DEPLOY_PLUGIN} --faketime ${faketime})
  endif()
  set(${prefix}_OPTIONS "${options}" PARENT_SCOPE)
endfunction()
