# find_package(classloaderdump) gives two targets (docs/native.md):
#   classloaderdump::classloaderdump  the library, to link a caller with (on
#                                     glibc; on musl reach it with dlopen)
#   classloaderdump::headers          classloaderdump.h alone, for a caller
#                                     that finds the library with dlopen and
#                                     dlsym
# The header includes jni.h, which the caller's JDK brings (find_package(JNI)).
include("${CMAKE_CURRENT_LIST_DIR}/classloaderdumpTargets.cmake")
