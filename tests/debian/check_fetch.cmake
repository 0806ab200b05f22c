cmake_minimum_required(VERSION 3.25)
# Configures tests/debian/fetch with apt speaking LANGUAGE (apt honours it
# only under a locale other than plain C, hence LANG=C.UTF-8) and checks that
# the JDK is found all the same. First it checks that apt really answers in
# that language here, without which the test could not fail: where it does
# not (no translations installed), the test is skipped, and fails with CI set.
#   -DSOURCE_DIR -DSCRATCH -DCACHE -DFEATURE -DSUITE -DLANGUAGE -DWORD=<a word apt says there>
set(speak ${CMAKE_COMMAND} -E env --unset=LC_ALL LANGUAGE=${LANGUAGE} LANG=C.UTF-8)
execute_process(COMMAND ${speak} apt-cache policy apt OUTPUT_VARIABLE policy ERROR_QUIET)
if(NOT policy MATCHES "${WORD}")
  if(DEFINED ENV{CI} AND NOT "$ENV{CI}" MATCHES "^(|0|false|no)$")
    message(FATAL_ERROR "apt does not answer in '${LANGUAGE}' here, so this test proves nothing:\n${policy}")
  endif()
  message("skipped: apt does not answer in '${LANGUAGE}' here (no translations installed)")
  return()
endif()
file(REMOVE_RECURSE "${SCRATCH}")
execute_process(COMMAND ${speak} ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/debian/fetch" -B "${SCRATCH}"
    -DCLD_DEBIAN_CACHE=${CACHE} -DCLD_FETCH_FEATURE=${FEATURE} -DCLD_FETCH_SUITE=${SUITE}
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT output MATCHES "-- fetched: ")
  message(FATAL_ERROR "with apt in '${LANGUAGE}', no JDK ${FEATURE} from ${SUITE}:\n${output}")
endif()
string(REGEX MATCH "-- fetched: [^\n]*" fetched "${output}")
message(STATUS "apt in '${LANGUAGE}': ${fetched}")
