/* Loads the library with dlopen(RTLD_NOW) and drives it through fake JNI and
 * JVMTI function tables, in plain C, so that it runs on any C library the
 * library must load on (glibc, musl) without a JVM of that C library: agent
 * load, VM Init, a traced listing, a failing query, VM Death and unload.
 * Checks the calls the library makes, in order and whether the class lock is
 * held, that every JVMTI buffer is given back, and standard error byte for
 * byte at each step. Reports on standard output; exits 0 only if every check
 * held.
 *
 *   drive_library LIBRARY SOURCE_ROOT SOURCE_FILE [WRITTEN]
 *
 * SOURCE_ROOT/SOURCE_FILE is the library's source, read for the line its
 * error report names; WRITTEN receives everything the library was expected
 * to write on standard error, for a check of how it left the process. */
#define _POSIX_C_SOURCE 200809L

#include "../common/list_creation.h"
#include "../common/report_line.h"
#include <jni.h>
#include <jvmti.h>

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* ------------------------------------------------------------------------ */
/* What the fake JVM holds and what it saw                                   */
/* ------------------------------------------------------------------------ */

static char loaderObject, arrayListClass, constructorId, addId, monitorObject, listObject;
static char classObjects[3];
static const char* const classNames[] = {"A", "B", "C"};

static struct {
    int lockHeld;
    int outstanding; /* JVMTI buffers handed out and not given back */
    jvmtiError classLoaderClassesResult;
    jvmtiEventCallbacks callbacks;
    jint listCapacity;
    char listElements[8];
    char calls[4096];
} fake;

static int checks, failures;

static void check(int holds, const char* what) {
    ++checks;
    if (!holds) {
        ++failures;
        printf("FAILED: %s\n", what);
    }
}

static void checkText(const char* got, const char* expected, const char* what) {
    ++checks;
    if (strcmp(got, expected) != 0) {
        ++failures;
        printf("FAILED: %s\n--- expected\n%s--- got\n%s---\n", what, expected, got);
    }
}

static const char* nameOf(const void* handle) {
    if (handle == NULL) return "null";
    if (handle == &loaderObject) return "loader";
    if (handle == &arrayListClass) return "ArrayList class";
    if (handle == &constructorId) return "<init>(I)V";
    if (handle == &addId) return "add";
    if (handle == &monitorObject) return "classLock";
    if (handle == &listObject) return "list";
    for (int index = 0; index < 3; ++index) {
        if (handle == &classObjects[index]) return classNames[index];
    }
    return "unknown";
}

__attribute__((format(printf, 1, 2)))
static void record(const char* format, ...) {
    size_t used = strlen(fake.calls);
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(fake.calls + used, sizeof fake.calls - used, format, arguments);
    va_end(arguments);
    used = strlen(fake.calls);
    snprintf(fake.calls + used, sizeof fake.calls - used, "%s\n", fake.lockHeld ? " [locked]" : "");
}

/* ------------------------------------------------------------------------ */
/* The fake JVMTI table                                                      */
/* ------------------------------------------------------------------------ */

static jvmtiError JNICALL SetEventCallbacks(jvmtiEnv* env, const jvmtiEventCallbacks* callbacks,
                                            jint size) {
    (void)env;
    record("SetEventCallbacks(size=%d)", (int)size);
    memcpy(&fake.callbacks, callbacks, sizeof fake.callbacks);
    return JVMTI_ERROR_NONE;
}

static jvmtiError JNICALL SetEventNotificationMode(jvmtiEnv* env, jvmtiEventMode mode,
                                                   jvmtiEvent event, jthread thread, ...) {
    (void)env;
    record("SetEventNotificationMode(%d,%d,%s)", (int)mode, (int)event, nameOf(thread));
    return JVMTI_ERROR_NONE;
}

static jvmtiError JNICALL CreateRawMonitor(jvmtiEnv* env, const char* name, jrawMonitorID* monitor) {
    (void)env;
    record("CreateRawMonitor(%s)", name);
    *monitor = (jrawMonitorID)&monitorObject;
    return JVMTI_ERROR_NONE;
}

static jvmtiError JNICALL DestroyRawMonitor(jvmtiEnv* env, jrawMonitorID monitor) {
    (void)env;
    record("DestroyRawMonitor(%s)", nameOf(monitor));
    return JVMTI_ERROR_NONE;
}

static jvmtiError JNICALL RawMonitorEnter(jvmtiEnv* env, jrawMonitorID monitor) {
    (void)env;
    record("RawMonitorEnter(%s)", nameOf(monitor));
    fake.lockHeld = 1;
    return JVMTI_ERROR_NONE;
}

