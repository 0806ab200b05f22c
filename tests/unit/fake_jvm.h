// Fake JVM for driving the library through the JNI and JVMTI function tables
// where a real JVM cannot be made to fail.
//
// Only the table entries the library may call are set; every other slot is
// null, so a call the library should not make crashes the test. Every call
// and every chunk written to standard error or standard output while a test
// runs its act through FakeJvm::run lands, in order, on one timeline. The
// replacement streams are fully buffered, so one stderr chunk is exactly what
// one flush pushed out; whatever is still unflushed when the run ends shows
// up as an "unflushed stderr:" chunk, which no expected line matches.
#pragma once

#include <jni.h>
#include <jvmti.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A private copy of the built library, loaded for one test, so that every
// test starts from the library's initial state.
class LoadedLibrary {
public:
    LoadedLibrary();
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    jint (*agentOnLoad)(JavaVM*, char*, void*) = nullptr;
    void (*agentOnUnload)(JavaVM*) = nullptr;
    jobject (*getClassLoaderClasses)(JNIEnv*, jclass, jobject) = nullptr;
    void (*setDebug)(JNIEnv*, jclass, jint) = nullptr;
    jobject (*createArrayList)(JNIEnv*, jint) = nullptr;
    jmethodID* addObjectToArrayList = nullptr;

private:
    void* handle_ = nullptr;
    std::string copyPath_;
};

// A java.util.ArrayList as the fake JNI sees it.
struct FakeList {
    jint capacity;
    std::vector<jobject> elements;
};

class FakeJvm {
public:
    FakeJvm();
    ~FakeJvm();
    FakeJvm(const FakeJvm&) = delete;
    FakeJvm& operator=(const FakeJvm&) = delete;

    JavaVM* vm() { return &vm_; }
    jvmtiEnv* jvmti() { return &jvmti_; }
    JNIEnv* jni() { return &jni_; }

    // Runs act with standard error and standard output captured onto the
    // timeline; assertions belong after it, where their output is seen.
    void run(const std::function<void()>& act);

    std::vector<std::string> events() const;
    void clearEvents();
    void record(std::string event);

    // Handles the fake hands out.
    jclass loaderClass(const std::string& name);  // a class a loader holds
    jobject loader() { return reinterpret_cast<jobject>(&loaderObject_); }
    jclass arrayListClass() { return reinterpret_cast<jclass>(&arrayListClass_); }
    jmethodID constructorId() { return reinterpret_cast<jmethodID>(&constructorId_); }
    jmethodID addId() { return reinterpret_cast<jmethodID>(&addId_); }
    jrawMonitorID createdMonitor() const { return createdMonitor_; }
    FakeList* list(jobject object);  // null if object is no list of ours
    std::string nameOf(const void* handle) const;

    // Knobs: what the fake JVM answers.
    jint getEnvResult = JNI_OK;
    bool getEnvYieldsNull = false;
    bool getEnvLeavesEnvironment = false;  // a pointer is written even with an error
    jvmtiError setEventCallbacksResult = JVMTI_ERROR_NONE;
    jvmtiError vmInitModeResult = JVMTI_ERROR_NONE;
    jvmtiError vmDeathModeResult = JVMTI_ERROR_NONE;
    jvmtiError createRawMonitorResult = JVMTI_ERROR_NONE;
    jvmtiError getErrorNameResult = JVMTI_ERROR_NONE;
    std::string errorNameText;  // what GetErrorName hands out; empty: the error's own name
    jvmtiError classLoaderClassesResult = JVMTI_ERROR_NONE;
    std::vector<jclass> loaderClasses;  // what GetClassLoaderClasses reports
    bool failFindClass = false;
    bool failConstructorLookup = false;
    bool failAddLookup = false;
    bool failNewObject = false;  // the constructor throws OutOfMemoryError
    jclass throwingClass = nullptr;  // an add of this class raises
    bool recordAdds = true;          // off for many-thread runs
    bool lockRequired = false;       // the listing's JVM calls must come from the lock's owner
    jvmtiError rawMonitorEnterResult = JVMTI_ERROR_NONE;  // non-NONE: fail without locking
    std::function<void()> onNewObject;   // runs inside NewObject
    std::function<void()> onDeallocate;  // runs inside Deallocate

    // Observations.
    jvmtiEventCallbacks callbacks{};
    jint callbacksSize = -1;
    std::string monitorName;
    bool exceptionPending() const { return pending_ != nullptr; }
    void clearException() { pending_.store(nullptr); }  // as Java catching it would
    int stderrChunks() const { return stderrChunks_.load(); }
    int outstandingAllocations() const { return outstanding_.load(); }

    // Called by the fake monitor and tables.
    static FakeJvm& current();
    void raise(const char* exceptionName);
    void checkNothingPending(const char* function);
    void checkLockHeld(const char* function);

private:
    friend struct FakeTables;

    struct Monitor {
        std::mutex mutex;
        std::atomic<std::thread::id> owner{};
    };

    mutable std::mutex eventsMutex_;
    std::vector<std::string> events_;

    JNIInvokeInterface_ invokeTable_{};
    jvmtiInterface_1_ jvmtiTable_{};
    JNINativeInterface_ jniTable_{};
    JavaVM vm_{};
    jvmtiEnv jvmti_{};
    JNIEnv jni_{};

    char loaderObject_ = 0;
    char arrayListClass_ = 0;
    char constructorId_ = 0;
    char addId_ = 0;
    std::deque<char> classObjects_;
    void name(const void* handle, std::string text);
    void forget(const void* handle);

    mutable std::mutex namesMutex_;
    std::map<const void*, std::string> names_;
    std::mutex listsMutex_;
    std::deque<FakeList> lists_;

    Monitor monitor_;
    jrawMonitorID createdMonitor_ = nullptr;

    std::atomic<int> outstanding_{0};
    std::atomic<int> stderrChunks_{0};
    std::atomic<const char*> pending_{nullptr};
};

// The text the timeline holds for a chunk of standard error.
std::string err(const std::string& text);

// Where the library reports a JVMTI failure: the line, inside function, of
// the first checkJvmtiError after the first line that mentions call
// (tests/common/report_line.h).
int reportLine(const std::string& function, const std::string& call);

// What the timeline holds of createArrayList(capacity), from
// tests/common/list_creation.h: its calls, with its trace lines when traced,
// up to and with the first call that starts with last (all of it when last
// is empty).
std::vector<std::string> listCreation(jint capacity, bool traced, const std::string& last = "");

// The step of createArrayList(capacity) that starts with call.
std::string creationCall(const std::string& call, jint capacity);

// createArrayList's trace lines, as it writes them.
std::vector<std::string> creationLines();

// The error line for a failed call reported at that place.
std::string jvmtiErrorLine(int error, const std::string& name, const std::string& function,
                           const std::string& call);
