cmake_minimum_required(VERSION 3.25)
# Prints, one a line, the Debian packages a machine needs beyond a compiler,
# CMake and a JDK to run every suite, the platforms run and the release:
# Tools.cmake's list, and the cross compiler of every other arch of the
# processor table. Run by .ci/run.
include(${CMAKE_CURRENT_LIST_DIR}/../modules/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../modules/Tools.cmake)
cld_build_packages(packages)
cld_cross_archs(archs)
foreach(arch IN LISTS archs)
  cld_arch_cell(gnu_type ${arch} gnu_type)
  list(APPEND packages g++-${gnu_type})
endforeach()
foreach(package IN LISTS packages)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${package}")
endforeach()
