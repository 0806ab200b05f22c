// Tells Java code which classes a class loader holds as their initiating
// loader.
//
// One loaded instance of this library plays two roles at once: the JVMTI agent
// the JVM starts with -agentpath, and the native half of the Java class
// com.qel.tq.classloader.ClassLoaderDump. Both roles meet in the state below;
// the natives find a JVMTI environment only when the JVM started this very
// instance as an agent.
//
// The library allocates nothing itself and never ends the process or throws
// into Java: every failure becomes one line on standard error and the caller
// carries on with what it has.

#include <jni.h>
#include <jvmti.h>

#include "classloaderdump.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdio>

#ifdef CLD_OWN_STACK_GUARD
#include <sys/auxv.h>

#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Stack protector's canary
// ---------------------------------------------------------------------------
// On some processors (arm64, armhf, riscv64) the compiler's stack checks read
// the canary from the global __stack_chk_guard, which glibc defines in its
// loader: bound there, the library would name ld-linux-*.so as a library it
// needs, and musl's loader refuses it. So the library keeps a canary of its
// own, hidden, to which its checks bind. It is set from the kernel's random
// bytes while the library is being loaded, before any of its protected
// functions can run; its first byte stays 0, as glibc's does, so that a
// string overflow cannot copy it out. The function that sets it carries no
// check of its own, which would see the canary change under it.
extern "C" {
__attribute__((visibility("hidden"))) std::uintptr_t __stack_chk_guard = 0;
}

__attribute__((constructor, no_stack_protector)) static void seedStackGuard() {
    const auto* random = reinterpret_cast<const unsigned char*>(getauxval(AT_RANDOM));
    if (random == nullptr) {
        return;
    }
    unsigned char bytes[sizeof(std::uintptr_t)];
    std::memcpy(bytes, random, sizeof bytes);
    bytes[0] = 0;
    std::memcpy(&__stack_chk_guard, bytes, sizeof bytes);
}
#endif

// ---------------------------------------------------------------------------
// Shared state
// ---------------------------------------------------------------------------

// Trace switch: 0 is off, any other value is on. Java threads set and clear
// it without a lock, so every access is one relaxed atomic 32-bit access;
// no other data is ordered by it. Constant-initialised, so it is 0 before any
// code of the library runs.
static std::atomic<jint> debug{0};
static_assert(std::atomic<jint>::is_always_lock_free, "the trace switch must need no lock");

// Written once by Agent_OnLoad on the JVM's start-up thread, before any Java
// thread exists (thread start orders those writes before every later read),
// and never cleared. Null for the life of the process when the JVM never
// started this instance as an agent.
static jvmtiEnv* jvmti = nullptr;
static jrawMonitorID classLock = nullptr;

// The method ID of ArrayList.add(Object), refreshed by every createArrayList.
// Exported under its plain name with its plain type for other native code in
// the process (classloaderdump.h); inside the library every access goes
// through atomic_ref, since threads store and load it without a common lock.
extern "C" {
JNIEXPORT jmethodID addObjectToArrayList;
}
static_assert(std::atomic_ref<jmethodID>::required_alignment <= alignof(jmethodID) &&
                  std::atomic_ref<jmethodID>::is_always_lock_free,
              "addObjectToArrayList must be usable through atomic_ref as declared");

// ---------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------
// Every line leaves through one unformatted stdio call on the unbuffered
// standard error, which both glibc and musl turn into one write or writev,
// so lines written by different threads, or by the JVM itself, at once never
// split one another. A line with values is formatted into a buffer first:
// musl's formatted writes hand each piece of the format to the kernel as it
// comes. Each line is flushed before anything else happens, so that it is out
// even if the JVM dies next. Results of writing and flushing are deliberately
// ignored: there is nowhere left to report them.

static void writeLine(const char* text) {
    std::fputs(text, stderr);
}

static void flushLines() {
    std::fflush(stderr);
}

// Error lines go out through these whatever the trace switch holds.
static void emitLine(const char* text) {
    writeLine(text);
    flushLines();
}

// Longer than any error line a JVM and this source can make; a longer one
// (a build with a very long source path) is cut, keeping its newline.
constexpr std::size_t lineLimit = 1024;

__attribute__((format(printf, 1, 2)))
static void emitLinef(const char* format, ...) {
    char line[lineLimit];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length < 0) {
        // No C library fails on these formats; should one, the bare format
        // still tells which report it was.
        emitLine(format);
        return;
    }
    if (static_cast<std::size_t>(length) >= sizeof line) {
        line[sizeof line - 2] = '\n';
    }
    emitLine(line);
}