static jvmtiError JNICALL RawMonitorExit(jvmtiEnv* env, jrawMonitorID monitor) {
    (void)env;
    fake.lockHeld = 0;
    record("RawMonitorExit(%s)", nameOf(monitor));
    return JVMTI_ERROR_NONE;
}

static jvmtiError JNICALL GetClassLoaderClasses(jvmtiEnv* env, jobject loader, jint* count,
                                                jclass** classes) {
    (void)env;
    record("GetClassLoaderClasses(%s)", nameOf(loader));
    if (fake.classLoaderClassesResult != JVMTI_ERROR_NONE) {
        return fake.classLoaderClassesResult;
    }
    jclass* array = malloc(3 * sizeof *array);
    for (int index = 0; index < 3; ++index) {
        array[index] = (jclass)&classObjects[index];
    }
    ++fake.outstanding;
    *count = 3;
    *classes = array;
    return JVMTI_ERROR_NONE;
}

static jvmtiError JNICALL GetErrorName(jvmtiEnv* env, jvmtiError error, char** name) {
    (void)env;
    record("GetErrorName(%d)", (int)error);
    const char* text = error == JVMTI_ERROR_INVALID_OBJECT ? "JVMTI_ERROR_INVALID_OBJECT" : "UNKNOWN";
    *name = malloc(strlen(text) + 1);
    strcpy(*name, text);
    ++fake.outstanding;
    return JVMTI_ERROR_NONE;
}

static jvmtiError JNICALL Deallocate(jvmtiEnv* env, unsigned char* memory) {
    (void)env;
    const char* what = "null";
    if (memory != NULL) {
        what = memory[0] == 'J' ? "error name" : "class array";
        --fake.outstanding;
    }
    record("Deallocate(%s)", what);
    free(memory);
    return JVMTI_ERROR_NONE;
}

/* ------------------------------------------------------------------------ */
/* The fake JNI table                                                        */
/* ------------------------------------------------------------------------ */

static jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    (void)env;
    record("FindClass(%s)", name);
    return strcmp(name, "java/util/ArrayList") == 0 ? (jclass)&arrayListClass : NULL;
}

static jmethodID JNICALL GetMethodID(JNIEnv* env, jclass type, const char* name, const char* signature) {
    (void)env;
    record("GetMethodID(%s,%s,%s)", nameOf(type), name, signature);
    if (strcmp(name, "<init>") == 0 && strcmp(signature, "(I)V") == 0) return (jmethodID)&constructorId;
    if (strcmp(name, "add") == 0 && strcmp(signature, "(Ljava/lang/Object;)Z") == 0) return (jmethodID)&addId;
    return NULL;
}

static jobject JNICALL NewObject(JNIEnv* env, jclass type, jmethodID constructor, ...) {
    (void)env;
    va_list arguments;
    va_start(arguments, constructor);
    jint capacity = va_arg(arguments, jint);
    va_end(arguments);
    record("NewObject(%s,%s,%d)", nameOf(type), nameOf(constructor), (int)capacity);
    fake.listCapacity = capacity;
    fake.listElements[0] = '\0';
    return (jobject)&listObject;
}

static void JNICALL DeleteLocalRef(JNIEnv* env, jobject object) {
    (void)env;
    record("DeleteLocalRef(%s)", nameOf(object));
}

static jboolean JNICALL CallBooleanMethod(JNIEnv* env, jobject object, jmethodID method, ...) {
    (void)env;
    va_list arguments;
    va_start(arguments, method);
    jobject element = va_arg(arguments, jobject);
    va_end(arguments);
    record("CallBooleanMethod(%s,%s,%s)", nameOf(object), nameOf(method), nameOf(element));
    strncat(fake.listElements, nameOf(element), sizeof fake.listElements - strlen(fake.listElements) - 1);
    return JNI_TRUE;
}

static jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
    (void)env;
    record("ExceptionOccurred");
    return NULL;
}

/* The tables and the environments that point at them, as C sees JNI. */
static struct jvmtiInterface_1_ jvmtiTable;
static struct JNINativeInterface_ jniTable;
static struct JNIInvokeInterface_ invokeTable;
static jvmtiEnv jvmtiEnvironment = &jvmtiTable;
static JNIEnv jniEnvironment = &jniTable;
static JavaVM javaVm = &invokeTable;

static jint JNICALL GetEnv(JavaVM* vm, void** environment, jint version) {
    (void)vm;
    record("GetEnv(0x%x)", (unsigned)version);
    *environment = &jvmtiEnvironment;
    return JNI_OK;
}

/* ------------------------------------------------------------------------ */
/* Standard error, captured one step at a time                               */
/* ------------------------------------------------------------------------ */

static FILE* captureFile;
static int savedStderr = -1;
static char captured[8192];
static char* writtenText; /* everything expected on standard error, in order */
static size_t writtenLength;

