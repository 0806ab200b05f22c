// The agent another account puts where it hopes the victim's JVM will load
// a library: it only says that it ran, so that a test sees whose code the
// JVM started. Its constructor speaks as well: code runs as soon as a
// library is mapped, so a System.load of it (the launcher's own test load,
// say) is caught too, not only a JVM that starts it as an agent.
#include <jni.h>

#include <cstdio>

__attribute__((constructor)) static void announce_load() {
    std::fputs("intruder's library was loaded\n", stderr);
    std::fflush(stderr);
}

extern "C" JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM*, char*, void*) {
    std::fputs("intruder's Agent_OnLoad ran\n", stderr);
    std::fflush(stderr);
    return JNI_OK;
}
