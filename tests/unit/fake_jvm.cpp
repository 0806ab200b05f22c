/*
 * Plays the JVM for the library under test: each JNI, JVMTI and invocation table entry writes its
 * call as text on one timeline and answers from the knobs of the live FakeJvm. Table entries are
 * plain function pointers with no state of their own, so they and the captured streams find that
 * object through FakeJvm::current, and one must exist before the library calls in. Calls that
 * break a rule the fake checks don't stop the run; they add a "VIOLATION:" event that tests search
 * for. LoadedLibrary gives a test its own loaded copy of the library, and the functions at the end
 * build expected texts in the exact form the timeline uses.
 */
#include "fake_jvm.h"

#include "../common/list_creation.h"
#include "../common/report_line.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Set by the FakeJvm constructor and reset by its destructor. It is a plain pointer without a
// lock, so a FakeJvm has to be built before worker threads start and destroyed after they are
// joined. Two live at once would not work: the later one takes over, and destroying either clears
// it.
FakeJvm* currentJvm = nullptr;

// Eight hex digits, the prefix and the terminator need 11 characters, so 16 are enough for a
// 32-bit value. No zero padding: 0x00010008 becomes "0x10008".
std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Symbol appears only in the return type, so callers must name it, usually as the decltype of the
// member being filled. It serves functions and exported data alike, and a null address is turned
// into an exception that names the missing export.
template <typename Symbol>
Symbol lookup(void* handle, const char* name) {
    void* address = dlsym(handle, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("library does not export ") + name);
    }
    return reinterpret_cast<Symbol>(address);
}

// A fully buffered stream whose chunks go onto the timeline. What is still
// buffered when the run closes the stream was never flushed by the library,
// and is labelled so, so that it matches no expected line.
struct CaptureLabel {
    const char* flushed;
    const char* unflushed;
    bool closing = false;
};
// Each stream keeps a pointer to its label as its cookie, so the labels have static storage and
// outlive the streams.
CaptureLabel stderrLabel{"stderr:", "unflushed stderr:"};
CaptureLabel stdoutLabel{"stdout:", "unflushed stdout:"};

FILE* captureStream(CaptureLabel& label) {
    // Only the write hook is set. With no close hook, fclose just writes out what is left in the
    // buffer and frees the stream.
    cookie_io_functions_t functions{};
    // A lambda without captures converts to the C function pointer the hook needs; the label
    // therefore arrives through the cookie.
    functions.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
        const auto* label = static_cast<const CaptureLabel*>(cookie);
        // The data is not null-terminated, so the string is built from pointer and size. The label
        // is joined directly to the text, which is the form err() produces.
        FakeJvm::current().record((label->closing ? label->unflushed : label->flushed) +
                                  std::string(data, size));
        // Reporting the full size tells stdio that everything was taken; a smaller number would
        // count as a write error.
        return static_cast<ssize_t>(size);
    };
    // An earlier run leaves this flag true, and without the reset each chunk of the next run would
    // be labelled unflushed.
    label.closing = false;
    FILE* stream = fopencookie(&label, "w", functions);
    // With full buffering a newline pushes nothing out, so chunk borders show the library's own
    // flushes. That holds while less than 65536 bytes are pending; a full buffer is written out
    // without a flush. The mode must be set before the first output.
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
    return stream;
}

