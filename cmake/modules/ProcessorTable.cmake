# The processor table (cmake/archs.table, which says what each column holds)
# and what Debian knows of its archs.
#
# Sets CLD_ARCHS to the table's keys and, in a script or a toolchain file,
# CLD_BUILD_ARCH to dpkg's name of the build machine. A project calls
# cld_processor_facts() once it knows its compiler (see there).
#   cld_arch_cell(<out> <arch> <column>)    a cell, the column named as the
#                                           table's first row names it
#   cld_arch_debian(<out> <arch> <variable>) what dpkg-architecture -a <arch>
#                                           says of DEB_HOST_<variable> (GNU_TYPE,
#                                           MULTIARCH, ARCH_ENDIAN); <arch> may be
#                                           musl-linux-<arch>
#   cld_arch_native(<out> <arch>)           ON where its programs run here
#                                           without qemu
#   cld_defines_rows(<out> <macros>)        the rows a compiler's -dM -E text
#                                           defines every define of
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
set(CLD_ARCHS "")
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../archs.table _cld_rows REGEX "^[a-z]")
list(POP_FRONT _cld_rows _cld_arch_columns)
string(REGEX REPLACE " *\\| *" ";" _cld_arch_columns "${_cld_arch_columns}")
list(POP_FRONT _cld_arch_columns)
foreach(_cld_row IN LISTS _cld_rows)
  string(REGEX REPLACE " *\\| *" ";" _cld_row "${_cld_row}")
  string(STRIP "${_cld_row}" _cld_row)
  list(POP_FRONT _cld_row _cld_key)
  foreach(_cld_column IN LISTS _cld_arch_columns)
    list(POP_FRONT _cld_row _cld_value)
    set(_cld_arch_${_cld_column}_${_cld_key} "${_cld_value}")
  endforeach()
  list(APPEND CLD_ARCHS ${_cld_key})
endforeach()

function(cld_arch_cell out arch column)
  if(NOT arch IN_LIST CLD_ARCHS)
    list(JOIN CLD_ARCHS ", " archs)
    message(FATAL_ERROR "'${arch}' is no arch of the processor table (cmake/archs.table): ${archs}")
  endif()
  if(NOT column IN_LIST _cld_arch_columns)
    message(FATAL_ERROR "The processor table has no column '${column}'")
  endif()
  set(${out} "${_cld_arch_${column}_${arch}}" PARENT_SCOPE)
endfunction()