static bool tracing() {
    return debug.load(std::memory_order_relaxed) != 0;
}

// The switch is read afresh at every line, so a setDebug from another thread
// takes effect at the next line, not at the next call.
static void traceLine(const char* text) {
    if (tracing()) {
        emitLine(text);
    }
}

// Reports the result of a JVMTI call made at file:line. Success costs one
// comparison; the trace switch plays no part. Contract: env is non-null.
static void checkJvmtiError(jvmtiEnv* env, jvmtiError error, const char* file, int line) {
    if (error == JVMTI_ERROR_NONE) {
        return;
    }
    char* name = nullptr;
    jvmtiError nameError = env->GetErrorName(error, &name);
    if (nameError != JVMTI_ERROR_NONE) {
        // Nothing was handed out, so there is nothing to give back.
        emitLinef("ERROR: JVMTI GetErrorName error err=%d\n", nameError);
        return;
    }
    emitLinef("ERROR: JVMTI error err=%d(%s) in %s:%d\n", error, name, file, line);
    env->Deallocate(reinterpret_cast<unsigned char*>(name));
}

// ---------------------------------------------------------------------------
// The class lock
// ---------------------------------------------------------------------------
// Each reports at its own line, so a report tells entering from leaving.
// Neither tells the caller whether it worked: a listing goes on either way.

static void enterAgentMonitor(jvmtiEnv* env) {
    jvmtiError error = env->RawMonitorEnter(classLock);
    checkJvmtiError(env, error, __FILE__, __LINE__);
}

static void exitAgentMonitor(jvmtiEnv* env) {
    jvmtiError error = env->RawMonitorExit(classLock);
    checkJvmtiError(env, error, __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------
// The agent
// ---------------------------------------------------------------------------

static void JNICALL callbackVMInit(jvmtiEnv*, JNIEnv*, jthread) {
    if (tracing()) {
        emitLine(">callbackVMInit \n");
        emitLine("<callbackVMInit \n");
    }
}

static void JNICALL callbackVMDeath(jvmtiEnv*, JNIEnv*) {
    if (tracing()) {
        emitLine(">callbackVMDeath \n");
        emitLine("<callbackVMDeath \n");
    }
}

// Runs once on the JVM's start-up thread. Only a missing environment fails
// the load: without one the natives could never answer, and the JVM ends its
// start-up on -1. Everything after GetEnv is reported and passed over. The
// option string is accepted and ignored, null included.
JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char*, void*) {
    traceLine("> Agent_Onload\n");

    jint envResult = vm->GetEnv(reinterpret_cast<void**>(&jvmti), JVMTI_VERSION_1_0);
    if (envResult != JNI_OK || jvmti == nullptr) {
        emitLine("\nGETENV returned null or Error value\n");
        return JNI_ERR;
    }

    jvmtiEventCallbacks callbacks{};
    callbacks.VMInit = &callbackVMInit;
    callbacks.VMDeath = &callbackVMDeath;
    jvmtiError error = jvmti->SetEventCallbacks(&callbacks, static_cast<jint>(sizeof callbacks));
    traceLine("E Set Event Notification for VM Death and VM Init\n");
    checkJvmtiError(jvmti, error, __FILE__, __LINE__);

    error = jvmti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_VM_INIT, nullptr);
    checkJvmtiError(jvmti, error, __FILE__, __LINE__);
    error = jvmti->SetEventNotificationMode(JVMTI_ENABLE, JVMTI_EVENT_VM_DEATH, nullptr);
    checkJvmtiError(jvmti, error, __FILE__, __LINE__);

    // A failure leaves classLock null; every later enter and exit then
    // reports it, which is where a user can act on it.
    traceLine("E Createing Raw Monitor\n");
    jvmti->CreateRawMonitor("classLock", &classLock);

    traceLine("< Agent_Onload\n");
    return JNI_OK;
}

// The environment is never given back and neither global is cleared: a
// native still running on another thread may read them.
JNIEXPORT void JNICALL Agent_OnUnload(JavaVM*) {
    traceLine("> Agent_OnUnload\n");
    if (jvmti != nullptr) {
        jvmti->DestroyRawMonitor(classLock);
    }
    traceLine("< Agent_OnUnload\n");
}

// ---------------------------------------------------------------------------
// The list builder
// ---------------------------------------------------------------------------