// Returns string literals that nobody may free, which is why GetErrorName hands out a duplicate.
// For example, 112 gives "JVMTI_ERROR_WRONG_PHASE".
const char* errorName(jvmtiError error) {
    switch (error) {
        case JVMTI_ERROR_INVALID_MONITOR: return "JVMTI_ERROR_INVALID_MONITOR";
        case JVMTI_ERROR_NOT_MONITOR_OWNER: return "JVMTI_ERROR_NOT_MONITOR_OWNER";
        case JVMTI_ERROR_ILLEGAL_ARGUMENT: return "JVMTI_ERROR_ILLEGAL_ARGUMENT";
        case JVMTI_ERROR_WRONG_PHASE: return "JVMTI_ERROR_WRONG_PHASE";
        case JVMTI_ERROR_OUT_OF_MEMORY: return "JVMTI_ERROR_OUT_OF_MEMORY";
        case JVMTI_ERROR_INVALID_EVENT_TYPE: return "JVMTI_ERROR_INVALID_EVENT_TYPE";
        case JVMTI_ERROR_NULL_POINTER: return "JVMTI_ERROR_NULL_POINTER";
        default: return "JVMTI_ERROR_UNKNOWN_TO_THE_FAKE";
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The library under test
// ---------------------------------------------------------------------------

LoadedLibrary::LoadedLibrary() {
    char path[] = "/tmp/cld-unit-XXXXXX.so";
    // The 3 is the length of the ".so" suffix that must stay in place. The X characters are
    // overwritten inside path, so it has to be a writable array and holds the real name
    // afterwards.
    int copy = mkstemps(path, 3);
    if (copy < 0) {
        throw std::runtime_error("cannot create a copy of the library");
    }
    std::ifstream original(CLD_LIBRARY, std::ios::binary);
    std::ostringstream bytes;
    bytes << original.rdbuf();
    const std::string content = bytes.str();
    // A library that cannot be opened leaves content empty and so ends in the same branch as a
    // short write. The destructor does not run for a constructor that throws, so the file is
    // removed here by hand.
    if (content.empty() || write(copy, content.data(), content.size()) !=
                               static_cast<ssize_t>(content.size())) {
        close(copy);
        unlink(path);
        throw std::runtime_error("cannot copy " CLD_LIBRARY);
    }
    close(copy);
    copyPath_ = path;
    // The loader treats a new file as a new library, so this copy gets its own globals even if
    // another copy was loaded before. RTLD_NOW makes unresolved symbols fail here rather than in
    // the middle of a test, and RTLD_LOCAL keeps the copy's exports from resolving symbols of
    // libraries loaded later.
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        unlink(path);
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    }
    agentOnLoad = lookup<decltype(agentOnLoad)>(handle_, "Agent_OnLoad");
    agentOnUnload = lookup<decltype(agentOnUnload)>(handle_, "Agent_OnUnload");
    getClassLoaderClasses = lookup<decltype(getClassLoaderClasses)>(
        handle_, "Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses");
    setDebug = lookup<decltype(setDebug)>(handle_, "Java_com_qel_tq_classloader_ClassLoaderDump_setDebug");
    createArrayList = lookup<decltype(createArrayList)>(handle_, "createArrayList");
    // This export is a variable, not a function: the result is the address of the library's
    // global, through which tests read and overwrite the method ID it currently holds.
    addObjectToArrayList = lookup<jmethodID*>(handle_, "addObjectToArrayList");
}

LoadedLibrary::~LoadedLibrary() {
    dlclose(handle_);
    unlink(copyPath_.c_str());
}

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

struct FakeTables {
    static FakeJvm& jvm() { return FakeJvm::current(); }

    static jint JNICALL GetEnv(JavaVM*, void** environment, jint version) {
        FakeJvm& fake = jvm();
        fake.record("GetEnv(" + hex(static_cast<unsigned>(version)) + ")");
        // The environment is written on plain success, or whatever the result if
        // getEnvLeavesEnvironment is set, which also overrides getEnvYieldsNull. In the other
        // cases the caller's variable is left untouched, not set to null, so the caller sees null
        // only if it started with null.
        if (fake.getEnvLeavesEnvironment ||
            (!fake.getEnvYieldsNull && fake.getEnvResult == JNI_OK)) {
            *environment = fake.jvmti();
        }
        return fake.getEnvResult;
    }

    static jvmtiError JNICALL SetEventCallbacks(jvmtiEnv*, const jvmtiEventCallbacks* callbacks,
                                                jint size) {
        FakeJvm& fake = jvm();
        fake.record("SetEventCallbacks(size=" + std::to_string(size) + ")");
        // Copies a whole jvmtiEventCallbacks whatever size says, so the argument must point to a
        // full structure. The size is stored beside it for tests to compare, and both are kept
        // even when the knob makes the call fail.
        std::memcpy(&fake.callbacks, callbacks, sizeof fake.callbacks);
        fake.callbacksSize = size;
        return fake.setEventCallbacksResult;
    }

    static jvmtiError JNICALL SetEventNotificationMode(jvmtiEnv*, jvmtiEventMode mode,
                                                       jvmtiEvent event, jthread thread, ...) {
        FakeJvm& fake = jvm();
        // Mode and event appear as numbers: enabling VM_INIT for all threads reads
        // "SetEventNotificationMode(1,50,null)".
        fake.record("SetEventNotificationMode(" + std::to_string(mode) + "," +
                    std::to_string(event) + "," + (thread == nullptr ? "null" : "thread") + ")");
        // Any event other than VM_INIT gets the VM_DEATH answer, so the two requests can be made
        // to fail separately.
        return event == JVMTI_EVENT_VM_INIT ? fake.vmInitModeResult : fake.vmDeathModeResult;
    }

    static jvmtiError JNICALL CreateRawMonitor(jvmtiEnv*, const char* name,
                                               jrawMonitorID* monitor) {
        FakeJvm& fake = jvm();
        fake.record(std::string("CreateRawMonitor(") + name + ")");
        fake.monitorName = name;
        // A failed creation writes neither the caller's variable nor createdMonitor_, so
        // createdMonitor_ stays null and RawMonitorEnter and RawMonitorExit then refuse any
        // handle.
        if (fake.createRawMonitorResult != JVMTI_ERROR_NONE) {
            return fake.createRawMonitorResult;
        }
        // The handle is the address of monitor_, which the constructor registered as "classLock".
        // The timeline therefore shows that name whatever name was passed in; the passed one is
        // kept in monitorName.
        fake.createdMonitor_ = reinterpret_cast<jrawMonitorID>(&fake.monitor_);
        *monitor = fake.createdMonitor_;
        return JVMTI_ERROR_NONE;
    }

    static jvmtiError JNICALL DestroyRawMonitor(jvmtiEnv*, jrawMonitorID monitor) {
        FakeJvm& fake = jvm();
        fake.record("DestroyRawMonitor(" + fake.nameOf(monitor) + ")");
        return monitor == nullptr ? JVMTI_ERROR_INVALID_MONITOR : JVMTI_ERROR_NONE;
    }

    // A real mutex with an owner, as HotSpot's raw monitors behave for a
    // thread that never enters twice.
    static jvmtiError JNICALL RawMonitorEnter(jvmtiEnv*, jrawMonitorID monitor) {
        FakeJvm& fake = jvm();
        fake.record("RawMonitorEnter(" + fake.nameOf(monitor) + ")");
        // Null needs its own test because createdMonitor_ is null until a monitor has been
        // created, and a null handle would then compare equal.
        if (monitor == nullptr || monitor != fake.createdMonitor_) {
            return JVMTI_ERROR_INVALID_MONITOR;
        }
        // Returns before the mutex and owner are touched, so a following RawMonitorExit from this
        // thread answers JVMTI_ERROR_NOT_MONITOR_OWNER.
        if (fake.rawMonitorEnterResult != JVMTI_ERROR_NONE) {
            return fake.rawMonitorEnterResult;
        }
        // The event was recorded before this wait, so with several threads the timeline shows who
        // asked for the lock, not who got it first. The mutex is not recursive; a thread must not
        // enter twice.
        fake.monitor_.mutex.lock();
        fake.monitor_.owner.store(std::this_thread::get_id());
        return JVMTI_ERROR_NONE;
    }

    static jvmtiError JNICALL RawMonitorExit(jvmtiEnv*, jrawMonitorID monitor) {
        FakeJvm& fake = jvm();
        fake.record("RawMonitorExit(" + fake.nameOf(monitor) + ")");
        if (monitor == nullptr || monitor != fake.createdMonitor_) {
            return JVMTI_ERROR_INVALID_MONITOR;
        }
        // Also true when nobody holds the monitor, because the empty thread id never equals that
        // of a running thread.
        if (fake.monitor_.owner.load() != std::this_thread::get_id()) {
            return JVMTI_ERROR_NOT_MONITOR_OWNER;
        }
        // The owner is cleared while the mutex is still held. After the unlock another thread
        // could already have stored its own id, and a late clear would wipe it.
        fake.monitor_.owner.store(std::thread::id{});
        fake.monitor_.mutex.unlock();
        return JVMTI_ERROR_NONE;
    }

    static jvmtiError JNICALL GetErrorName(jvmtiEnv*, jvmtiError error, char** name) {
        FakeJvm& fake = jvm();
        fake.record("GetErrorName(" + std::to_string(error) + ")");
        if (fake.getErrorNameResult != JVMTI_ERROR_NONE) {
            return fake.getErrorNameResult;
        }
        *name = strdup(fake.errorNameText.empty() ? errorName(error) : fake.errorNameText.c_str());
        // The text came from strdup, so Deallocate can release it with std::free. Naming and
        // counting it here lets the timeline say "Deallocate(error name)" and lets tests see a
        // forgotten release.
        fake.name(*name, "error name");
        ++fake.outstanding_;
        return JVMTI_ERROR_NONE;
    }

    static jvmtiError JNICALL Deallocate(jvmtiEnv*, unsigned char* memory) {
        FakeJvm& fake = jvm();
        // The name has to be read first, since the entry is erased further down.
        const std::string what = fake.nameOf(memory);
        if (what == "class array") {
            fake.checkLockHeld("Deallocate of the class array");
        }
        fake.record("Deallocate(" + what + ")" +
                    (fake.monitor_.owner.load() == std::this_thread::get_id() ? " [locked]" : ""));
        if (memory != nullptr) {
            --fake.outstanding_;
            // Forget comes before free. Once the memory is released, another thread may receive
            // the same address and register it, and a late forget would erase that new name.
            fake.forget(memory);
            std::free(memory);
        }
        // The hook also runs for a null pointer, and on the calling thread while that thread may
        // still hold the monitor.
        if (fake.onDeallocate) {
            fake.onDeallocate();
        }
        return JVMTI_ERROR_NONE;
    }

    static jvmtiError JNICALL GetClassLoaderClasses(jvmtiEnv*, jobject loader, jint* count,
                                                    jclass** classes) {
        FakeJvm& fake = jvm();
        fake.checkLockHeld("GetClassLoaderClasses");
        fake.record("GetClassLoaderClasses(" + fake.nameOf(loader) + ")");
        if (fake.classLoaderClassesResult != JVMTI_ERROR_NONE) {
            return fake.classLoaderClassesResult;
        }
        const size_t size = fake.loaderClasses.size();
        // Room for at least one element, because malloc(0) may return null. A loader without
        // classes must still hand out a real pointer that the library has to deallocate.
        auto* array = static_cast<jclass*>(std::malloc(sizeof(jclass) * (size == 0 ? 1 : size)));
        std::copy(fake.loaderClasses.begin(), fake.loaderClasses.end(), array);
        *count = static_cast<jint>(size);
        *classes = array;
        fake.name(array, "class array");
        ++fake.outstanding_;
        return JVMTI_ERROR_NONE;
    }

    static jclass JNICALL FindClass(JNIEnv*, const char* name) {
        FakeJvm& fake = jvm();
        fake.checkNothingPending("FindClass");
        fake.checkLockHeld("FindClass");
        fake.record(std::string("FindClass(") + name + ")");
        // ArrayList is the one class the fake knows; any other name raises just as the failure
        // knob does.
        if (fake.failFindClass || std::strcmp(name, "java/util/ArrayList") != 0) {
            fake.raise("NoClassDefFoundError");
            return nullptr;
        }
        return fake.arrayListClass();
    }

    static jmethodID JNICALL GetMethodID(JNIEnv*, jclass type, const char* name,
                                         const char* signature) {
        FakeJvm& fake = jvm();
        fake.checkNothingPending("GetMethodID");
        fake.record("GetMethodID(" + fake.nameOf(type) + "," + name + "," + signature + ")");
        if (type != fake.arrayListClass()) {
            fake.record("VIOLATION: GetMethodID on an unresolved class");
            return nullptr;
        }
        // Name and signature must both match. With the knob set, a correct request falls through
        // to the NoSuchMethodError at the end.
        if (std::strcmp(name, "<init>") == 0 && std::strcmp(signature, "(I)V") == 0 &&
            !fake.failConstructorLookup) {
            return fake.constructorId();
        }
        if (std::strcmp(name, "add") == 0 && std::strcmp(signature, "(Ljava/lang/Object;)Z") == 0 &&
            !fake.failAddLookup) {
            return fake.addId();
        }
        fake.raise("NoSuchMethodError");
        return nullptr;
    }

    static jobject JNICALL NewObject(JNIEnv*, jclass type, jmethodID constructor, ...) {
        FakeJvm& fake = jvm();
        fake.checkNothingPending("NewObject");
        va_list arguments;
        va_start(arguments, constructor);
        // The capacity travels as a variable argument, so the library must pass a real jint; the
        // types are not checked by the compiler.
        const jint capacity = va_arg(arguments, jint);
        va_end(arguments);
        fake.record("NewObject(" + fake.nameOf(type) + "," + fake.nameOf(constructor) + "," +
                    std::to_string(capacity) + ")");
        if (type != fake.arrayListClass() || constructor != fake.constructorId()) {
            fake.record("VIOLATION: NewObject with an unresolved class or constructor");
            return nullptr;
        }
        // Mirrors the ArrayList constructor, which rejects a negative capacity: -1 raises, 0 is
        // accepted.
        if (capacity < 0) {
            fake.raise("IllegalArgumentException");
            return nullptr;
        }
        if (fake.failNewObject) {
            fake.raise("OutOfMemoryError");
            return nullptr;
        }
        // Runs before listsMutex_ is taken, so a hook may itself call list() without blocking on
        // it.
        if (fake.onNewObject) {
            fake.onNewObject();
        }
        std::lock_guard<std::mutex> guard(fake.listsMutex_);
        // A deque keeps the addresses of its elements when it grows at the end. The returned
        // handle is such an address, so earlier lists stay reachable while other threads create
        // more.
        fake.lists_.push_back(FakeList{capacity, {}});
        return reinterpret_cast<jobject>(&fake.lists_.back());
    }

    static void JNICALL DeleteLocalRef(JNIEnv*, jobject reference) {
        FakeJvm& fake = jvm();
        // Only recorded: objects live as long as the FakeJvm, so tests can inspect them
        // afterwards. There is no pending-exception check because JNI allows this call while one
        // is pending.
        fake.record("DeleteLocalRef(" + fake.nameOf(reference) + ")");
    }

    static jboolean JNICALL CallBooleanMethod(JNIEnv*, jobject object, jmethodID method, ...) {
        FakeJvm& fake = jvm();
        fake.checkNothingPending("CallBooleanMethod");
        fake.checkLockHeld("CallBooleanMethod");
        va_list arguments;
        va_start(arguments, method);
        const jobject element = va_arg(arguments, jobject);
        va_end(arguments);
        if (fake.recordAdds) {
            fake.record("add(" + fake.nameOf(element) + ")");
        }
        // The lookup holds listsMutex_, but the append below does not, so one list must be filled
        // by one thread at a time.
        FakeList* list = fake.list(object);
        if (list == nullptr || method != fake.addId()) {
            fake.record("VIOLATION: CallBooleanMethod on no list or with no add method");
            return JNI_FALSE;
        }
        // The element is not stored when the add raises, so the list ends up one shorter.
        if (element == fake.throwingClass) {
            fake.raise("IllegalStateException");
            return JNI_FALSE;
        }
        list->elements.push_back(element);
        return JNI_TRUE;
    }

    static jthrowable JNICALL ExceptionOccurred(JNIEnv*) {
        FakeJvm& fake = jvm();
        const char* pending = fake.pending_.load();
        // With recordAdds off the usual null answer is dropped along with the adds, but a pending
        // exception is still shown.
        if (fake.recordAdds || pending != nullptr) {
            fake.record(std::string("ExceptionOccurred -> ") + (pending ? pending : "null"));
        }
        // The address of the exception's name serves as the handle: non-null exactly when
        // something is pending.
        return reinterpret_cast<jthrowable>(const_cast<char*>(pending));
    }

    static void JNICALL ExceptionDescribe(JNIEnv*) {
        // Describing leaves the exception pending here. A library that went on without
        // ExceptionClear would get a violation at its next checked call.
        const char* pending = jvm().pending_.load();
        jvm().record(std::string("ExceptionDescribe(") + (pending ? pending : "nothing") + ")");
    }

    static void JNICALL ExceptionClear(JNIEnv*) {
        jvm().record("ExceptionClear");
        jvm().pending_.store(nullptr);
    }
};

// ---------------------------------------------------------------------------
// The fake JVM
// ---------------------------------------------------------------------------

FakeJvm::FakeJvm() {
    currentJvm = this;
    invokeTable_.GetEnv = &FakeTables::GetEnv;
    vm_.functions = &invokeTable_;

    jvmtiTable_.SetEventCallbacks = &FakeTables::SetEventCallbacks;
    jvmtiTable_.SetEventNotificationMode = &FakeTables::SetEventNotificationMode;
    jvmtiTable_.CreateRawMonitor = &FakeTables::CreateRawMonitor;
    jvmtiTable_.DestroyRawMonitor = &FakeTables::DestroyRawMonitor;
    jvmtiTable_.RawMonitorEnter = &FakeTables::RawMonitorEnter;
    jvmtiTable_.RawMonitorExit = &FakeTables::RawMonitorExit;
    jvmtiTable_.GetErrorName = &FakeTables::GetErrorName;
    jvmtiTable_.Deallocate = &FakeTables::Deallocate;
    jvmtiTable_.GetClassLoaderClasses = &FakeTables::GetClassLoaderClasses;
    jvmti_.functions = &jvmtiTable_;

    jniTable_.FindClass = &FakeTables::FindClass;
    jniTable_.GetMethodID = &FakeTables::GetMethodID;
    jniTable_.NewObject = &FakeTables::NewObject;
    jniTable_.DeleteLocalRef = &FakeTables::DeleteLocalRef;
    jniTable_.CallBooleanMethod = &FakeTables::CallBooleanMethod;
    jniTable_.ExceptionOccurred = &FakeTables::ExceptionOccurred;
    jniTable_.ExceptionDescribe = &FakeTables::ExceptionDescribe;
    jniTable_.ExceptionClear = &FakeTables::ExceptionClear;
    jni_.functions = &jniTable_;

    // Registering null makes nameOf print "null" for it instead of "unknown pointer".
    name(nullptr, "null");
    name(&loaderObject_, "loader");
    name(&arrayListClass_, "ArrayList class");
    name(&constructorId_, "<init>(I)V");
    name(&addId_, "add(Object)");
    name(&monitor_, "classLock");
}

FakeJvm::~FakeJvm() {
    currentJvm = nullptr;
}

FakeJvm& FakeJvm::current() {
    if (currentJvm == nullptr) {
        std::abort();
    }
    return *currentJvm;
}

void FakeJvm::run(const std::function<void()>& act) {
    FILE* savedErr = stderr;
    FILE* savedOut = stdout;
    // Pushes earlier test output out before the act, so it is not lost if the act crashes the
    // process.
    std::fflush(savedOut);
    // The library shares the C library's stderr and stdout variables with the test, so replacing
    // them redirects its writes as well.
    stderr = captureStream(stderrLabel);
    stdout = captureStream(stdoutLabel);
    // Threads started by the act must be joined before it returns, because the streams they write
    // to are closed below.
    act();
    // Whatever the library left unflushed shows up as a last chunk.
    FILE* capturedErr = stderr;
    FILE* capturedOut = stdout;
    stderr = savedErr;
    stdout = savedOut;
    // Set after the act and before fclose, which is what writes the remaining bytes. An empty
    // buffer causes no write and so no event.
    stderrLabel.closing = true;
    stdoutLabel.closing = true;
    std::fclose(capturedErr);
    std::fclose(capturedOut);
}

std::vector<std::string> FakeJvm::events() const {
    std::lock_guard<std::mutex> guard(eventsMutex_);
    return events_;
}

void FakeJvm::clearEvents() {
    std::lock_guard<std::mutex> guard(eventsMutex_);
    events_.clear();
}

void FakeJvm::record(std::string event) {
    // A match at position 0 is a prefix test, so "unflushed stderr:" is not counted. The counter
    // rises before the event is stored; a thread polling stderrChunks may be slightly ahead of
    // events().
    if (event.rfind("stderr:", 0) == 0) {
        ++stderrChunks_;
    }
    std::lock_guard<std::mutex> guard(eventsMutex_);
    events_.push_back(std::move(event));
}

jclass FakeJvm::loaderClass(const std::string& name) {
    // The address of a deque element is the class handle, and later additions do not move it. No
    // lock guards this container, so classes are created before worker threads start.
    classObjects_.push_back(0);
    this->name(&classObjects_.back(), name);
    return reinterpret_cast<jclass>(&classObjects_.back());
}

FakeList* FakeJvm::list(jobject object) {
    std::lock_guard<std::mutex> guard(listsMutex_);
    for (FakeList& list : lists_) {
        // Compares addresses without following the handle, so null or a foreign pointer simply
        // finds nothing.
        if (reinterpret_cast<jobject>(&list) == object) {
            return &list;
        }
    }
    return nullptr;
}

void FakeJvm::name(const void* handle, std::string text) {
    std::lock_guard<std::mutex> guard(namesMutex_);
    names_[handle] = std::move(text);
}

void FakeJvm::forget(const void* handle) {
    std::lock_guard<std::mutex> guard(namesMutex_);
    names_.erase(handle);
}

std::string FakeJvm::nameOf(const void* handle) const {
    std::lock_guard<std::mutex> guard(namesMutex_);
    auto found = names_.find(handle);
    // Returns a copy made under the lock, since another thread may forget the entry right after.
    return found != names_.end() ? found->second : "unknown pointer";
}

void FakeJvm::raise(const char* exceptionName) {
    // Stores the pointer, not the text, so callers pass literals. There is one slot for all
    // threads, whereas real JNI keeps a pending exception per thread.
    pending_.store(exceptionName);
}

void FakeJvm::checkLockHeld(const char* function) {
    // Does nothing unless a test sets lockRequired. It asks whether the calling thread owns the
    // monitor, not merely whether somebody does.
    if (lockRequired && monitor_.owner.load() != std::this_thread::get_id()) {
        record(std::string("VIOLATION: ") + function + " outside the class lock");
    }
}

void FakeJvm::checkNothingPending(const char* function) {
    if (pending_.load() != nullptr) {
        record(std::string("VIOLATION: ") + function + " with an exception pending");
    }
}

// ---------------------------------------------------------------------------
// Expected texts
// ---------------------------------------------------------------------------

std::string err(const std::string& text) {
    return "stderr:" + text;
}

int reportLine(const std::string& function, const std::string& call) {
    const int line = cldReportLine(CLD_SOURCE_ROOT "/" CLD_SOURCE_FILE, function.c_str(), call.c_str());
    if (line == 0) {
        ADD_FAILURE() << "no report of " << call << " inside " << function;
        // ADD_FAILURE does not stop the test; the -1 goes on into the expected text, where it
        // matches no real report.
        return -1;
    }
    return line;
}

namespace {

std::string withCapacity(const char* step, jint capacity) {
    std::string text = step;
    const std::size_t at = text.find("%d");
    // Replaces the first "%d" only: capacity 3 turns it into "3". A step without the placeholder
    // is returned unchanged.
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(capacity));
    }
    return text;
}

}  // namespace

