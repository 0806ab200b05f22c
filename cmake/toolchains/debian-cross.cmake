# Cross builds with Debian's cross compilers (g++-<triple>), for the
# processor CLD_PROCESSOR names by its key in the processor table (the cross
# presets set it to their own name). Test programs of the target run under
# qemu-user with the cross toolchain's own libraries, or, for 32-bit x86 on
# a 64-bit x86 host, natively through the toolchain's own loader.
include(${CMAKE_CURRENT_LIST_DIR}/../modules/ProcessorTable.cmake)
if(NOT CLD_PROCESSOR OR NOT CLD_PROCESSOR IN_LIST CLD_PROCESSORS)
  list(JOIN CLD_PROCESSORS ", " _cld_keys)
  message(FATAL_ERROR "Set CLD_PROCESSOR to one of ${_cld_keys} for a cross build, not '${CLD_PROCESSOR}'")
endif()
# The toolchain file is read again for every try-compile; this carries over.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CLD_PROCESSOR)

set(_cld_triple "${_cld_triple_${CLD_PROCESSOR}}")
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${_cld_processor_${CLD_PROCESSOR}})

find_program(_cld_cross_cxx ${_cld_triple}-g++)
if(NOT _cld_cross_cxx)
  message(FATAL_ERROR "No cross compiler for ${CLD_PROCESSOR}: apt-get install g++-${_cld_triple}")
endif()
set(CMAKE_C_COMPILER ${_cld_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_cld_triple}-g++)

# Debian installs the target's libraries and headers under /usr/<triple>.
set(_cld_sysroot /usr/${_cld_triple})
set(CMAKE_FIND_ROOT_PATH ${_cld_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT _cld_qemu_${CLD_PROCESSOR})
  # qemu-i386 is not safe for a JIT; a 64-bit x86 kernel runs the code itself.
  file(GLOB _cld_loader ${_cld_sysroot}/lib/ld-linux*.so.*)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_cld_loader} --library-path ${_cld_sysroot}/lib)
else()
  find_program(_cld_qemu ${_cld_qemu_${CLD_PROCESSOR}})
  if(NOT _cld_qemu)
    message(FATAL_ERROR "No emulator for ${CLD_PROCESSOR}: apt-get install qemu-user")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_cld_qemu_${CLD_PROCESSOR}} -L ${_cld_sysroot})
endif()