// Returns a new, empty java.util.ArrayList of the given initial capacity as a
// local reference owned by the caller, or null after an error line. Whenever
// it returns a list, addObjectToArrayList holds ArrayList.add(Object).
//
// A failed lookup leaves an exception pending, so the function returns at
// once and makes no further JNI call; the exception is the caller's, as is
// the one a failed constructor leaves. The JNI table entries are called by
// the names they have in the JNI standard, so exactly these five functions
// are the builder's whole contact with the JVM.
extern "C" JNIEXPORT jobject createArrayList(JNIEnv* env, jint capacity) {
    const JNINativeInterface_* jni = env->functions;
    traceLine("> createArrayList\n");

    traceLine("E FindClass\n");
    jclass listClass = jni->FindClass(env, "java/util/ArrayList");
    if (listClass == nullptr) {
        emitLine("Cannot find class \n");
        return nullptr;
    }

    traceLine("E GetMethodID Constructor\n");
    jmethodID constructor = jni->GetMethodID(env, listClass, "<init>", "(I)V");
    if (constructor == nullptr) {
        emitLine("Constructor is bad\n");
        return nullptr;
    }

    traceLine("E GetMethodID add\n");
    jmethodID add = jni->GetMethodID(env, listClass, "add", "(Ljava/lang/Object;)Z");
    std::atomic_ref<jmethodID>(addObjectToArrayList).store(add, std::memory_order_relaxed);
    if (add == nullptr) {
        emitLine("Method is bad\n");
        return nullptr;
    }

    jobject list = jni->NewObject(env, listClass, constructor, capacity);
    if (list == nullptr) {
        emitLine("New Object is bad\n");
        return nullptr;
    }

    jni->DeleteLocalRef(env, listClass);
    traceLine("D freeing find class local ref\n");
    traceLine("< createArrayList\n");
    return list;
}

// ---------------------------------------------------------------------------
// The natives of com.qel.tq.classloader.ClassLoaderDump
// ---------------------------------------------------------------------------

// Lists the classes for which loader (null: the bootstrap loader) is an
// initiating loader, as a new ArrayList in the reverse of the JVMTI order;
// an empty list when this instance was not started as an agent; null when no
// list could be made. Tracing is one-shot: a call that finds the switch on
// at its end turns it off.
extern "C" JNIEXPORT jobject JNICALL
Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses(JNIEnv* env, jclass,
                                                                   jobject loader) {
    jint classCount = 0;
    jclass* classes = nullptr;
    traceLine("> Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses\n");

    if (jvmti == nullptr) {
        if (tracing()) {
            // Off before the lines, so createArrayList below stays quiet.
            debug.store(0, std::memory_order_relaxed);
            writeLine("E jvmti not initialize, Please Enable QOR Viewer for this\n");
            writeLine("< Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses\n");
            flushLines();
        }
        return createArrayList(env, classCount);
    }

    // Held from here to after Deallocate: the query, the list's creation
    // (and so the store of addObjectToArrayList) and every add.
    enterAgentMonitor(jvmti);
    traceLine("E Aquired Lock\n");
    traceLine("E Calling GetClassLoaderClasses\n");
    jvmtiError error = jvmti->GetClassLoaderClasses(loader, &classCount, &classes);
    checkJvmtiError(jvmti, error, __FILE__, __LINE__);

    // A failed query left the count at 0, so the list is empty.
    jobject list = createArrayList(env, classCount);
    jmethodID add = std::atomic_ref<jmethodID>(addObjectToArrayList).load(std::memory_order_relaxed);
    if (list != nullptr && add != nullptr) {
        const JNINativeInterface_* jni = env->functions;
        for (jint index = classCount - 1; index >= 0; --index) {
            jni->CallBooleanMethod(env, list, add, classes[index]);
            // An add that throws costs that class only; nothing stays pending.
            if (jni->ExceptionOccurred(env) != nullptr) {
                jni->ExceptionDescribe(env);
                jni->ExceptionClear(env);
            }
        }
    }
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(classes));
    exitAgentMonitor(jvmti);

    if (tracing()) {
        debug.store(0, std::memory_order_relaxed);
        emitLine("< Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses\n");
    }
    return list;
}

// Any non-zero flag turns tracing on until the end of the next listing.
extern "C" JNIEXPORT void JNICALL
Java_com_qel_tq_classloader_ClassLoaderDump_setDebug(JNIEnv*, jclass, jint flag) {
    debug.store(flag, std::memory_order_relaxed);
}
