# What the all jar's launcher adds on standard error for the path it
# prints: a line when the path lies below a sticky folder (as /tmp is),
# naming the deepest such folder; nothing otherwise.
#   cld_launcher_note(<out> <path>)
include_guard(GLOBAL)

function(cld_launcher_note out path)
  set(folder "${path}")
  while(NOT folder STREQUAL "/")
    get_filename_component(folder "${folder}" DIRECTORY)
    execute_process(COMMAND test -k "${folder}" RESULT_VARIABLE plain)
    if(plain EQUAL 0)
      set(${out} "classloaderdump: this path lies below ${folder}, where anyone may make folders: it holds only until ${folder} is cleaned, so ask for it at every start, do not store it\n" PARENT_SCOPE)
      return()
    endif()
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()
