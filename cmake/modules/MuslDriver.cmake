# Builds tests/libc/drive_library.c against musl for one processor: with
# musl-gcc (Debian's musl-tools) for the host, with the processor's cross gcc
# and Debian's musl fetched for it (DebianMusl.cmake) for the others.
#
#   cld_musl_driver(<out> ARCH <key> DIRECTORY <dir>)
#
# adds a target that builds the program into <dir>, sets <out> to its path
# and <out>_LAUNCHER to the words that start it, joined by "^" (qemu and
# musl's loader; musl's loader alone for 32-bit x86 on a 64-bit x86 host;
# nothing for the host), <out>_LIBC to that musl's libc.so, or <out> to ""
# with <out>_WHY.
include(DebianMusl)

function(cld_musl_driver out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARCH;DIRECTORY" "")
  set(${out} "" PARENT_SCOPE)
  set(arch "${arg_ARCH}")
  set(triple "${_cld_triple_${arch}}")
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
  cld_host_arch(host_arch)
  if(NOT _cld_musl_${arch})
    set(${out}_WHY "Debian has no musl for ${arch}" PARENT_SCOPE)
    return()
  endif()
  cld_debian_musl(musl ARCH ${arch})
  if(NOT musl)
    set(${out}_WHY "${musl_WHY}" PARENT_SCOPE)
    return()
  endif()

  if(arch STREQUAL host_arch)
    find_program(CLD_MUSL_GCC musl-gcc)
    if(NOT CLD_MUSL_GCC)
      set(${out}_WHY "no musl-gcc to build the musl test program: apt-get install musl-tools" PARENT_SCOPE)
      return()
    endif()
    set(compiler ${CLD_MUSL_GCC})
    set(settings "")
    set(launcher "")
  else()
    find_program(CLD_CROSS_GCC_${triple} ${triple}-gcc)
    if(NOT CLD_CROSS_GCC_${triple})
      set(${out}_WHY "no C cross compiler for ${triple}: apt-get install gcc-${triple}" PARENT_SCOPE)
      return()
    endif()
    set(settings ${musl_GCC_SETTINGS})
    set(compiler ${CLD_CROSS_GCC_${triple}} -specs=${settings})
    set(emulator "${_cld_qemu_${arch}}")
    set(launcher "${musl_LIBC}")
    if(emulator)
      find_program(CLD_QEMU_${arch} ${emulator})
      if(NOT CLD_QEMU_${arch})
        set(${out}_WHY "needs ${emulator} to run the musl test program: apt-get install qemu-user" PARENT_SCOPE)
        return()
      endif()
      set(launcher "${CLD_QEMU_${arch}}^${musl_LIBC}")
    endif()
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
