# Builds tests/libc/drive_library.c against musl for one processor: with
# musl-gcc (Debian's musl-tools) for the build machine's arch, with the cross gcc
# and Debian's musl for it, from the lab, for the others.
#
#   cld_musl_driver(<out> ARCH <arch> DIRECTORY <dir>)
#
# adds a target that builds the program into <dir>, sets <out> to its path
# and <out>_LAUNCHER to the words that start it, joined by "^" (qemu and
# musl's loader; musl's loader alone where the build machine's kernel runs
# the code itself; nothing for the build machine's own), <out>_LIBC to that
# musl's libc.so, or <out> to "" with <out>_WHY.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Lab.cmake)

function(cld_musl_driver out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARCH;DIRECTORY" "")
  set(${out} "" PARENT_SCOPE)
  set(arch "${arg_ARCH}")
  # One program a processor, whichever directory asks first.
  if(TARGET cld-musl-driver-${arch})
    foreach(field IN ITEMS PROGRAM LAUNCHER LIBC)
      get_target_property(${field} cld-musl-driver-${arch} CLD_${field})
    endforeach()
    set(${out} "${PROGRAM}" PARENT_SCOPE)
    set(${out}_LAUNCHER "${LAUNCHER}" PARENT_SCOPE)
    set(${out}_LIBC "${LIBC}" PARENT_SCOPE)
    return()
  endif()
  cld_provision(musl musl ${arch})
  if(NOT musl)
    set(${out}_WHY "${musl_WHY}" PARENT_SCOPE)
    return()
  endif()

  if(arch STREQUAL CLD_BUILD_ARCH)
    cld_tool(compiler musl-gcc)
    if(NOT compiler)
      set(${out}_WHY "${compiler_WHY}, to build the musl test program" PARENT_SCOPE)
      return()
    endif()
    set(settings "")
    set(launcher "")
  else()
    cld_arch_debian(triple ${arch} GNU_TYPE)
    cld_tool(cross_gcc ${triple}-gcc)
    if(NOT cross_gcc)
      set(${out}_WHY "${cross_gcc_WHY}, to build the musl test program" PARENT_SCOPE)
      return()
    endif()
    set(settings ${musl_GCC_SETTINGS})
    set(compiler ${cross_gcc} -specs=${settings})
    string(REPLACE ";" "^" launcher "${musl_LAUNCHER}")
  endif()

  set(source ${PROJECT_SOURCE_DIR}/tests/libc/drive_library.c)
  set(program ${arg_DIRECTORY}/drive_library-musl-${arch})
  add_custom_command(OUTPUT ${program}
    COMMAND ${compiler} -std=c11 -O2 -Wall -Wextra -Werror
      -I${JAVA_HOME}/include -I${JAVA_HOME}/include/linux ${source} -o ${program}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/tests/common/list_creation.h
      ${PROJECT_SOURCE_DIR}/tests/common/report_line.h ${settings} COMMENT "Building the library's test program against musl for ${arch}" VERBATIM)
  add_custom_target(cld-musl-driver-${arch} ALL DEPENDS ${program})
  set_target_properties(cld-musl-driver-${arch} PROPERTIES
    CLD_PROGRAM "${program}" CLD_LAUNCHER "${launcher}" CLD_LIBC "${musl_LIBC}")
  set(${out} ${program} PARENT_SCOPE)
  set(${out}_LAUNCHER "${launcher}" PARENT_SCOPE)
  set(${out}_LIBC "${musl_LIBC}" PARENT_SCOPE)
endfunction()
