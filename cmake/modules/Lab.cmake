# The test harness's one way to what the tests run on and this machine lacks:
# it asks the lab (lab/provision, whose head says what it answers), once a
# configure for each question.
#
#   cld_provision(<prefix> <question>...)
#
# sets <prefix> ON and, for each NAME=VALUE line of the answer, <prefix>_NAME
# (a list where the name repeats; unset where the answer has none, as a JDK
# that runs natively has no LAUNCHER), with <prefix>_NAMES listing them; or
# <prefix> OFF with <prefix>_WHY, the lab's one line on why the thing cannot
# be had here. A lab that fails any other way stops the configure.
include_guard(GLOBAL)

set(CLD_DEBIAN_CACHE "" CACHE PATH
  "Where the lab keeps what it fetches from Debian's archive and builds from Debian's sources (empty: ~/.cache/classloaderdump/debian, under XDG_CACHE_HOME where that is set)")

function(cld_provision prefix)
  string(JOIN " " question ${ARGN})
  string(MAKE_C_IDENTIFIER "CLD_LAB_${question}" memo)
  get_property(asked GLOBAL PROPERTY ${memo} SET)
  if(asked)
    get_property(status GLOBAL PROPERTY ${memo}_STATUS)
    get_property(answer GLOBAL PROPERTY ${memo})
    get_property(errors GLOBAL PROPERTY ${memo}_ERRORS)
  else()
    set(environment "JAVA_HOME=${JAVA_HOME}")
    if(CLD_DEBIAN_CACHE)
      list(APPEND environment "CLD_DEBIAN_CACHE=${CLD_DEBIAN_CACHE}")
    endif()
    # The lab's progress shows as it goes; its last line is the reason.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${CLD_LAB}/provision ${ARGN}
      OUTPUT_VARIABLE answer ERROR_VARIABLE errors ECHO_ERROR_VARIABLE RESULT_VARIABLE status)
    set_property(GLOBAL PROPERTY ${memo} "${answer}")
    set_property(GLOBAL PROPERTY ${memo}_STATUS "${status}")
    set_property(GLOBAL PROPERTY ${memo}_ERRORS "${errors}")
  endif()
  # What an earlier answer to the same prefix set goes: a loop over archs
  # asks with one prefix.
  foreach(name IN LISTS ${prefix}_NAMES)
    unset(${prefix}_${name} PARENT_SCOPE)
  endforeach()
  set(${prefix}_NAMES "" PARENT_SCOPE)
  string(STRIP "${errors}" errors)
  string(REGEX REPLACE "^.*\n" "" why "${errors}")
  if(status EQUAL 3)
    set(${prefix} OFF PARENT_SCOPE)
    set(${prefix}_WHY "${why}" PARENT_SCOPE)
    return()
  elseif(NOT status EQUAL 0)
    message(FATAL_ERROR "lab/provision ${question} failed (${status}): ${why}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${answer}")
  set(names "")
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
  set(${prefix} ON PARENT_SCOPE)
  set(${prefix}_WHY "" PARENT_SCOPE)
endfunction()
set(CLD_LAB "${CMAKE_CURRENT_LIST_DIR}/../../lab")