function(cld_arch_debian out arch variable)
  cld_tool(dpkg_architecture dpkg-architecture)
  if(NOT dpkg_architecture)
    message(FATAL_ERROR "What Debian calls ${arch} ${dpkg_architecture_WHY}")
  endif()
  # It warns that the build machine's compiler is not for that arch.
  execute_process(COMMAND ${CLD_C_LOCALE} ${dpkg_architecture} -a ${arch} -q DEB_HOST_${variable}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR value STREQUAL "")
    message(FATAL_ERROR "dpkg-architecture knows no DEB_HOST_${variable} of ${arch}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# cld_defines_rows(<out> <macros>): the rows whose defines the text <macros>
# (a compiler's -dM -E) defines all of, and <out>_DEFINED the macros it
# defines.
function(cld_defines_rows out macros)
  string(REGEX MATCHALL "#define [A-Za-z0-9_]+" defined "${macros}")
  string(REPLACE "#define " "" defined "${defined}")
  set(found "")
  foreach(arch IN LISTS CLD_ARCHS)
    string(REPLACE " " ";" wanted "${_cld_arch_defines_${arch}}")
    set(all ON)
    foreach(macro IN LISTS wanted)
      if(NOT macro IN_LIST defined)
        set(all OFF)
      endif()
    endforeach()
    if(all AND wanted)
      list(APPEND found ${arch})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
  set(${out}_DEFINED "${defined}" PARENT_SCOPE)
endfunction()

# cld_compiler_arch(<out> <what>): the row whose defines the C++ compiler
# (with the build's flags) predefines all of, "" where none is; <what>, what
# the compiler says of itself, for the line that names a processor the table
# does not hold. A row whose byte order is not the compiler's is an error in
# the table. A user's build asks nothing of Debian.
function(cld_compiler_arch out what)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -dM -E -x c++ /dev/null
    OUTPUT_VARIABLE macros ERROR_QUIET)
  cld_defines_rows(found "${macros}")
  set(defined "${found_DEFINED}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    set(found "")
  endif()
  set(order "?")
  if(macros MATCHES "#define __BYTE_ORDER__ __ORDER_([A-Z]+)_ENDIAN__")
    string(TOLOWER "${CMAKE_MATCH_1}" order)
  endif()
  if(found AND NOT _cld_arch_byte_order_${found} STREQUAL order)
    message(FATAL_ERROR "The processor table (cmake/archs.table) says ${found} is "
      "${_cld_arch_byte_order_${found}}-endian, and its compiler writes ${order}-endian code")
  endif()
  set(float "")
  if("__ARM_PCS_VFP" IN_LIST defined)
    set(float ", hard-float ABI")
  elseif("__arm__" IN_LIST defined)
    set(float ", soft-float ABI")
  endif()
  math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
  set(${out} "${found}" PARENT_SCOPE)
  set(${what} "processor ${CMAKE_SYSTEM_PROCESSOR}, ${bits}-bit pointers, ${order}-endian${float}" PARENT_SCOPE)
endfunction()

# Whether the C++ compiler builds for musl (which predefines no macro of its
# own): its target, as it names it. What only a glibc JVM can load (the
# benchmark's JVM is the build JDK's) is left out of such a build.
function(cld_compiler_is_musl out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target ERROR_QUIET)
  if(target MATCHES "musl")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# Read by a script, or by a toolchain file while project() has yet to find
# the compiler: the build machine as dpkg names it (the cross builds, the
# lab and the tests speak Debian's words). A project's own build learns its
# archs from its compiler, through cld_processor_facts.
if(NOT CMAKE_CXX_COMPILER_ID)
  execute_process(COMMAND ${CLD_C_LOCALE} dpkg --print-architecture
    OUTPUT_VARIABLE CLD_BUILD_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _cld_status ERROR_QUIET)
  if(NOT _cld_status EQUAL 0)
    set(CLD_BUILD_ARCH "")
  endif()
endif()

# cld_processor_facts(): in a project, once its compiler is known. The host
# arch is the row the compiler makes code for, and a CLD_HOST_ARCH that
# names another is an error: a library is never filed under another
# processor's name. The build arch is the host arch in a native build, and
# dpkg's name of the machine in a cross build. Sets CLD_HOST_ARCH,
# CLD_BUILD_ARCH, CLD_HOST_MACHINE and CLD_MUSL_COMPILER.
macro(cld_processor_facts)
  cld_compiler_arch(_cld_compiler_arch CLD_HOST_MACHINE)
  cld_compiler_is_musl(CLD_MUSL_COMPILER)
  if(CLD_HOST_ARCH AND _cld_compiler_arch AND NOT CLD_HOST_ARCH STREQUAL _cld_compiler_arch)
    message(FATAL_ERROR "CLD_HOST_ARCH is ${CLD_HOST_ARCH}, but the compiler makes code for "
      "${_cld_compiler_arch} (${CLD_HOST_MACHINE})")
  elseif(CLD_HOST_ARCH AND NOT _cld_compiler_arch)
    message(FATAL_ERROR "CLD_HOST_ARCH is ${CLD_HOST_ARCH}, but the compiler reports ${CLD_HOST_MACHINE}, "
      "which is no processor of the table")
  endif()
  set(CLD_HOST_ARCH "${_cld_compiler_arch}")
  if(NOT CLD_HOST_ARCH)
    message(STATUS "This build's compiler reports ${CLD_HOST_MACHINE}, which the processor table "
      "(cmake/archs.table) does not hold: the library, the jar and the header build; the all jar and "
      "the packages, which carry the table's name of it, do not")
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    set(CLD_BUILD_ARCH "${CLD_HOST_ARCH}")
  else()
    execute_process(COMMAND ${CLD_C_LOCALE} dpkg --print-architecture
      OUTPUT_VARIABLE CLD_BUILD_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _cld_status ERROR_QUIET)
    if(NOT _cld_status EQUAL 0 OR NOT CLD_BUILD_ARCH)
      message(FATAL_ERROR "A cross build speaks Debian's names for archs, and there is no dpkg here "
        "to name this machine's")
    endif()
  endif()
endmacro()

function(cld_arch_native out arch)
  cld_arch_cell(native_on ${arch} native_on)
  if(arch STREQUAL CLD_BUILD_ARCH OR CLD_BUILD_ARCH IN_LIST native_on)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()
