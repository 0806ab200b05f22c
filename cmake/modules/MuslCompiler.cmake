# A GCC that builds programs for musl (<cpu>-unknown-linux-musl): what a JDK
# built for musl (DebianSourceJdk.cmake, LIBC musl) is compiled with. Debian
# has musl-gcc, a wrapper that points the system's gcc at musl's headers, but
# no libstdc++ for musl, and HotSpot is C++; so the compiler is built once per
# machine from the GCC tarball that Debian's gcc-N-source package ships (N:
# the build's own compiler's major version, or the newest older one the
# musl suite has), without Debian's patches.
#
# The C and C++ compilers and their runtime libraries are built, nothing
# else (no bootstrap, no LTO, no sanitizers, no OpenMP). The assembler and
# the linker are Debian's binutils for the processor (the build machine's
# own, or binutils-<gnu type> for another) under the target's names: GNU as
# and ld for a processor know every ELF flavour of it. The system root
# holds musl's headers and libraries (Debian's musl-dev for the arch, the
# musl suite's) and the kernel's headers (linux-libc-dev), which musl-dev
# does without.
#
#   cld_musl_compiler(<out> ARCH <arch>)
#
# sets <out> to the folder of the compiler's programs (<triple>-gcc,
# <triple>-g++ and binutils under the same names), <out>_TRIPLE,
# <out>_SYSROOT and <out>_VERSION ("<gcc-N-source version>, musl <version>");
# or <out> to "" with <out>_WHY.
#
# Kept in <cache>/<suite>-<arch>-musl-gcc/gcc-N_<version>_<recipe>/
# {toolchain,logs}, keyed by the source versions and by this file.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/ProcessorTable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianPackages.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DebianMusl.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SourceSteps.cmake)

