# One question to the lab, as configure (Lab.cmake's cld_provision) and the
# build (tests/lab/answer.cmake) ask it, with the lab's progress shown as it
# goes.
#   cld_ask_lab(<prefix> PROVISION <lab/provision> [JAVA_HOME <jdk>] [DEBIAN_CACHE <dir>]
#     QUESTION <word>...)
# sets <prefix>_NAMES, the names of the answer's NAME=VALUE lines, and
# <prefix>_<NAME> for each (a list where the name repeats), and <prefix>_WHY,
# the lab's one line on why the thing cannot be had here (empty where it
# can). A lab that fails any other way stops with its last line.
include_guard(GLOBAL)

function(cld_ask_lab prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROVISION;JAVA_HOME;DEBIAN_CACHE" "QUESTION")
  set(environment "JAVA_HOME=${arg_JAVA_HOME}")
  if(arg_DEBIAN_CACHE)
    list(APPEND environment "CLD_DEBIAN_CACHE=${arg_DEBIAN_CACHE}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${arg_PROVISION} ${arg_QUESTION}
    OUTPUT_VARIABLE answer ERROR_VARIABLE errors ECHO_ERROR_VARIABLE RESULT_VARIABLE status)
  string(STRIP "${errors}" errors)
  string(REGEX REPLACE "^.*\n" "" last "${errors}")
  set(why "")
  if(status EQUAL 3)
    set(why "${last}")
  elseif(NOT status EQUAL 0)
    list(JOIN arg_QUESTION " " question)
    message(FATAL_ERROR "lab/provision ${question} failed (${status}): ${last}")
  endif()
  set(names "")
  string(REGEX MATCHALL "[^\n]+" lines "${answer}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Z_]+)=(.*)$")
      if(NOT CMAKE_MATCH_1 IN_LIST names)
        list(APPEND names ${CMAKE_MATCH_1})
        set(value_${CMAKE_MATCH_1} "")
      endif()
      list(APPEND value_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  foreach(name IN LISTS names)
    set(${prefix}_${name} "${value_${name}}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_WHY "${why}" PARENT_SCOPE)
endfunction()
