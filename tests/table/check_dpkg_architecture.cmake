cmake_minimum_required(VERSION 3.25)
# Every row of the processor table against what dpkg-architecture knows of
# that arch: its GNU type, multiarch folder and byte order.
#   -DDPKG_ARCHITECTURE=<dpkg-architecture>
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/modules/ProcessorTable.cmake)
set(faults "")
foreach(arch IN LISTS CLD_ARCHS)
  set(said "")
  foreach(pair IN ITEMS gnu_type=DEB_HOST_GNU_TYPE multiarch=DEB_HOST_MULTIARCH byte_order=DEB_HOST_ARCH_ENDIAN)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 column)
    list(GET pair 1 variable)
    cld_arch_cell(cell ${arch} ${column})
    # It warns that the build machine's compiler is not for that arch.
    execute_process(COMMAND ${CLD_C_LOCALE} ${DPKG_ARCHITECTURE} -a ${arch} -q ${variable}
      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT value STREQUAL cell)
      string(APPEND faults "\n  ${arch}: ${column} is '${cell}', dpkg-architecture says ${variable}='${value}'")
    endif()
    string(APPEND said " ${column}=${value}")
  endforeach()
  message(STATUS "${arch}:${said}")
endforeach()
if(faults)
  message(FATAL_ERROR "The processor table disagrees with dpkg-architecture:${faults}")
endif()
