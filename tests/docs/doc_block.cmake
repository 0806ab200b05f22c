# The one reader of the code blocks a doc marks for a test, for the CMake
# scripts and, through tests/common/doc_block.sh, the shell's.
#
#   cld_doc_block(<block out> <rest out> DOC TEXT NAME LANGUAGE)
#     the block in LANGUAGE after the first "<!-- tested: NAME -->" in TEXT
#     (the doc DOC's), and the doc's text from the mark on.
#   cld_doc_commands(<out> DOC NAME)
#     the sh block after that mark in the file DOC, each command on one
#     line (a line ending in a backslash joined with the next, the next's
#     indent dropped), as a reader would paste it.
#   cmake -DDOC=<file> -DNAME=<name> -P doc_block.cmake
#     prints cld_doc_commands' lines.
function(cld_doc_block block_out rest_out doc text name language)
  set(mark "<!-- tested: ${name} -->")
  string(FIND "${text}" "${mark}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${doc} has no mark ${mark}")
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  if(NOT rest MATCHES "```${language}\n(([^`]|`[^`])*)```")
    message(FATAL_ERROR "no ${language} block after ${mark} in ${doc}")
  endif()
  set(${block_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${rest_out} "${rest}" PARENT_SCOPE)
endfunction()

function(cld_doc_commands out doc name)
  file(READ "${doc}" text)
  get_filename_component(shown "${doc}" NAME)
  cld_doc_block(block rest "${shown}" "${text}" ${name} sh)
  string(REGEX REPLACE "\\\\\n *" " " block "${block}")
  string(REGEX REPLACE "\n$" "" block "${block}")
  set(${out} "${block}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cld_doc_commands(commands "${DOC}" "${NAME}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${commands}")
endif()
