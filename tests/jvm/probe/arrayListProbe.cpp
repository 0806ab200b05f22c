// Test-only JNI library: finds the agent library's exported list builder by
// name in the already loaded instance and calls it from Java.
#include <dlfcn.h>
#include <jni.h>

namespace {

jobject (*createArrayList)(JNIEnv*, jint) = nullptr;
jmethodID* addObjectToArrayList = nullptr;

void throwIllegalState(JNIEnv* env, const char* message) {
    jclass type = env->FindClass("java/lang/IllegalStateException");
    if (type != nullptr) {
        env->ThrowNew(type, message);
    }
}

}  // namespace

extern "C" JNIEXPORT void JNICALL
Java_com_qel_tq_classloader_jvmtest_ArrayListProbe_bind(JNIEnv* env, jclass, jstring library) {
    const char* path = env->GetStringUTFChars(library, nullptr);
    if (path == nullptr) {
        return;
    }
    // The JVM loaded the agent already; this only finds that instance.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    env->ReleaseStringUTFChars(library, path);
    if (handle == nullptr) {
        throwIllegalState(env, "the agent library is not loaded");
        return;
    }
    createArrayList = reinterpret_cast<jobject (*)(JNIEnv*, jint)>(dlsym(handle, "createArrayList"));
    addObjectToArrayList = static_cast<jmethodID*>(dlsym(handle, "addObjectToArrayList"));
    if (createArrayList == nullptr || addObjectToArrayList == nullptr) {
        throwIllegalState(env, "the agent library does not export the list builder");
    }
}

// HotSpot loads agents outside the global scope, so this finds nothing: a
// caller must name the agent's own handle.
extern "C" JNIEXPORT jboolean JNICALL
Java_com_qel_tq_classloader_jvmtest_ArrayListProbe_globalScopeHasBuilder(JNIEnv*, jclass) {
    return dlsym(RTLD_DEFAULT, "createArrayList") != nullptr ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_qel_tq_classloader_jvmtest_ArrayListProbe_addMethodIsNull(JNIEnv*, jclass) {
    return *addObjectToArrayList == nullptr ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jobject JNICALL
Java_com_qel_tq_classloader_jvmtest_ArrayListProbe_create(JNIEnv* env, jclass, jint capacity) {
    return createArrayList(env, capacity);
}

extern "C" JNIEXPORT jboolean JNICALL
Java_com_qel_tq_classloader_jvmtest_ArrayListProbe_addThroughExportedMethod(JNIEnv* env, jclass,
                                                                            jobject list,
                                                                            jobject element) {
    jboolean added = env->CallBooleanMethod(list, *addObjectToArrayList, element);
    // JDK 8's -Xcheck:jni wants the check even right before the return.
    if (env->ExceptionCheck()) {
        return JNI_FALSE;
    }
    return added;
}
