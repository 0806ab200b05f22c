cmake_minimum_required(VERSION 3.25)
# Makes a jar with the JDK's jar tool that is the same bytes wherever and
# whenever it is made: the entries in sorted order, each with the time of
# SOURCE_DATE_EPOCH (when the environment sets it; the build's time
# otherwise), and the given manifest if any.
#   -DJAR=<jar tool> -DOUTPUT=<jar> -DROOT=<folder> [-DFILES=<paths under ROOT>] [-DMANIFEST=<file>]
# Without FILES, every file below ROOT.
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT FILES)
  file(GLOB_RECURSE FILES LIST_DIRECTORIES false RELATIVE "${ROOT}" "${ROOT}/*")
endif()
list(SORT FILES)
string(TIMESTAMP date "%Y-%m-%dT%H:%M:%SZ" UTC)
set(arguments "--create\n--date=${date}\n--file=${OUTPUT}\n")
if(MANIFEST)
  string(APPEND arguments "--manifest=${MANIFEST}\n")
endif()
foreach(file IN LISTS FILES)
  string(APPEND arguments "-C\n\"${ROOT}\"\n\"${file}\"\n")
endforeach()
file(WRITE "${OUTPUT}.arguments" "${arguments}")
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${JAR}" "@${OUTPUT}.arguments" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "jar failed making ${OUTPUT}")
endif()
