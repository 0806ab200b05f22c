cmake_minimum_required(VERSION 3.18)
# Makes a jar with the JDK's jar tool that is the same bytes wherever and
# whenever it is made: the entries in sorted order, each with the time of
# SOURCE_DATE_EPOCH (when the environment sets it; the build's time
# otherwise), and the given manifest if any.
#   -DJAR=<jar tool> -DOUTPUT=<jar> -DROOT=<folder> [-DFILES=<paths under ROOT>]
#   [-DMANIFEST=<file> | -DNO_MANIFEST=ON] [-DARGUMENTS=<argument file to write, OUTPUT.arguments>]
# Without FILES, every file below ROOT. With NO_MANIFEST the result is a
# plain zip.
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT FILES)
  file(GLOB_RECURSE FILES LIST_DIRECTORIES false RELATIVE "${ROOT}" "${ROOT}/*")
endif()
list(SORT FILES)
# jar dates its entries (--date) from JDK 17 on; an older one's jar holds
# the files' own times, and is the same bytes only where they are.
execute_process(COMMAND "${JAR}" --version OUTPUT_VARIABLE said ERROR_VARIABLE said)
set(arguments "--create\n--file=${OUTPUT}\n")
if(said MATCHES "jar ([0-9]+)" AND CMAKE_MATCH_1 GREATER_EQUAL 17)
  string(TIMESTAMP date "%Y-%m-%dT%H:%M:%SZ" UTC)
  string(APPEND arguments "--date=${date}\n")
endif()
if(MANIFEST)
  string(APPEND arguments "--manifest=${MANIFEST}\n")
elseif(NO_MANIFEST)
  string(APPEND arguments "--no-manifest\n")
endif()
foreach(file IN LISTS FILES)
  string(APPEND arguments "-C\n\"${ROOT}\"\n\"${file}\"\n")
endforeach()
if(NOT ARGUMENTS)
  set(ARGUMENTS "${OUTPUT}.arguments")
endif()
file(WRITE "${ARGUMENTS}" "${arguments}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${JAR}" "@${ARGUMENTS}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "jar failed making ${OUTPUT}")
endif()
