# Builds tests/libc/drive_library.c against musl for one processor: with
# musl-gcc (Debian's musl-tools) for the build machine's arch, with the cross gcc
# and Debian's musl for it, from the lab, for the others.
#
#   cld_musl_driver(<out> ARCH <arch> DIRECTORY <dir>)
#
# adds a target that builds the program into <dir> once the lab has musl,
# and sets <out> to its path and <out>_ANSWER to the lab's answer for that
# musl (its libc.so, and the words that start the program: qemu and musl's
# loader, musl's loader alone where the build machine's kernel runs the code
# itself, nothing for the build machine's own), or <out> to "" with <out>_WHY
# where the compiler is missing.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Lab.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TestCase.cmake)

function(cld_musl_driver out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARCH;DIRECTORY" "")
  set(${out} "" PARENT_SCOPE)
  set(arch "${arg_ARCH}")
  cld_lab_answer(musl QUESTION musl ${arch})
  set(${out}_ANSWER "${musl}" PARENT_SCOPE)
  # One program a processor, whichever directory asks first.
  if(TARGET cld-musl-driver-${arch})
    get_target_property(program cld-musl-driver-${arch} CLD_PROGRAM)
    set(${out} "${program}" PARENT_SCOPE)
    return()
  endif()

  # musl-gcc brings its own settings; a cross gcc gets the lab's musl's.
  set(with_settings OFF)
  set(gcc musl-gcc)
  if(NOT arch STREQUAL CLD_BUILD_ARCH)
    set(with_settings ON)
    cld_arch_debian(triple ${arch} GNU_TYPE)
    set(gcc ${triple}-gcc)
  endif()
  cld_tool(compiler ${gcc})
  if(NOT compiler)
    set(${out}_WHY "${compiler_WHY}, to build the musl test program" PARENT_SCOPE)
    return()
  endif()

  set(source ${PROJECT_SOURCE_DIR}/tests/libc/drive_library.c)
  set(program ${arg_DIRECTORY}/drive_library-musl-${arch})
  set(case "")
  cld_case_set(case COMPILER ${compiler})
  cld_case_set(case WITH_SETTINGS ${with_settings})
  cld_case_set(case ARGUMENTS -std=c11 -O2 -Wall -Wextra -Werror -I${JAVA_HOME}/include -I${JAVA_HOME}/include/linux
    ${source} -o ${program})
  cld_case_set(case PROGRAM ${program})
  cld_case_set(case LAB_ANSWER ${musl})
  set(case_file ${arg_DIRECTORY}/drive_library-musl-${arch}.cmake)
  file(GENERATE OUTPUT ${case_file} CONTENT "${case}")
  # Built again when the lab's answer changes (a new musl, its settings file).
  add_custom_command(OUTPUT ${program}.stamp
    COMMAND ${CMAKE_COMMAND} -DCASE=${case_file} -P ${PROJECT_SOURCE_DIR}/tests/libc/build_driver.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${program}.stamp
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/tests/common/list_creation.h
      ${PROJECT_SOURCE_DIR}/tests/common/report_line.h ${musl} ${case_file}
    COMMENT "Building the library's test program against musl for ${arch}" VERBATIM)
  add_custom_target(cld-musl-driver-${arch} ALL DEPENDS ${program}.stamp)
  add_dependencies(cld-musl-driver-${arch} ${musl_TARGET})
  set_target_properties(cld-musl-driver-${arch} PROPERTIES CLD_PROGRAM "${program}")
  set(${out} ${program} PARENT_SCOPE)
endfunction()
