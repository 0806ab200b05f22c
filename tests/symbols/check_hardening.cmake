cmake_minimum_required(VERSION 3.25)
# Checks that one build of the library is hardened as a distribution's own
# libraries are: a stack header that is present and not executable (without
# one the loader makes every stack of the JVM executable), a GOT made
# read-only at load (RELRO and BIND_NOW), no text relocations, the stack
# protector (which imports __stack_chk_fail) without glibc's loader's canary
# __stack_chk_guard (docs/releasing.md#hardening), and no checked __*_chk
# import, which only glibc has. The library is LIBRARY, or the one inside the
# release archive ARCHIVE (unpacked into SCRATCH).
#   -DCASE=<file>: READELF STACK_GUARD LIBRARY ARCHIVE SCRATCH
include(${CMAKE_CURRENT_LIST_DIR}/../common/case.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Tools.cmake)
if(ARCHIVE)
  include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Unpack.cmake)
  cld_archive_library("${ARCHIVE}" "${SCRATCH}" LIBRARY)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/dynamic_symbols.cmake)

foreach(part IN ITEMS program-headers dynamic)
  execute_process(COMMAND ${CLD_C_LOCALE} "${READELF}" --${part} --wide "${LIBRARY}"
    OUTPUT_VARIABLE ${part} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} --${part} failed on ${LIBRARY}")
  endif()
endforeach()
cld_dynamic_symbols("${READELF}" "${LIBRARY}" library)

set(missing "")
# Type Offset VirtAddr PhysAddr FileSiz MemSiz Flg Align: the flags are the
# letters before the alignment.
if(NOT program-headers MATCHES "\n *GNU_STACK +[^\n]* ([RWE ]+) +0x[0-9a-f]+\n")
  string(APPEND missing "  no PT_GNU_STACK header: the loader would make the stack executable\n")
else()
  string(STRIP "${CMAKE_MATCH_1}" stack_flags)
  if(NOT stack_flags STREQUAL "RW")
    string(APPEND missing "  PT_GNU_STACK is '${stack_flags}', not 'RW'\n")
  endif()
endif()
if(NOT program-headers MATCHES "\n *GNU_RELRO ")
  string(APPEND missing "  no GNU_RELRO segment (-z relro)\n")
endif()
if(NOT dynamic MATCHES "\\((BIND_NOW|FLAGS)\\)[^\n]*BIND_NOW" AND NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]* NOW")
  string(APPEND missing "  no BIND_NOW (-z now)\n")
endif()
if(dynamic MATCHES "\\(TEXTREL\\)" OR dynamic MATCHES "\\(FLAGS\\)[^\n]*TEXTREL")
  string(APPEND missing "  text relocations (TEXTREL): code that is not position-independent\n")
endif()
if(NOT "__stack_chk_fail" IN_LIST library_UNDEFINED)
  string(APPEND missing "  no stack protector: __stack_chk_fail is not imported (-fstack-protector-strong)\n")
endif()
if("__stack_chk_guard" IN_LIST library_UNDEFINED)
  string(APPEND missing "  imports __stack_chk_guard, glibc's loader's, which musl's loader cannot give\n")
endif()
set(checked ${library_UNDEFINED})
list(FILTER checked INCLUDE REGEX "_chk$")
list(REMOVE_ITEM checked __stack_chk_fail)
if(checked)
  string(APPEND missing "  checked variants that only glibc has: ${checked} (_FORTIFY_SOURCE)\n")
endif()
if(missing)
  message(FATAL_ERROR "${LIBRARY} is not hardened:\n${missing}")
endif()
if(STACK_GUARD STREQUAL "ld.so")
  set(protector "stack protector with the library's own canary")
else()
  set(protector "stack protector")
endif()
message(STATUS "${LIBRARY}: stack RW, RELRO, BIND_NOW, no TEXTREL, ${protector}, no __*_chk")
