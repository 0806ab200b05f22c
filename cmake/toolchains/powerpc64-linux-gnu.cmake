# 64-bit PowerPC, big-endian (ELFv1), with Debian's cross compiler
# (g++-powerpc64-linux-gnu). Test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64)

set(CLD_TARGET_TRIPLE powerpc64-linux-gnu)
set(CMAKE_C_COMPILER ${CLD_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CLD_TARGET_TRIPLE}-g++)

# Debian installs the target's libraries and headers under /usr/<triple>.
set(CMAKE_FIND_ROOT_PATH /usr/${CLD_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-ppc64 -L /usr/${CLD_TARGET_TRIPLE})
