// Test-only agent that needs libclassloaderdump.so (it is linked with it),
// for a command line that names it before the library's own -agentpath.
#include <classloaderdump.h>
#include <jni.h>

extern "C" JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM*, char*, void*) {
    // A use of the library, so that no linker drops it as not needed.
    volatile classloaderdump_create_array_list builder = createArrayList;
    static_cast<void>(builder);
    return JNI_OK;
}