static void beginStep(void) {
    fflush(stderr);
    captureFile = tmpfile();
    savedStderr = dup(2);
    if (captureFile == NULL || savedStderr < 0 || dup2(fileno(captureFile), 2) < 0) {
        printf("FAILED: cannot capture standard error\n");
        exit(2);
    }
    fake.calls[0] = '\0';
}

static void endStep(const char* step, const char* expectedCalls, const char* expectedStderr) {
    fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    lseek(fileno(captureFile), 0, SEEK_SET);
    ssize_t length = read(fileno(captureFile), captured, sizeof captured - 1);
    captured[length < 0 ? 0 : length] = '\0';
    fclose(captureFile);

    char what[128];
    snprintf(what, sizeof what, "%s: calls", step);
    checkText(fake.calls, expectedCalls, what);
    snprintf(what, sizeof what, "%s: standard error", step);
    checkText(captured, expectedStderr, what);
    snprintf(what, sizeof what, "%s: every JVMTI buffer given back", step);
    check(fake.outstanding == 0, what);

    size_t more = strlen(expectedStderr);
    writtenText = realloc(writtenText, writtenLength + more + 1);
    memcpy(writtenText + writtenLength, expectedStderr, more + 1);
    writtenLength += more;
}

/* The line at which the listing reports its class query. */
static int queryReportLine(const char* root, const char* file) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", root, file);
    int line = cldReportLine(path, "Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses",
                             "->GetClassLoaderClasses(");
    if (line == 0) {
        printf("FAILED: no report of the class query in %s\n", path);
        exit(2);
    }
    return line;
}

/* Appends to text what createArrayList(capacity) does under the lock: its
   calls, one a line and marked as under the lock, or its trace lines. */
static void appendCreation(char* text, size_t size, int capacity, int calls) {
    for (int index = 0; index < CLD_LIST_CREATION_STEPS; ++index) {
        const char* step = cldListCreation[index];
        size_t used = strlen(text);
        if (cldIsTraceLine(step) && !calls) {
            snprintf(text + used, size - used, "%s", step);
        } else if (!cldIsTraceLine(step) && calls) {
            char call[256];
            snprintf(call, sizeof call, step, capacity);
            snprintf(text + used, size - used, "%s [locked]\n", call);
        }
    }
}

/* ------------------------------------------------------------------------ */
/* The life of the library                                                   */
/* ------------------------------------------------------------------------ */

