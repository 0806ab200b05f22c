# The test harness's one way to what the tests run on and this machine lacks:
# the lab (lab/provision, whose head says what it answers). Configure only
# names the questions; the build asks them, each in a target of its own that
# shows the lab's progress as it goes, and keeps each answer in a file that
# the tests read when they run. So configure needs no network and writes
# nothing to the lab's cache.
#
#   cld_lab_answer(<out> QUESTION <word>...)
#     <out>: the answer file of that question (one a question, whoever asks),
#     and <out>_TARGET the target that writes it.
#   cld_lab_answer(<out> HOME <jdk>)
#     the same for a JDK at hand, which needs no lab.
#   ... VERSION_FILE <file>: where the answer is a JDK, its java -version's
#     version and VM name go to <file> as well (jvm_version=, jvm_name=).
#
# An answer file is CMake: LAB_<NAME> for each NAME=VALUE line of the
# answer (a list where the name repeats), and LAB_WHY, the lab's
# one line on why the thing cannot be had here (empty where it can). A lab
# that fails any other way fails the build.
#
# An answer that is a JVM of another processor or C library than the
# build's (jdk ARCH, jdk musl-linux-ARCH) is what its tests run on, and a
# JVM that is not what it claims would turn all of them into tests of
# another: the test jvm.<key>.is-what-it-says checks it first (its os.arch
# the processor table's, its loader musl's), and every test on it
# (cmake/modules/TestCase.cmake) requires that test to pass.
#
#   cld_provision(<prefix> <question>...)
#     asks at configure, for a question that fetches and builds nothing
#     (maven): sets <prefix> ON and <prefix>_<NAME> for each line, or <prefix>
#     OFF with <prefix>_WHY.
include_guard(GLOBAL)

set(CLD_DEBIAN_CACHE "" CACHE PATH
  "Where the lab keeps what it fetches from Debian's archive and builds from Debian's sources (empty: where lab/provision cache says, ~/.cache/classloaderdump/debian unless XDG_CACHE_HOME is set)")
set(CLD_LAB "${CMAKE_CURRENT_LIST_DIR}/../../lab")

function(cld_lab_answer out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HOME;VERSION_FILE" "QUESTION")
  if(arg_HOME)
    set(key "home ${arg_HOME}")
  else()
    string(JOIN " " key ${arg_QUESTION})
  endif()
  string(MAKE_C_IDENTIFIER "${key}" name)
  set(answer "${PROJECT_BINARY_DIR}/lab/${name}.cmake")
  set(target cld-lab-${name})
  set(${out} "${answer}" PARENT_SCOPE)
  set(${out}_TARGET ${target} PARENT_SCOPE)
  if(TARGET ${target})
    if(arg_VERSION_FILE)
      message(FATAL_ERROR "cld_lab_answer(${key}): asked before, without VERSION_FILE")
    endif()
    return()
  endif()
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/TestCase.cmake)
  set(case "")
  cld_case_set(case PROVISION "${CLD_LAB}/provision")
  cld_case_set(case QUESTION ${arg_QUESTION})
  cld_case_set(case HOME "${arg_HOME}")
  cld_case_set(case ANSWER "${answer}")
  cld_case_set(case JAVA_HOME "${JAVA_HOME}")
  cld_case_set(case DEBIAN_CACHE "${CLD_DEBIAN_CACHE}")
  cld_case_set(case VERSION_FILE "${arg_VERSION_FILE}")
  set(case_file "${PROJECT_BINARY_DIR}/lab/${name}.question.cmake")
  set_property(GLOBAL APPEND PROPERTY CLD_GENERATED_FILES
    "${answer}" "${answer}.asked" "${answer}.lock" "${case_file}")
  file(GENERATE OUTPUT "${case_file}" CONTENT "${case}")
  # Asked again only when the question or the lab changed (a build with
  # nothing changed runs no recipe), or after cld-lab-ask-again, for a cache
  # moved or emptied since. The answer is a byproduct of the stamp, so that
  # a generator that checks every input (Ninja) knows what writes it.
  set(again "${PROJECT_BINARY_DIR}/lab/ask-again")
  if(NOT TARGET cld-lab-ask-again)
    file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/lab")
    file(TOUCH "${again}")
    add_custom_target(cld-lab-ask-again COMMAND ${CMAKE_COMMAND} -E touch "${again}"
      COMMENT "The lab: every question asked again at the next build" VERBATIM)
  endif()
  file(GLOB lab_files "${CLD_LAB}/*.sh" "${CLD_LAB}/recipes/*.sh")
  set(byproducts "${answer}")
  if(arg_VERSION_FILE)
    list(APPEND byproducts "${arg_VERSION_FILE}")
  endif()
  add_custom_command(OUTPUT "${answer}.asked"
    COMMAND ${CMAKE_COMMAND} -DCASE=${case_file} -P ${CLD_LAB}/../tests/lab/answer.cmake
    COMMAND ${CMAKE_COMMAND} -E touch "${answer}.asked"
    BYPRODUCTS ${byproducts}
    DEPENDS "${case_file}" "${again}" "${CLD_LAB}/provision" ${lab_files} "${CLD_LAB}/../tests/lab/answer.cmake"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LabAsk.cmake" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../archs.table"
      "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../packages.table"
    COMMENT "The lab: ${key}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${answer}.asked")
  list(LENGTH arg_QUESTION words)
  if(words EQUAL 2 AND arg_QUESTION MATCHES "^jdk;(.+)$")
    set(claim "${CMAKE_MATCH_1}")
    if(claim MATCHES "^musl-linux-" OR NOT claim STREQUAL CLD_BUILD_ARCH)
      _cld_lab_jvm_claim("${answer}" "${claim}")
    endif()
  endif()
endfunction()

function(_cld_lab_jvm_claim answer claim)
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ProcessorTable.cmake)
  string(REGEX REPLACE "^musl-linux-" "" arch "${claim}")
  cld_arch_cell(os_arch ${arch} os_arch)
  set(case "")
  cld_case_set(case CLAIM "${claim}")
  cld_case_set(case OS_ARCH "${os_arch}")
  cld_case_set(case READELF "${CMAKE_READELF}")
  set(name jvm.${claim}.is-what-it-says)
  cld_case_test(NAME ${name} SCRIPT ${CLD_LAB}/../tests/jvm/check_jvm_claim.cmake CASE "${case}" JDK "${answer}"
    LABELS jvm)
  set_tests_properties(${name} PROPERTIES FIXTURES_SETUP ${name})
  set_property(GLOBAL PROPERTY CLD_JVM_FIXTURE_${answer} ${name})
endfunction()

function(cld_provision prefix)
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LabAsk.cmake)
  cld_ask_lab(answer PROVISION "${CLD_LAB}/provision" JAVA_HOME "${JAVA_HOME}" DEBIAN_CACHE "${CLD_DEBIAN_CACHE}"
    QUESTION ${ARGN})
  foreach(name IN LISTS answer_NAMES)
    set(${prefix}_${name} "${answer_${name}}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_WHY "${answer_WHY}" PARENT_SCOPE)
  if(answer_WHY)
    set(${prefix} OFF PARENT_SCOPE)
  else()
    set(${prefix} ON PARENT_SCOPE)
  endif()
endfunction()
