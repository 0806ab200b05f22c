# Builds for the host arch CLD_HOST_ARCH (a row of the processor table; the
# configure preset of each row sets it to its own name) with Debian's
# compiler for it, g++-<gnu type>. Where the host arch is the build
# machine's, that is a native build like any other. Otherwise it is a cross
# build, whose test programs run with the cross toolchain's own libraries,
# under qemu-user or, where the build machine's kernel runs them itself,
# through their own loader.
include(${CMAKE_CURRENT_LIST_DIR}/../modules/ProcessorTable.cmake)
if(NOT CLD_HOST_ARCH OR NOT CLD_HOST_ARCH IN_LIST CLD_ARCHS)
  list(JOIN CLD_ARCHS ", " _cld_archs)
  message(FATAL_ERROR "Set CLD_HOST_ARCH to one of ${_cld_archs}, not '${CLD_HOST_ARCH}'")
endif()
# The toolchain file is read again for every try-compile; this carries over.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CLD_HOST_ARCH)
if(CLD_HOST_ARCH STREQUAL CLD_BUILD_ARCH)
  return()
endif()

cld_arch_debian(_cld_gnu_type ${CLD_HOST_ARCH} GNU_TYPE)
cld_arch_cell(CMAKE_SYSTEM_PROCESSOR ${CLD_HOST_ARCH} cmake_processor)
set(CMAKE_SYSTEM_NAME Linux)

cld_tool(_cld_cross_cxx ${_cld_gnu_type}-g++)
if(NOT _cld_cross_cxx)
  message(FATAL_ERROR "No cross compiler for ${CLD_HOST_ARCH}: ${_cld_cross_cxx_WHY}")
endif()
set(CMAKE_C_COMPILER ${_cld_gnu_type}-gcc)
set(CMAKE_CXX_COMPILER ${_cld_gnu_type}-g++)

# Debian installs the target's libraries and headers under /usr/<gnu type>.
set(_cld_sysroot /usr/${_cld_gnu_type})
set(CMAKE_FIND_ROOT_PATH ${_cld_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

cld_arch_native(_cld_native ${CLD_HOST_ARCH})
if(_cld_native)
  file(GLOB _cld_loader ${_cld_sysroot}/lib/ld-linux*.so.*)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_cld_loader} --library-path ${_cld_sysroot}/lib)
else()
  cld_arch_cell(_cld_qemu_program ${CLD_HOST_ARCH} qemu)
  cld_tool(_cld_qemu ${_cld_qemu_program})
  if(NOT _cld_qemu)
    message(FATAL_ERROR "No emulator for ${CLD_HOST_ARCH}: ${_cld_qemu_WHY}")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_cld_qemu} -L ${_cld_sysroot})
endif()
