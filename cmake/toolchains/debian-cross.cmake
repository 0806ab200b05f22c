# Cross builds with Debian's cross compilers (g++-<triple>), for the target
# named by CLD_TARGET_TRIPLE. Test programs of the target run under qemu-user
# with the cross toolchain's own libraries, or, for 32-bit x86 on a 64-bit x86
# host, natively through the toolchain's own loader.
if(NOT CLD_TARGET_TRIPLE)
  message(FATAL_ERROR "Set CLD_TARGET_TRIPLE (for instance s390x-linux-gnu) for a cross build")
endif()
# The toolchain file is read again for every try-compile; this carries over.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CLD_TARGET_TRIPLE)

include(${CMAKE_CURRENT_LIST_DIR}/../DebianArchitectures.cmake)

set(_cld_processor "${_cld_processor_${CLD_TARGET_TRIPLE}}")
if(NOT _cld_processor OR NOT CLD_TARGET_TRIPLE IN_LIST CLD_CROSS_TRIPLES)
  list(JOIN CLD_CROSS_TRIPLES ", " _cld_triples)
  message(FATAL_ERROR "No cross target ${CLD_TARGET_TRIPLE}: one of ${_cld_triples}")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${_cld_processor})

find_program(_cld_cross_cxx ${CLD_TARGET_TRIPLE}-g++)
if(NOT _cld_cross_cxx)
  message(FATAL_ERROR "No cross compiler for ${CLD_TARGET_TRIPLE}: apt-get install g++-${CLD_TARGET_TRIPLE}")
endif()
set(CMAKE_C_COMPILER ${CLD_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CLD_TARGET_TRIPLE}-g++)

# Debian installs the target's libraries and headers under /usr/<triple>.
set(_cld_sysroot /usr/${CLD_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${_cld_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(CLD_TARGET_TRIPLE STREQUAL "i686-linux-gnu")
  # qemu-i386 is not safe for a JIT; a 64-bit x86 kernel runs the code itself.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_cld_sysroot}/lib/ld-linux.so.2 --library-path ${_cld_sysroot}/lib)
else()
  find_program(_cld_qemu ${_cld_qemu_${CLD_TARGET_TRIPLE}})
  if(NOT _cld_qemu)
    message(FATAL_ERROR "No emulator for ${CLD_TARGET_TRIPLE}: apt-get install qemu-user")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_cld_qemu_${CLD_TARGET_TRIPLE}} -L ${_cld_sysroot})
endif()

set(CLD_PACKAGE_ARCH "${_cld_package_arch_${CLD_TARGET_TRIPLE}}")
set(CLD_PACKAGE_MULTIARCH "${_cld_multiarch_${CLD_TARGET_TRIPLE}}")
