# The processors the project cross-builds for, by the GNU triple of Debian's
# cross compiler (g++-<triple>): CMake's processor name, the qemu-user
# program that runs its code, Debian's architecture (empty: Debian ships no
# JDK for it), the architecture its packages are called, the multiarch
# folder Debian keeps its libraries in and the one of Debian's musl (empty:
# Debian has no musl for it). 64-bit x86, the usual host, has the last four
# too.
set(CLD_CROSS_TRIPLES powerpc64-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf i686-linux-gnu
  powerpc64le-linux-gnu s390x-linux-gnu)

set(_cld_processor_powerpc64-linux-gnu ppc64)
set(_cld_processor_powerpc64le-linux-gnu ppc64le)
set(_cld_processor_s390x-linux-gnu s390x)
set(_cld_processor_aarch64-linux-gnu aarch64)
set(_cld_processor_arm-linux-gnueabihf armv7l)
set(_cld_processor_i686-linux-gnu i686)

set(_cld_qemu_powerpc64-linux-gnu qemu-ppc64)
set(_cld_qemu_powerpc64le-linux-gnu qemu-ppc64le)
set(_cld_qemu_s390x-linux-gnu qemu-s390x)
set(_cld_qemu_aarch64-linux-gnu qemu-aarch64)
set(_cld_qemu_arm-linux-gnueabihf qemu-arm)

set(_cld_debian_arch_powerpc64le-linux-gnu ppc64el)
set(_cld_debian_arch_s390x-linux-gnu s390x)
set(_cld_debian_arch_aarch64-linux-gnu arm64)
set(_cld_debian_arch_arm-linux-gnueabihf armhf)
set(_cld_debian_arch_i686-linux-gnu i386)
set(_cld_debian_arch_x86_64-linux-gnu amd64)

# Big-endian 64-bit PowerPC is one of Debian's ports architectures.
set(_cld_package_arch_powerpc64-linux-gnu ppc64)
set(_cld_package_arch_powerpc64le-linux-gnu ppc64el)
set(_cld_package_arch_s390x-linux-gnu s390x)
set(_cld_package_arch_aarch64-linux-gnu arm64)
set(_cld_package_arch_arm-linux-gnueabihf armhf)
set(_cld_package_arch_i686-linux-gnu i386)
set(_cld_package_arch_x86_64-linux-gnu amd64)

set(_cld_multiarch_powerpc64-linux-gnu powerpc64-linux-gnu)
set(_cld_multiarch_powerpc64le-linux-gnu powerpc64le-linux-gnu)
set(_cld_multiarch_s390x-linux-gnu s390x-linux-gnu)
set(_cld_multiarch_aarch64-linux-gnu aarch64-linux-gnu)
set(_cld_multiarch_arm-linux-gnueabihf arm-linux-gnueabihf)
set(_cld_multiarch_i686-linux-gnu i386-linux-gnu)
set(_cld_multiarch_x86_64-linux-gnu x86_64-linux-gnu)

set(_cld_musl_powerpc64le-linux-gnu powerpc64le-linux-musl)
set(_cld_musl_s390x-linux-gnu s390x-linux-musl)
set(_cld_musl_aarch64-linux-gnu aarch64-linux-musl)
set(_cld_musl_arm-linux-gnueabihf arm-linux-musleabihf)
set(_cld_musl_i686-linux-gnu i386-linux-musl)
set(_cld_musl_x86_64-linux-gnu x86_64-linux-musl)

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
