# Reads the dynamic symbol table of file with readelf: <prefix>_DEFINED gets
# the defined global, weak and unique names, <prefix>_UNDEFINED the
# undefined global (not weak) ones, without their versions, and
# <prefix>_FACTS each defined name's "NAME TYPE BIND VISIBILITY SIZE". Matches by name
# and binding, not by symbol type, so that function descriptors of the
# 64-bit PowerPC ELFv1 ABI count as well.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/Tools.cmake)
function(cld_dynamic_symbols readelf file prefix)
  execute_process(COMMAND ${CLD_C_LOCALE} "${readelf}" --dyn-syms --wide "${file}"
    OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${readelf} failed on ${file}")
  endif()
  string(REPLACE "\n" ";" rows "${table}")
  set(defined "")
  set(undefined "")
  set(facts "")
  foreach(row IN LISTS rows)
    # Num: Value Size Type Bind Vis Ndx Name; the 64-bit little-endian POWER
    # ABI (ELFv2) puts a function's local entry offset between Vis and Ndx.
    if(row MATCHES "^ *[0-9]+: +[0-9a-fA-F]+ +([0-9]+) +([A-Z_]+) +(GLOBAL|WEAK|UNIQUE) +([A-Z_]+) +(\\[[^]]*\\] +)?([A-Z0-9]+) +([^ @]+)")
      set(size "${CMAKE_MATCH_1}")
      set(type "${CMAKE_MATCH_2}")
      set(binding "${CMAKE_MATCH_3}")
      set(visibility "${CMAKE_MATCH_4}")
      set(section "${CMAKE_MATCH_6}")
      set(name "${CMAKE_MATCH_7}")
      if(NOT section STREQUAL "UND")
        list(APPEND defined "${name}")
        list(APPEND facts "${name} ${type} ${binding} ${visibility} ${size}")
      elseif(binding STREQUAL "GLOBAL")
        list(APPEND undefined "${name}")
      endif()
    endif()
  endforeach()
  list(SORT defined)
  list(REMOVE_DUPLICATES defined)
  list(SORT undefined)
  set(${prefix}_DEFINED "${defined}" PARENT_SCOPE)
  set(${prefix}_UNDEFINED "${undefined}" PARENT_SCOPE)
  list(SORT facts)
  set(${prefix}_FACTS "${facts}" PARENT_SCOPE)
endfunction()