function(cld_musl_compiler out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ARCH" "")
  set(${out} "" PARENT_SCOPE)
  set(arch "${arg_ARCH}")
  cld_arch_cell(musl_folder ${arch} musl)
  cld_arch_cell(suite ${arch} musl_suite)
  # Debian's folder name, with the vendor part a GNU triple may leave out:
  # the JDK's configure reads its target as cpu-vendor-os, and would take
  # "linux" for the vendor and "musl" for the system.
  string(REGEX REPLACE "^([^-]+)-linux-" "\\1-unknown-linux-" triple "${musl_folder}")
  cld_arch_cell(multiarch ${arch} multiarch)
  string(REGEX REPLACE "\\..*" "" major "${CMAKE_CXX_COMPILER_VERSION}")
  set(what "GCC ${major} for ${arch}'s musl built from Debian ${suite}'s gcc-${major}-source")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT major)
    set(${out}_WHY "${what}: the build's compiler is ${CMAKE_CXX_COMPILER_ID}, not GCC, so no gcc-N-source matches it" PARENT_SCOPE)
    return()
  endif()
  if(NOT musl_folder)
    set(${out}_WHY "${what}: Debian has no musl for ${arch}" PARENT_SCOPE)
    return()
  endif()
  # Debian's binutils for the processor.
  set(binutils_prefix "")
  if(NOT arch STREQUAL CLD_BUILD_ARCH)
    cld_arch_cell(gnu_type ${arch} gnu_type)
    set(binutils_prefix "${gnu_type}-")
  endif()
  cld_missing_tools(needs make ${binutils_prefix}as ${binutils_prefix}ld)
  cld_arch_cell(build_multiarch ${CLD_BUILD_ARCH} multiarch)
  foreach(pair IN LISTS CLD_GCC_BUILD_HEADERS)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 header)
    list(GET pair 1 package)
    string(MAKE_C_IDENTIFIER "${header}" header_key)
    find_file(header_${header_key} ${header} PATHS /usr/include/${build_multiarch} /usr/include
      NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
    if(NOT header_${header_key})
      list(APPEND needs "needs ${header}: apt-get install ${package}")
    endif()
  endforeach()
  if(needs)
    list(JOIN needs "; " needs)
    set(${out}_WHY "${what}: ${needs}" PARENT_SCOPE)
    return()
  endif()

  # The build compiler's GCC where the musl suite has its source; else the
  # newest older one it has (Debian 13 builds with GCC 14, and Debian 12,
  # the suite of musl's packages, has gcc-12-source).
  set(wanted ${major})
  while(major GREATER 9)
    cld_debian_packages(gcc_source SUITE ${suite} ARCH ${CLD_BUILD_ARCH} WHAT "${what}" PACKAGES gcc-${major}-source)
    if(gcc_source)
      break()
    endif()
    math(EXPR major "${major} - 1")
  endwhile()
  if(NOT major EQUAL wanted)
    set(what "GCC ${major} for ${arch}'s musl built from Debian ${suite}'s gcc-${major}-source")
  endif()
  cld_debian_musl(musl ARCH ${arch})
  cld_debian_packages(kernel SUITE ${suite} ARCH ${arch} WHAT "${what}" PACKAGES linux-libc-dev)
  foreach(part IN ITEMS gcc_source musl kernel)
    if(NOT ${part})
      set(${out}_WHY "${${part}_WHY}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  file(GLOB tarball "${gcc_source}/usr/src/gcc-${major}/gcc-*.tar.*")
  if(NOT tarball)
    set(${out}_WHY "${what}: gcc-${major}-source ${gcc_source_VERSION} holds no GCC tarball" PARENT_SCOPE)
    return()
  endif()
  set(sources "gcc-${major}-source=${gcc_source_VERSION}\nmusl=${musl_VERSION}\nlinux-libc-dev=${kernel_VERSION}\n")
  set(version "${gcc_source_VERSION}, musl ${musl_VERSION}")
  cld_steps_open(${suite}-${arch}-musl-gcc gcc-${major} "${gcc_source_VERSION}" "${sources}")
  set(prefix "${base}/toolchain")
  set(sysroot "${prefix}/${triple}/sysroot")
  set(holds "gcc-${major} ${version} ${triple}")
  cld_cache_state(state "${base}" "${holds}")
  if(state STREQUAL "failed")
    set(${out}_WHY "${state_WHY}" PARENT_SCOPE)
    return()
  elseif(NOT state STREQUAL "done")
    cld_steps_begin()
    file(REMOVE_RECURSE "${prefix}")
    file(WRITE "${base}/sources.txt" "${sources}")

    # The system root, as a native musl system lays it out.
    file(MAKE_DIRECTORY "${sysroot}/usr/include" "${sysroot}/usr/lib" "${sysroot}/lib")
    file(COPY "${musl}/usr/include/${musl_folder}/" DESTINATION "${sysroot}/usr/include")
    file(COPY "${musl}/usr/lib/${musl_folder}/" DESTINATION "${sysroot}/usr/lib" PATTERN "*.specs" EXCLUDE)
    file(COPY "${musl_LIBC}" DESTINATION "${sysroot}/usr/lib")
    file(GLOB kernel_headers LIST_DIRECTORIES true "${kernel}/usr/include/*")
    list(REMOVE_ITEM kernel_headers "${kernel}/usr/include/${multiarch}")
    file(COPY ${kernel_headers} DESTINATION "${sysroot}/usr/include")
    file(COPY "${kernel}/usr/include/${multiarch}/asm" DESTINATION "${sysroot}/usr/include")
    # Its programs name the loader, which is musl's libc.
    file(GLOB loader RELATIVE "${musl}/lib" "${musl}/lib/ld-musl-*.so.1")
    if(loader)
      file(CREATE_LINK "../usr/lib/libc.so" "${sysroot}/lib/${loader}" SYMBOLIC)
    endif()

    # The processor's binutils, under the target's names, and where the
    # installed driver looks for its assembler and linker (else it would
    # run the build machine's own).
    file(MAKE_DIRECTORY "${prefix}/bin" "${prefix}/${triple}/bin")
    foreach(tool IN ITEMS addr2line ar as c++filt elfedit gprof ld ld.bfd nm objcopy objdump ranlib readelf
        size strings strip)
      find_program(binutil_${tool} ${binutils_prefix}${tool} NO_CACHE NO_CMAKE_FIND_ROOT_PATH)
      if(binutil_${tool})
        file(CREATE_LINK "${binutil_${tool}}" "${prefix}/bin/${triple}-${tool}" SYMBOLIC)
        file(CREATE_LINK "${binutil_${tool}}" "${prefix}/${triple}/bin/${tool}" SYMBOLIC)
      endif()
    endforeach()

    set(environment "PATH=${prefix}/bin:$ENV{PATH}")
    cld_step(unpack DIRECTORY "${work}" COMMAND ${CMAKE_COMMAND} -E tar xf "${tarball}")
    file(GLOB src LIST_DIRECTORIES true "${work}/gcc-*")
    file(MAKE_DIRECTORY "${work}/build")
    cld_step(configure DIRECTORY "${work}/build" ENVIRONMENT ${environment}
      COMMAND "${src}/configure" --prefix=${prefix} --target=${triple} --with-sysroot=${sysroot}
        --with-build-sysroot=${sysroot} --enable-languages=c,c++ --disable-bootstrap --disable-multilib
        --disable-nls --disable-lto --disable-libsanitizer --disable-libgomp --disable-libquadmath
        --disable-libitm --disable-libvtv --disable-libssp --disable-libstdcxx-pch --disable-libcc1
        --enable-threads=posix --enable-tls --enable-__cxa_atexit --enable-shared)
    cld_step(make DIRECTORY "${work}/build" ENVIRONMENT ${environment} COMMAND make -j${jobs})
    # The -dfsg tarball cuts gcc/doc/tm.texi.in (GFDL) to a stub, and
    # install would make the manual's hooks list again from it and stop.
    if(NOT failed)
      file(WRITE "${work}/build/gcc/s-tm-texi" "timestamp\n")
    endif()
    cld_step(install DIRECTORY "${work}/build" ENVIRONMENT ${environment} COMMAND make install-strip)
    if(NOT failed)
      file(WRITE "${work}/hello.cpp" "#include <string>\n#include <cstdio>\nint main() { std::string s(\"musl\"); std::puts(s.c_str()); }\n")
    endif()
    cld_step(hello DIRECTORY "${work}" ENVIRONMENT ${environment}
      COMMAND ${prefix}/bin/${triple}-g++ -O2 -static-libstdc++ -static-libgcc hello.cpp -o hello)
    if(failed)
      cld_steps_failed(${out})
      return()
    endif()
    file(REMOVE_RECURSE "${prefix}/share")
    cld_steps_done("${holds}")
  endif()
  set(${out} "${prefix}/bin" PARENT_SCOPE)
  set(${out}_TRIPLE "${triple}" PARENT_SCOPE)
  set(${out}_SYSROOT "${sysroot}" PARENT_SCOPE)
  set(${out}_VERSION "${version}" PARENT_SCOPE)
endfunction()
