# What the all jar's launcher adds on standard error for a path it prints
# below the existing folder FOLDER (the folders it makes there are its own,
# never sticky): a line when FOLDER or a folder above it is sticky (as /tmp
# is), naming the deepest such folder of its real path; nothing otherwise.
#   cld_launcher_note(<out> <folder>)
include_guard(GLOBAL)

function(cld_launcher_note out folder)
  file(REAL_PATH "${folder}" folder)
  while(1)
    execute_process(COMMAND test -k "${folder}" RESULT_VARIABLE plain)
    if(plain EQUAL 0)
      set(${out} "classloaderdump: this path lies below ${folder}, where anyone may make folders: it holds only until ${folder} is cleaned, so ask for it at every start, do not store it\n" PARENT_SCOPE)
      return()
    endif()
    if(folder STREQUAL "/")
      break()
    endif()
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()
