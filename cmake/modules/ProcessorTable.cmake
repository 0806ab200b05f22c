# The processors the project builds for, one row each. A processor has one
# name, its key: Debian's name for the architecture, which is also the name
# of its configure preset, of its release packages and of its Maven
# classifier. Everything the build knows of a processor is its row:
#   triple        GNU triple of Debian's cross compiler (g++-<triple>)
#   processor     CMake's name for it
#   qemu          the qemu-user program that runs its code (empty: runs natively)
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
#   stack guard   where glibc keeps the stack protector's canary: "tls", in
#                 the thread's control block; "ld.so", in __stack_chk_guard,
#                 a variable of glibc's loader, which a protected library
#                 would then name as a library it needs (ld-linux-*.so),
#                 and musl's loader refuses such a library: there the
#                 library keeps a canary of its own.
#   os.arch, byte order   what a JVM on it says in its os.arch and
#                 sun.cpu.endian properties: how the all jar's launcher
#                 knows which of its libraries is this JVM's
# The row of the machine a build runs on is its host build; every other row
# is a cross build. Empty cells stay cells.
#
# Sets _cld_<column>_<key> for every cell and CLD_PROCESSORS to the keys;
# cld_host_arch and cld_build_arch give the key of the machine the build runs
# on and of the one it builds for; cld_cross_processors the keys but the
# host's.
cmake_policy(SET CMP0007 NEW)
set(_cld_processor_rows
  # key  |triple               |processor|qemu        |multiarch            |musl                  |JDK from|JDK suite|JDK|musl suite|musl run|stack guard|os.arch|byte order
  "ppc64  |powerpc64-linux-gnu  |ppc64    |qemu-ppc64  |powerpc64-linux-gnu  |                      |source  |bookworm |17 |          |        |tls        |ppc64  |big"
  "arm64  |aarch64-linux-gnu    |aarch64  |qemu-aarch64|aarch64-linux-gnu    |aarch64-linux-musl    |package |bookworm |17 |bookworm  |run     |ld.so      |aarch64|little"
  "armhf  |arm-linux-gnueabihf  |armv7l   |qemu-arm    |arm-linux-gnueabihf  |arm-linux-musleabihf  |package |bookworm |17 |bookworm  |run     |ld.so      |arm    |little"
  "i386   |i686-linux-gnu       |i686     |            |i386-linux-gnu       |i386-linux-musl       |package |bookworm |17 |bookworm  |run     |tls        |i386   |little"
  "ppc64el|powerpc64le-linux-gnu|ppc64le  |qemu-ppc64le|powerpc64le-linux-gnu|powerpc64le-linux-musl|package |bookworm |17 |bookworm  |run     |tls        |ppc64le|little"
  "s390x  |s390x-linux-gnu      |s390x    |qemu-s390x  |s390x-linux-gnu      |s390x-linux-musl      |package |bookworm |17 |bookworm  |run     |tls        |s390x  |big"
  "riscv64|riscv64-linux-gnu    |riscv64  |qemu-riscv64|riscv64-linux-gnu    |riscv64-linux-musl    |package |trixie   |21 |trixie    |        |ld.so      |riscv64|little"
  "amd64  |x86_64-linux-gnu     |x86_64   |            |x86_64-linux-gnu     |x86_64-linux-musl     |package |bookworm |17 |bookworm  |run     |tls        |amd64  |little")

set(CLD_PROCESSORS "")
foreach(_cld_row IN LISTS _cld_processor_rows)
  string(REGEX REPLACE " *\\| *" ";" _cld_row "${_cld_row}")
  string(STRIP "${_cld_row}" _cld_row)
  list(POP_FRONT _cld_row _cld_key)
  foreach(_cld_column IN ITEMS triple processor qemu multiarch musl jdk_from jdk_suite jdk_feature
      musl_suite musl_run stack_guard os_arch byte_order)
    list(POP_FRONT _cld_row _cld_value)
    set(_cld_${_cld_column}_${_cld_key} "${_cld_value}")
  endforeach()
  list(APPEND CLD_PROCESSORS ${_cld_key})
endforeach()

# The key of the machine this build runs on: Debian's name for it.
function(cld_host_arch out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C dpkg --print-architecture
    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(arch "")
  endif()
  set(${out} "${arch}" PARENT_SCOPE)
endfunction()

# The key of the processor this build makes the library for.
function(cld_build_arch out)
  if(CMAKE_CROSSCOMPILING)
    set(${out} "${CLD_PROCESSOR}" PARENT_SCOPE)
  else()
    cld_host_arch(arch)
    set(${out} "${arch}" PARENT_SCOPE)
  endif()
endfunction()

# Every key but the host's: the processors a cross build is for.
function(cld_cross_processors out)
  cld_host_arch(host)
  set(keys ${CLD_PROCESSORS})
  list(REMOVE_ITEM keys "${host}")
  set(${out} "${keys}" PARENT_SCOPE)
endfunction()
