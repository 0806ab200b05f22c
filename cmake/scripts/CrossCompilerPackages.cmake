cmake_minimum_required(VERSION 3.25)
# Prints, one a line, the Debian packages of the cross compilers for every
# processor of the table but the host's: what a machine needs for the
# platforms suites and the release. Run by .ci/run.
include(${CMAKE_CURRENT_LIST_DIR}/../modules/ProcessorTable.cmake)
cld_cross_processors(keys)
foreach(key IN LISTS keys)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "g++-${_cld_triple_${key}}")
endforeach()
