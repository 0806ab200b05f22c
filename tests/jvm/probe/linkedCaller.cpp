// Test-only JNI library that is linked with -lclassloaderdump, as a caller of
// the list builder may be on glibc: it calls whichever instance of the
// library the dynamic loader bound its libclassloaderdump.so to.
#include <classloaderdump.h>
#include <dlfcn.h>
#include <jni.h>

#include <initializer_list>

// Whether the process runs on glibc, whose loader matches a library by its
// SONAME to one already loaded from another file; musl's does not.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_qel_tq_classloader_jvmtest_LinkedCaller_onGlibc(JNIEnv*, jclass) {
    return dlsym(RTLD_DEFAULT, "gnu_get_libc_version") != nullptr ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_qel_tq_classloader_jvmtest_LinkedCaller_addMethodIsNull(JNIEnv*, jclass) {
    return addObjectToArrayList == nullptr ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_qel_tq_classloader_jvmtest_LinkedCaller_pair(JNIEnv* env, jclass, jobject first, jobject second) {
    jobject list = createArrayList(env, 2);
    if (list == nullptr) {
        return nullptr;
    }
    for (jobject element : {first, second}) {
        env->CallBooleanMethod(list, addObjectToArrayList, element);
        if (env->ExceptionCheck()) {
            return nullptr;
        }
    }
    return list;
}
