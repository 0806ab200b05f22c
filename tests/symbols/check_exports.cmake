# Compares the defined global and weak symbols of LIBRARY's dynamic symbol
# table with EXPECTED. Matches by name and binding, not by symbol type, so
# that function descriptors of the 64-bit PowerPC ELFv1 ABI count as well.
execute_process(COMMAND "${READELF}" --dyn-syms --wide "${LIBRARY}"
  OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" rows "${table}")
set(exported "")
foreach(row IN LISTS rows)
  # Num: Value Size Type Bind Vis Ndx Name; the 64-bit little-endian POWER
  # ABI (ELFv2) puts a function's local entry offset between Vis and Ndx.
  if(row MATCHES "^ *[0-9]+: +[0-9a-fA-F]+ +[0-9]+ +[A-Z_]+ +(GLOBAL|WEAK|UNIQUE) +[A-Z_]+ +(\\[[^]]*\\] +)?([A-Z0-9]+) +([^ @]+)")
    if(NOT CMAKE_MATCH_3 STREQUAL "UND")
      list(APPEND exported "${CMAKE_MATCH_4}")
    endif()
  endif()
endforeach()
list(SORT exported)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT exported STREQUAL expected)
  set(extra ${exported})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  if(exported)
    list(REMOVE_ITEM missing ${exported})
  endif()
  message(FATAL_ERROR "exported symbols differ\n  not expected: ${extra}\n  missing: ${missing}")
endif()
message(STATUS "exports: ${exported}")
