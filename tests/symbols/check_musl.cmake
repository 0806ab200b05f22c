# Checks that LIBRARY loads on musl as it is: every library it needs is one
# that musl's loader stands in for itself (its libc serves them all), and
# every undefined, non-weak symbol it imports is exported by MUSL_LIBC, that
# processor's musl. glibc's checked variants (__*_chk) are the usual culprit.
#   -DREADELF -DLIBRARY -DMUSL_LIBC
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/dynamic_symbols.cmake)
execute_process(COMMAND ${CLD_C_LOCALE} "${READELF}" --dynamic --wide "${LIBRARY}"
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]+\\]" entries "${dynamic}")
set(needed "")
set(foreign "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" soname "${entry}")
  list(APPEND needed "${soname}")
  # The names musl's loader answers with its own libc.
  if(NOT soname MATCHES "^lib(c|pthread|rt|m|dl|util|xnet)\\.")
    list(APPEND foreign "${soname}")
  endif()
endforeach()

cld_dynamic_symbols("${READELF}" "${LIBRARY}" library)
cld_dynamic_symbols("${READELF}" "${MUSL_LIBC}" musl)
set(missing ${library_UNDEFINED})
if(missing AND musl_DEFINED)
  list(REMOVE_ITEM missing ${musl_DEFINED})
endif()
set(problems "")
if(foreign)
  string(APPEND problems "  needs libraries musl does not provide: ${foreign}\n")
endif()
if(missing)
  string(APPEND problems "  imports symbols ${MUSL_LIBC} does not export: ${missing}\n")
endif()
if(NOT library_UNDEFINED)
  string(APPEND problems "  readelf shows no imported symbol at all, which no build of the library has\n")
endif()
if(problems)
  message(FATAL_ERROR "${LIBRARY} would not load on musl:\n${problems}")
endif()
message(STATUS "needs ${needed}; imports ${library_UNDEFINED}: all in ${MUSL_LIBC}")
