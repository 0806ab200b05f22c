# The processors the project builds for, one row each, keyed by the arch:
# Debian's name for the architecture, which is also the name of its configure
# preset, of its release packages and of its Maven classifier. In Debian's
# sense (dpkg-architecture's, GNU configure's), the build arch is the
# machine a build runs on and the host arch the one it makes the library
# for; a build whose two differ is a cross build. Everything the build knows
# of an arch is its row:
#   gnu type      GNU triple of Debian's cross compiler (g++-<gnu type>)
#   cmake processor   CMAKE_SYSTEM_PROCESSOR of a build for it
#   qemu          the qemu-user program that runs its code elsewhere
#   native on     build archs whose kernel runs its code without qemu, through
#                 its own loader (an x86-64 kernel runs i386 code; qemu-i386
#                 is not safe for a JIT)
#   multiarch     the folder Debian keeps its libraries in
#   musl          the folder of Debian's musl for it (empty: Debian has none)
#   JDK from      where the real-JVM suites' JDK comes from: "package",
#                 Debian's openjdk-N-jre-headless; "source", built from
#                 Debian's openjdk-N source where the archive has no JDK for
#                 it (DebianSourceJdk.cmake); "none", no JVM yet, so its
#                 unit and musl suites run alone
#   JDK suite, JDK   the suite and feature release of that JDK
#   JVM variant   the HotSpot variant a source build makes: "server" where
#                 upstream HotSpot has a port for the processor, else "zero"
#   musl suite    where musl comes from, and the sources of a JVM for it
#   musl JVM      the feature release of the JDK built for that musl from
#                 those sources (DebianSourceJdk.cmake), which the musl
#                 workflow's real-JVM suites and the release's archive run
#                 on (empty: none)
#   musl run      "run" where a program can be linked against that musl (not
#                 riscv64: trixie's crt1.o carries R_RISCV_PLT32 relocations,
#                 which bookworm's cross linker crashes on)
#   stack guard   where glibc keeps the stack protector's canary: "tls", in
#                 the thread's control block; "ld.so", in its loader, so the
#                 library keeps its own (docs/releasing.md#hardening)
#   os.arch, byte order   what a JVM on it says in its os.arch and
#                 sun.cpu.endian properties: how the all jar's launcher
#                 knows which of its libraries is this JVM's
# Empty cells stay cells.
#
# Sets CLD_ARCHS to the keys, CLD_BUILD_ARCH to the build machine's arch,
# and, in a project, CLD_HOST_ARCH to
# the host arch (the cross presets set it to their own name). A cell is read
# with cld_arch_cell(<out> <arch> <column>), the column named as above with
# "_" for blanks and dots.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Tools.cmake)
cmake_policy(SET CMP0007 NEW)
set(_cld_arch_columns gnu_type cmake_processor qemu native_on multiarch musl jdk_from
  jdk_suite jdk jvm_variant musl_suite musl_jvm musl_run stack_guard os_arch byte_order)
set(_cld_arch_rows
  # arch |gnu type            |cmake    |qemu        |native|multiarch           |musl                  |JDK from|JDK suite|JDK|JVM   |musl suite|musl|musl|stack|os.arch|byte
  #      |                    |processor|            |on    |                    |                      |        |         |   |variant|         |JVM |run |guard|       |order
  "ppc64  |powerpc64-linux-gnu  |ppc64    |qemu-ppc64  |      |powerpc64-linux-gnu  |                      |source  |bookworm |17 |server|          |    |    |tls  |ppc64  |big"
  "arm64  |aarch64-linux-gnu    |aarch64  |qemu-aarch64|      |aarch64-linux-gnu    |aarch64-linux-musl    |package |bookworm |17 |      |bookworm  |    |run |ld.so|aarch64|little"
  "armhf  |arm-linux-gnueabihf  |armv7l   |qemu-arm    |      |arm-linux-gnueabihf  |arm-linux-musleabihf  |package |bookworm |17 |      |bookworm  |    |run |ld.so|arm    |little"
  "i386   |i686-linux-gnu       |i686     |qemu-i386   |amd64 |i386-linux-gnu       |i386-linux-musl       |package |bookworm |17 |      |bookworm  |    |run |tls  |i386   |little"
  "ppc64el|powerpc64le-linux-gnu|ppc64le  |qemu-ppc64le|      |powerpc64le-linux-gnu|powerpc64le-linux-musl|package |bookworm |17 |      |bookworm  |    |run |tls  |ppc64le|little"
  "s390x  |s390x-linux-gnu      |s390x    |qemu-s390x  |      |s390x-linux-gnu      |s390x-linux-musl      |package |bookworm |17 |      |bookworm  |    |run |tls  |s390x  |big"
  "riscv64|riscv64-linux-gnu    |riscv64  |qemu-riscv64|      |riscv64-linux-gnu    |riscv64-linux-musl    |package |trixie   |21 |      |trixie    |    |    |ld.so|riscv64|little"
  "amd64  |x86_64-linux-gnu     |x86_64   |qemu-x86_64 |      |x86_64-linux-gnu     |x86_64-linux-musl     |package |bookworm |17 |server|bookworm  |17  |run |tls  |amd64  |little")

set(CLD_ARCHS "")
foreach(_cld_row IN LISTS _cld_arch_rows)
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
    message(FATAL_ERROR "'${arch}' is no arch of the processor table (cmake/modules/ProcessorTable.cmake): ${archs}")
  endif()
  if(NOT column IN_LIST _cld_arch_columns)
    message(FATAL_ERROR "The processor table has no column '${column}'")
  endif()
  set(${out} "${_cld_arch_${column}_${arch}}" PARENT_SCOPE)
endfunction()

# The build machine, as dpkg and os-release name it.
execute_process(COMMAND ${CLD_C_LOCALE} dpkg --print-architecture
  OUTPUT_VARIABLE CLD_BUILD_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _cld_status ERROR_QUIET)
if(NOT _cld_status EQUAL 0)
  set(CLD_BUILD_ARCH "")
endif()
if(CMAKE_PROJECT_NAME AND NOT CLD_HOST_ARCH)
  set(CLD_HOST_ARCH "${CLD_BUILD_ARCH}")
endif()

# ON where a program of arch runs on the build machine without qemu.
function(cld_arch_native out arch)
  cld_arch_cell(native_on ${arch} native_on)
  if(arch STREQUAL CLD_BUILD_ARCH OR CLD_BUILD_ARCH IN_LIST native_on)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# Every arch of the table but the build machine's: each is built with
# Debian's cross compiler for it, g++-<gnu type>. <out>_LACKING lists, as
# "arch|what it lacks", those whose compiler is not installed.
function(cld_cross_archs out)
  set(archs "")
  set(lacking "")
  foreach(arch IN LISTS CLD_ARCHS)
    if(arch STREQUAL CLD_BUILD_ARCH)
      continue()
    endif()
    list(APPEND archs ${arch})
    cld_arch_cell(gnu_type ${arch} gnu_type)
    cld_tool(compiler ${gnu_type}-g++)
    if(NOT compiler)
      list(APPEND lacking "${arch}|${compiler_WHY}")
    endif()
  endforeach()
  set(${out} "${archs}" PARENT_SCOPE)
  set(${out}_LACKING "${lacking}" PARENT_SCOPE)
endfunction()