std::vector<std::string> listCreation(jint capacity, bool traced, const std::string& last) {
    std::vector<std::string> steps;
    for (int index = 0; index < CLD_LIST_CREATION_STEPS; ++index) {
        const char* step = cldListCreation[index];
        // Trace lines never reach the test against last, so only a call can end the sequence.
        if (cldIsTraceLine(step)) {
            if (traced) {
                steps.push_back(err(step));
            }
            continue;
        }
        steps.push_back(withCapacity(step, capacity));
        // The matching call is already in the result, so "FindClass" as last keeps that call and
        // drops what follows. The empty check is needed because an empty prefix matches every step
        // and would stop after the first call.
        if (!last.empty() && steps.back().rfind(last, 0) == 0) {
            break;
        }
    }
    return steps;
}

std::vector<std::string> creationLines() {
    std::vector<std::string> lines;
    for (int index = 0; index < CLD_LIST_CREATION_STEPS; ++index) {
        if (cldIsTraceLine(cldListCreation[index])) {
            // Kept without the "stderr:" label, so callers can compare raw lines or add it with
            // err().
            lines.push_back(cldListCreation[index]);
        }
    }
    return lines;
}

std::string creationCall(const std::string& call, jint capacity) {
    for (int index = 0; index < CLD_LIST_CREATION_STEPS; ++index) {
        if (std::string(cldListCreation[index]).rfind(call, 0) == 0) {
            return withCapacity(cldListCreation[index], capacity);
        }
    }
    ADD_FAILURE() << "createArrayList makes no call " << call;
    return "";
}

std::string jvmtiErrorLine(int error, const std::string& name, const std::string& function,
                           const std::string& call) {
    // The line number is looked up in the library's source, so edits there need no change here.
    // Error 112 gives "ERROR: JVMTI error err=112(JVMTI_ERROR_WRONG_PHASE) in", then file, colon
    // and line.
    return err("ERROR: JVMTI error err=" + std::to_string(error) + "(" + name + ") in " +
               CLD_SOURCE_FILE + ":" + std::to_string(reportLine(function, call)) + "\n");
}
