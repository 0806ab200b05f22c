// Test-only library with a createArrayList of its own, which comes first in
// the process's global scope when preloaded: the listing must still use the
// library's own builder.
#include <jni.h>

extern "C" JNIEXPORT jobject createArrayList(JNIEnv*, jint) {
    return nullptr;
}
