/*
 * A JNI library of an application's own that hands Java a java.util.ArrayList
 * made by classloaderdump's list builder. It reaches the instance of
 * libclassloaderdump.so that the JVM started as its agent by that agent's
 * path (dlopen with RTLD_NOLOAD loads nothing new), which works with glibc
 * and musl alike (docs/native.md).
 */
#include <classloaderdump.h>

#include <dlfcn.h>
#include <jni.h>
#include <stddef.h>

static void throwIllegalState(JNIEnv *env, const char *message) {
    jclass type = (*env)->FindClass(env, "java/lang/IllegalStateException");
    if (type != NULL) {
        (*env)->ThrowNew(env, type, message);
    }
}

/* example.Caller.pair(agentPath, first, second): the list [first, second]. */
JNIEXPORT jobject JNICALL Java_example_Caller_pair(JNIEnv *env, jclass type, jstring agentPath, jobject first,
                                                   jobject second) {
    classloaderdump_create_array_list create;
    classloaderdump_add_object_to_array_list add;
    const char *path;
    void *agent;
    jobject list;
    (void)type;

    path = (*env)->GetStringUTFChars(env, agentPath, NULL);
    if (path == NULL) {
        return NULL;
    }
    agent = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    (*env)->ReleaseStringUTFChars(env, agentPath, path);
    if (agent == NULL) {
        throwIllegalState(env, "no agent is loaded from that path");
        return NULL;
    }
    /* POSIX's way to a function pointer from dlsym, which ISO C lacks. */
    *(void **)&create = dlsym(agent, "createArrayList");
    add = (classloaderdump_add_object_to_array_list)dlsym(agent, "addObjectToArrayList");
    /* The JVM keeps the agent loaded: the names stay valid. */
    dlclose(agent);
    if (create == NULL || add == NULL) {
        throwIllegalState(env, "that library is not classloaderdump's");
        return NULL;
    }

    list = create(env, 2);
    if (list == NULL) {
        return NULL; /* its exception is pending, and goes on to Java */
    }
    /* Set now: create returned a list. */
    (*env)->CallBooleanMethod(env, list, *add, first);
    if ((*env)->ExceptionCheck(env)) {
        return NULL;
    }
    (*env)->CallBooleanMethod(env, list, *add, second);
    if ((*env)->ExceptionCheck(env)) {
        return NULL;
    }
    return list;
}
