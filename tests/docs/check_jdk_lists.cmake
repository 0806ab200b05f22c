cmake_minimum_required(VERSION 3.25)
# Where the README, the docs and .ci/run name the test JDKs, they name the
# tree's list (cmake/modules/TestJdks.cmake), so that a JDK added or dropped
# there cannot leave them saying another. Each statement is looked for with
# the text's line breaks and indents as single blanks.
#   -DCASE=<file>: SOURCE_DIR JDKS
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)

# FILE's text, every run of blanks and line breaks one blank.
function(flat_text file out)
  file(READ "${SOURCE_DIR}/${file}" text)
  string(REGEX REPLACE "[ \t\n>]+" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

list(JOIN JDKS ", " comma)
# A list of CMake's own, which this one cannot hold as it is.
list(JOIN JDKS "@semicolon@" semicolon)
list(GET JDKS 0 oldest)
list(GET JDKS -1 newest)
# The releases after 17, which the -Xcheck:jni warning's statements name.
set(after_17 "")
foreach(feature IN LISTS JDKS)
  if(feature GREATER 17)
    list(APPEND after_17 ${feature})
  endif()
endforeach()
list(JOIN after_17 ", " after_17_comma)
list(POP_BACK after_17 last)
list(JOIN after_17 ", " after_17_or)
set(after_17_or "${after_17_or} or ${last}")

set(statements
  README.md "fetches the JDKs it tests on (${comma})"
  docs/testing.md "(default `${semicolon}`)"
  docs/testing.md "(Debian 12's 17.0.21.1, sid's 17.0.21.0.3), ${after_17_or}:"
  docs/messages.md "not on 17.0.21, ${after_17_comma}):"
  .ci/run "real JVMs ${oldest} to ${newest},")
set(failures "")
while(statements)
  list(POP_FRONT statements file sentence)
  string(REPLACE "@semicolon@" ";" sentence "${sentence}")
  flat_text(${file} text)
  string(FIND "${text}" "${sentence}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  ${file} does not say \"${sentence}\"")
  endif()
endwhile()

# The table of one run in docs/testing.md: a row for each JDK of the list.
file(STRINGS "${SOURCE_DIR}/docs/testing.md" rows REGEX "^\\| jdk[0-9]+ \\|")
set(tabled "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| jdk([0-9]+) " row "${row}")
  list(APPEND tabled ${CMAKE_MATCH_1})
endforeach()
if(NOT tabled STREQUAL JDKS)
  list(JOIN tabled ", " tabled)
  string(APPEND failures "\n  docs/testing.md's table of one run has the rows of JDKs ${tabled}, not ${comma}")
endif()

if(failures)
  message(FATAL_ERROR "The test JDKs are ${comma}; the text says otherwise:${failures}")
endif()
message(STATUS "README.md, docs/testing.md, docs/messages.md and .ci/run name JDKs ${comma}")
