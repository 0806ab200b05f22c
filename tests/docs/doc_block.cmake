# The code block a doc marks for a test: the block in LANGUAGE after the
# first "<!-- tested: NAME -->" in TEXT (the doc DOC's), and the doc's text
# from the mark on.
#   cld_doc_block(<block out> <rest out> DOC TEXT NAME LANGUAGE)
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