static void* entry(void* library, const char* name) {
    void* address = dlsym(library, name);
    if (address == NULL) {
        printf("FAILED: %s is not exported: %s\n", name, dlerror());
        exit(2);
    }
    return address;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        printf("usage: %s LIBRARY SOURCE_ROOT SOURCE_FILE [WRITTEN]\n", argv[0]);
        return 2;
    }
    jvmtiTable.SetEventCallbacks = SetEventCallbacks;
    jvmtiTable.SetEventNotificationMode = SetEventNotificationMode;
    jvmtiTable.CreateRawMonitor = CreateRawMonitor;
    jvmtiTable.DestroyRawMonitor = DestroyRawMonitor;
    jvmtiTable.RawMonitorEnter = RawMonitorEnter;
    jvmtiTable.RawMonitorExit = RawMonitorExit;
    jvmtiTable.GetClassLoaderClasses = GetClassLoaderClasses;
    jvmtiTable.GetErrorName = GetErrorName;
    jvmtiTable.Deallocate = Deallocate;
    jniTable.FindClass = FindClass;
    jniTable.GetMethodID = GetMethodID;
    jniTable.NewObject = NewObject;
    jniTable.DeleteLocalRef = DeleteLocalRef;
    jniTable.CallBooleanMethod = CallBooleanMethod;
    jniTable.ExceptionOccurred = ExceptionOccurred;
    invokeTable.GetEnv = GetEnv;

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        printf("FAILED: dlopen: %s\n", dlerror());
        return 1;
    }
    jint (*agentOnLoad)(JavaVM*, char*, void*) = (jint(*)(JavaVM*, char*, void*))entry(library, "Agent_OnLoad");
    void (*agentOnUnload)(JavaVM*) = (void (*)(JavaVM*))entry(library, "Agent_OnUnload");
    jobject (*listing)(JNIEnv*, jclass, jobject) = (jobject(*)(JNIEnv*, jclass, jobject))entry(
        library, "Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses");
    void (*setDebug)(JNIEnv*, jclass, jint) =
        (void (*)(JNIEnv*, jclass, jint))entry(library, "Java_com_qel_tq_classloader_ClassLoaderDump_setDebug");

    char loadCalls[512];
    snprintf(loadCalls, sizeof loadCalls,
             "GetEnv(0x%x)\nSetEventCallbacks(size=%d)\nSetEventNotificationMode(%d,%d,null)\n"
             "SetEventNotificationMode(%d,%d,null)\nCreateRawMonitor(classLock)\n",
             (unsigned)JVMTI_VERSION_1_0, (int)sizeof(jvmtiEventCallbacks), JVMTI_ENABLE,
             JVMTI_EVENT_VM_INIT, JVMTI_ENABLE, JVMTI_EVENT_VM_DEATH);
    beginStep();
    check(agentOnLoad(&javaVm, NULL, NULL) == JNI_OK, "agent load: returns JNI_OK");
    endStep("agent load", loadCalls, "");
    check(fake.callbacks.VMInit != NULL && fake.callbacks.VMDeath != NULL,
          "agent load: VM Init and VM Death handlers registered");
    if (fake.callbacks.VMInit == NULL || fake.callbacks.VMDeath == NULL) {
        return 1;
    }

    beginStep();
    fake.callbacks.VMInit(&jvmtiEnvironment, &jniEnvironment, NULL);
    endStep("VM Init", "", "");

    char tracedListingCalls[2048] = "RawMonitorEnter(classLock)\nGetClassLoaderClasses(loader) [locked]\n";
    appendCreation(tracedListingCalls, sizeof tracedListingCalls, 3, 1);
    strcat(tracedListingCalls,
           "CallBooleanMethod(list,add,C) [locked]\nExceptionOccurred [locked]\n"
           "CallBooleanMethod(list,add,B) [locked]\nExceptionOccurred [locked]\n"
           "CallBooleanMethod(list,add,A) [locked]\nExceptionOccurred [locked]\n"
           "Deallocate(class array) [locked]\nRawMonitorExit(classLock)\n");
    char tracedListingLines[2048] =
        "> Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses\n"
        "E Aquired Lock\nE Calling GetClassLoaderClasses\n";
    appendCreation(tracedListingLines, sizeof tracedListingLines, 3, 0);
    strcat(tracedListingLines, "< Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses\n");
    setDebug(&jniEnvironment, NULL, 1);
    beginStep();
    jobject list = listing(&jniEnvironment, NULL, (jobject)&loaderObject);
    endStep("traced listing", tracedListingCalls, tracedListingLines);
    check(list == (jobject)&listObject, "traced listing: returns the new list");
    check(fake.listCapacity == 3, "traced listing: the list's capacity is the class count");
    checkText(fake.listElements, "CBA", "traced listing: the classes in reverse order");

    char errorLine[1024];
    snprintf(errorLine, sizeof errorLine, "ERROR: JVMTI error err=%d(JVMTI_ERROR_INVALID_OBJECT) in %s:%d\n",
             JVMTI_ERROR_INVALID_OBJECT, argv[3], queryReportLine(argv[2], argv[3]));
    char failedCalls[2048];
    snprintf(failedCalls, sizeof failedCalls,
             "RawMonitorEnter(classLock)\nGetClassLoaderClasses(loader) [locked]\n"
             "GetErrorName(%d) [locked]\nDeallocate(error name) [locked]\n",
             JVMTI_ERROR_INVALID_OBJECT);
    appendCreation(failedCalls, sizeof failedCalls, 0, 1);
    strcat(failedCalls, "Deallocate(null) [locked]\nRawMonitorExit(classLock)\n");
    fake.classLoaderClassesResult = JVMTI_ERROR_INVALID_OBJECT;
    beginStep();
    list = listing(&jniEnvironment, NULL, (jobject)&loaderObject);
    endStep("failed query", failedCalls, errorLine);
    check(list == (jobject)&listObject && fake.listCapacity == 0 && fake.listElements[0] == '\0',
          "failed query: returns an empty list");

    setDebug(&jniEnvironment, NULL, 1);
    beginStep();
    fake.callbacks.VMDeath(&jvmtiEnvironment, &jniEnvironment);
    endStep("traced VM Death", "", ">callbackVMDeath \n<callbackVMDeath \n");

    beginStep();
    agentOnUnload(&javaVm);
    endStep("traced unload", "DestroyRawMonitor(classLock)\n", "> Agent_OnUnload\n< Agent_OnUnload\n");

    check(dlclose(library) == 0, "unload: dlclose");

    if (argc > 4) {
        FILE* written = fopen(argv[4], "w");
        check(written != NULL && fwrite(writtenText, 1, writtenLength, written) == writtenLength &&
                  fclose(written) == 0,
              "the expected standard error written out");
    }
    free(writtenText);
    if (failures == 0) {
        printf("drive_library: all %d checks passed\n", checks);
        return 0;
    }
    printf("drive_library: %d of %d checks failed\n", failures, checks);
    return 1;
}
