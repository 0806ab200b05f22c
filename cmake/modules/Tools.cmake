# The programs the build and its tests run, each found one way under one
# cache name, and the package of Debian's and Ubuntu's that brings each
# (cmake/packages.table).
#
#   cld_tool(<out> <program>)
# sets <out> to the program's path (cached as CLD_TOOL_<program>), or to ""
# with <out>_WHY saying "needs <program> (Debian and Ubuntu: <package>)".
#   cld_missing_tools(<out> <program>...)
# sets <out> to the reasons of those that are missing; empty when none is.
#   cld_package_of(<out> <what>)
# the package that brings a program, header or plugin the build looks for.
#   cld_packages(<out> <for>...)
# every package the table gives those groups (build, test, ci, plot).
include_guard(GLOBAL)

# apt, dpkg, readelf and the rest speak the user's language, and the build
# reads what they say.
set(CLD_C_LOCALE ${CMAKE_COMMAND} -E env LC_ALL=C)

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../packages.table _cld_package_rows REGEX "^[a-z0-9]")

function(cld_package_of out what)
  set(${out} "" PARENT_SCOPE)
  foreach(row IN LISTS _cld_package_rows)
    string(REGEX REPLACE " *\\| *" ";" row "${row}")
    list(POP_FRONT row package group)
    string(REPLACE " " ";" looked_for "${row}")
    if(what IN_LIST looked_for)
      set(${out} "${package}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

function(cld_packages out)
  set(packages "")
  foreach(row IN LISTS _cld_package_rows)
    string(REGEX REPLACE " *\\| *" ";" row "${row}")
    list(POP_FRONT row package group)
    if(group IN_LIST ARGN)
      list(APPEND packages ${package})
    endif()
  endforeach()
  set(${out} "${packages}" PARENT_SCOPE)
endfunction()

function(cld_tool out program)
  string(MAKE_C_IDENTIFIER "CLD_TOOL_${program}" variable)
  find_program(${variable} ${program})
  if(${variable})
    set(${out} "${${variable}}" PARENT_SCOPE)
    set(${out}_WHY "" PARENT_SCOPE)
  else()
    cld_package_of(package ${program})
    set(${out} "" PARENT_SCOPE)
    set(${out}_WHY "needs ${program} (Debian and Ubuntu: ${package})" PARENT_SCOPE)
  endif()
endfunction()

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
