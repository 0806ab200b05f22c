// The agent another account puts where it hopes the victim's JVM will load
// a library: it only says that it ran, so that a test sees whose code the
// JVM started.
#include <jni.h>

#include <cstdio>

extern "C" JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM*, char*, void*) {
    std::fputs("intruder's Agent_OnLoad ran\n", stderr);
    std::fflush(stderr);
    return JNI_OK;
}
