cmake_minimum_required(VERSION 3.25)
# Asks the lab for a JDK with apt speaking LANGUAGE and checks that it is
# found all the same. apt honours LANGUAGE only under a locale
# that is neither C nor, on Debian 13, C.UTF-8, so the test compiles LOCALE
# (UTF-8) into a folder of its own with localedef, from the locales
# package's sources. First it checks that apt really answers in that
# language here, without which the test could not fail: where it does not,
# the test is skipped, and fails with CI set.
#   -DCASE=<file>: SOURCE_DIR SCRATCH CACHE ARCH FEATURE SUITE LANGUAGE LOCALE WORD
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
set(locales "${SCRATCH}-locales")
file(REMOVE_RECURSE "${locales}")
file(MAKE_DIRECTORY "${locales}")
execute_process(COMMAND localedef -i ${LOCALE} -f UTF-8 "${locales}/${LOCALE}.UTF-8"
  RESULT_VARIABLE made OUTPUT_QUIET ERROR_VARIABLE made_error)
set(speak ${CMAKE_COMMAND} -E env --unset=LC_ALL LOCPATH=${locales} LANGUAGE=${LANGUAGE} LANG=${LOCALE}.UTF-8)
execute_process(COMMAND ${speak} apt-cache policy apt OUTPUT_VARIABLE policy ERROR_QUIET)
if(NOT policy MATCHES "${WORD}")
  set(why "apt does not answer in '${LANGUAGE}' here")
  if(NOT made EQUAL 0)
    string(APPEND why " (no ${LOCALE} locale to run it in: apt-get install locales; localedef said ${made_error})")
  endif()
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Unavailable.cmake)
  cld_skip("${why}, so this test proves nothing:\n${policy}")
  return()
endif()
# The lab's cache as the build's (empty: as the environment says).
set(cache "")
if(CACHE)
  set(cache CLD_DEBIAN_CACHE=${CACHE})
endif()
execute_process(COMMAND ${speak} ${cache} ${SOURCE_DIR}/lab/provision jdk ${ARCH} ${FEATURE} ${SUITE}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "(^|\n)HOME=/")
  message(FATAL_ERROR "with apt in '${LANGUAGE}', no JDK ${FEATURE} from ${SUITE}:\n${output}${errors}")
endif()
string(REGEX MATCH "HOME=[^\n]*" fetched "${output}")
message(STATUS "apt in '${LANGUAGE}': ${fetched}")
