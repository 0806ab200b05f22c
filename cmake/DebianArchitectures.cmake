# The processors the project builds for, one row each, by the GNU triple of
# Debian's cross compiler (g++-<triple>). The columns:
#   processor     CMake's name for it
#   qemu          the qemu-user program that runs its code (empty: runs natively)
#   debian arch   Debian's name for the architecture
#   package arch  the architecture the release's packages are called
#   multiarch     the folder Debian keeps its libraries in
#   musl          the folder of Debian's musl for it (empty: Debian has none)
#   JDK from      where the real-JVM suites' JDK comes from: "package",
#                 Debian's openjdk-N-jre-headless; "source", built from
#                 Debian's openjdk-N source where the archive has no JDK for
#                 it (DebianSourceJdk.cmake)
#   JDK suite, JDK feature   the suite and feature release of that JDK
#   musl suite    where musl comes from
#   musl run      "run" where a program can be linked against that musl (not
#                 riscv64: trixie's crt1.o carries R_RISCV_PLT32 relocations,
#                 which bookworm's cross linker crashes on)
# 64-bit x86, the usual host, is a row too, though no cross build targets it.
# Empty cells stay cells.
cmake_policy(SET CMP0007 NEW)
set(_cld_architecture_rows
  # triple               |processor|qemu        |debian |package|multiarch            |musl                  |JDK from|JDK suite|JDK|musl suite|musl run
  "powerpc64-linux-gnu   |ppc64    |qemu-ppc64  |ppc64  |ppc64  |powerpc64-linux-gnu  |                      |source  |bookworm |17 |          |"
  "aarch64-linux-gnu     |aarch64  |qemu-aarch64|arm64  |arm64  |aarch64-linux-gnu    |aarch64-linux-musl    |package |bookworm |17 |bookworm  |run"
  "arm-linux-gnueabihf   |armv7l   |qemu-arm    |armhf  |armhf  |arm-linux-gnueabihf  |arm-linux-musleabihf  |package |bookworm |17 |bookworm  |run"
  "i686-linux-gnu        |i686     |            |i386   |i386   |i386-linux-gnu       |i386-linux-musl       |package |bookworm |17 |bookworm  |run"
  "powerpc64le-linux-gnu |ppc64le  |qemu-ppc64le|ppc64el|ppc64el|powerpc64le-linux-gnu|powerpc64le-linux-musl|package |bookworm |17 |bookworm  |run"
  "s390x-linux-gnu       |s390x    |qemu-s390x  |s390x  |s390x  |s390x-linux-gnu      |s390x-linux-musl      |package |bookworm |17 |bookworm  |run"
  "riscv64-linux-gnu     |riscv64  |qemu-riscv64|riscv64|riscv64|riscv64-linux-gnu    |riscv64-linux-musl    |package |trixie   |21 |trixie    |"
  "x86_64-linux-gnu      |x86_64   |            |amd64  |amd64  |x86_64-linux-gnu     |x86_64-linux-musl     |package |bookworm |17 |bookworm  |run")

set(CLD_CROSS_TRIPLES "")
foreach(_cld_row IN LISTS _cld_architecture_rows)
  string(REGEX REPLACE " *\\| *" ";" _cld_row "${_cld_row}")
  string(STRIP "${_cld_row}" _cld_row)
  list(POP_FRONT _cld_row _cld_triple)
  foreach(_cld_column IN ITEMS processor qemu debian_arch package_arch multiarch musl
      jdk_from jdk_suite jdk_feature musl_suite musl_run)
    list(POP_FRONT _cld_row _cld_value)
    set(_cld_${_cld_column}_${_cld_triple} "${_cld_value}")
  endforeach()
  if(NOT _cld_triple STREQUAL "x86_64-linux-gnu")
    list(APPEND CLD_CROSS_TRIPLES ${_cld_triple})
  endif()
endforeach()

# The triple whose Debian architecture is arch, or "".
function(cld_triple_of_debian_arch arch out)
  set(${out} "" PARENT_SCOPE)
  foreach(triple IN LISTS CLD_CROSS_TRIPLES ITEMS x86_64-linux-gnu)
    if(_cld_debian_arch_${triple} STREQUAL arch)
      set(${out} ${triple} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
