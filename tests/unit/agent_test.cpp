// The agent's load, unload, event handlers and JVMTI error reports, driven
// through the fake tables where a real JVM cannot be made to fail.
#include "fake_jvm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

const std::string getEnv = "GetEnv(0x30010000)";
const std::string setCallbacks =
    "SetEventCallbacks(size=" + std::to_string(sizeof(jvmtiEventCallbacks)) + ")";
const std::string enableVmInit = "SetEventNotificationMode(1,50,null)";
const std::string enableVmDeath = "SetEventNotificationMode(1,51,null)";
const std::string createMonitor = "CreateRawMonitor(classLock)";

class AgentTest : public ::testing::Test {
protected:
    LoadedLibrary library;
    FakeJvm fake;

    jint load(char* options = nullptr) {
        jint result = -99;
        fake.run([&] { result = library.agentOnLoad(fake.vm(), options, nullptr); });
        return result;
    }
    void unload() {
        fake.run([&] { library.agentOnUnload(fake.vm()); });
    }
    void setDebug(jint flag) { library.setDebug(fake.jni(), nullptr, flag); }
};

TEST_F(AgentTest, QuietLoadObtainsEnvironmentRegistersHandlersAndCreatesTheLock) {
    EXPECT_EQ(load(), JNI_OK);
    EXPECT_THAT(fake.events(),
                ElementsAre(getEnv, setCallbacks, enableVmInit, enableVmDeath, createMonitor));
    EXPECT_EQ(fake.monitorName, "classLock");
    EXPECT_NE(fake.createdMonitor(), nullptr);

    // Unload destroys the very monitor the load stored in classLock.
    fake.clearEvents();
    unload();
    EXPECT_THAT(fake.events(), ElementsAre("DestroyRawMonitor(classLock)"));
}

TEST_F(AgentTest, TracedLoadWritesItsFourLinesAroundTheCalls) {
    setDebug(1);
    EXPECT_EQ(load(), JNI_OK);
    EXPECT_THAT(fake.events(),
                ElementsAre(err("> Agent_Onload\n"), getEnv, setCallbacks,
                            err("E Set Event Notification for VM Death and VM Init\n"),
                            enableVmInit, enableVmDeath, err("E Createing Raw Monitor\n"),
                            createMonitor, err("< Agent_Onload\n")));
}

TEST_F(AgentTest, EventTableHoldsExactlyTheVmInitAndVmDeathHandlers) {
    ASSERT_EQ(load(), JNI_OK);
    EXPECT_EQ(fake.callbacksSize, static_cast<jint>(sizeof(jvmtiEventCallbacks)));

    using Slot = void (*)();
    Slot slots[sizeof(jvmtiEventCallbacks) / sizeof(Slot)];
    static_assert(sizeof slots == sizeof(jvmtiEventCallbacks));
    std::memcpy(slots, &fake.callbacks, sizeof slots);
    EXPECT_NE(slots[0], nullptr);
    EXPECT_NE(slots[1], nullptr);
    for (size_t index = 2; index < std::size(slots); ++index) {
        EXPECT_EQ(slots[index], nullptr) << "slot of event " << 50 + index;
    }
}

struct FailingEnvironment {
    const char* what;
    jint getEnvResult;
    bool yieldsNull;
    bool leavesEnvironment;  // an error, but a pointer written all the same
};

void PrintTo(const FailingEnvironment& param, std::ostream* out) { *out << param.what; }

class GetEnvFailure : public AgentTest, public ::testing::WithParamInterface<FailingEnvironment> {};

TEST_P(GetEnvFailure, WritesOneErrorLineAndFailsTheLoadWithNothingElseCalled) {
    fake.getEnvResult = GetParam().getEnvResult;
    fake.getEnvYieldsNull = GetParam().yieldsNull;
    fake.getEnvLeavesEnvironment = GetParam().leavesEnvironment;
    EXPECT_EQ(load(), JNI_ERR);
    EXPECT_THAT(fake.events(), ElementsAre(getEnv, err("\nGETENV returned null or Error value\n")));

    // With no environment, unload makes no call into the JVM. (Where GetEnv
    // wrote a pointer despite its error, the unload sees that pointer.)
    if (!GetParam().leavesEnvironment) {
        fake.clearEvents();
        unload();
        EXPECT_THAT(fake.events(), IsEmpty());
    }
}

TEST_P(GetEnvFailure, TracedWritesTheOpeningLineThenTheErrorAndNoClosingLine) {
    fake.getEnvResult = GetParam().getEnvResult;
    fake.getEnvYieldsNull = GetParam().yieldsNull;
    fake.getEnvLeavesEnvironment = GetParam().leavesEnvironment;
    setDebug(1);
    EXPECT_EQ(load(), JNI_ERR);
    EXPECT_THAT(fake.events(), ElementsAre(err("> Agent_Onload\n"), getEnv,
                                           err("\nGETENV returned null or Error value\n")));
}

INSTANTIATE_TEST_SUITE_P(Agent, GetEnvFailure,
                         ::testing::Values(FailingEnvironment{"VersionRefused", JNI_EVERSION, false, false},
                                           FailingEnvironment{"Failed", JNI_ERR, false, false},
                                           FailingEnvironment{"FailedButNonNull", JNI_EVERSION, false, true},
                                           FailingEnvironment{"OkButNull", JNI_OK, true, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(AgentTest, FailedRegistrationsAreReportedInCallOrderAndTheLoadStillSucceeds) {
    fake.setEventCallbacksResult = JVMTI_ERROR_NULL_POINTER;
    fake.vmInitModeResult = JVMTI_ERROR_INVALID_EVENT_TYPE;
    fake.vmDeathModeResult = JVMTI_ERROR_ILLEGAL_ARGUMENT;
    setDebug(1);
    EXPECT_EQ(load(), JNI_OK);
    EXPECT_THAT(
        fake.events(),
        ElementsAre(
            err("> Agent_Onload\n"), getEnv, setCallbacks,
            err("E Set Event Notification for VM Death and VM Init\n"), "GetErrorName(100)",
            jvmtiErrorLine(100, "JVMTI_ERROR_NULL_POINTER", "Agent_OnLoad", "SetEventCallbacks"),
            "Deallocate(error name)", enableVmInit, "GetErrorName(102)",
            jvmtiErrorLine(102, "JVMTI_ERROR_INVALID_EVENT_TYPE", "Agent_OnLoad",
                           "JVMTI_EVENT_VM_INIT"),
            "Deallocate(error name)", enableVmDeath, "GetErrorName(103)",
            jvmtiErrorLine(103, "JVMTI_ERROR_ILLEGAL_ARGUMENT", "Agent_OnLoad",
                           "JVMTI_EVENT_VM_DEATH"),
            "Deallocate(error name)", err("E Createing Raw Monitor\n"), createMonitor,
            err("< Agent_Onload\n")));
    EXPECT_EQ(fake.outstandingAllocations(), 0);
}

struct OneFailure {
    const char* what;
    jvmtiError FakeJvm::*knob;
    std::string (*line)();
};

void PrintTo(const OneFailure& param, std::ostream* out) { *out << param.what; }

class RegistrationFailure : public AgentTest, public ::testing::WithParamInterface<OneFailure> {};

TEST_P(RegistrationFailure, WithTracingOffWritesOnlyItsErrorLine) {
    fake.*GetParam().knob = JVMTI_ERROR_WRONG_PHASE;
    EXPECT_EQ(load(), JNI_OK);
    std::vector<std::string> lines;
    for (const std::string& event : fake.events()) {
        if (event.rfind("stderr:", 0) == 0 || event.rfind("stdout:", 0) == 0) {
            lines.push_back(event);
        }
    }
    EXPECT_THAT(lines, ElementsAre(GetParam().line()));
    EXPECT_EQ(fake.events().back(), createMonitor);
}

INSTANTIATE_TEST_SUITE_P(
    Agent, RegistrationFailure,
    ::testing::Values(
        OneFailure{"SetEventCallbacks", &FakeJvm::setEventCallbacksResult,
                   [] {
                       return jvmtiErrorLine(112, "JVMTI_ERROR_WRONG_PHASE", "Agent_OnLoad",
                                             "SetEventCallbacks");
                   }},
        OneFailure{"EnableVmInit", &FakeJvm::vmInitModeResult,
                   [] {
                       return jvmtiErrorLine(112, "JVMTI_ERROR_WRONG_PHASE", "Agent_OnLoad",
                                             "JVMTI_EVENT_VM_INIT");
                   }},
        OneFailure{"EnableVmDeath", &FakeJvm::vmDeathModeResult,
                   [] {
                       return jvmtiErrorLine(112, "JVMTI_ERROR_WRONG_PHASE", "Agent_OnLoad",
                                             "JVMTI_EVENT_VM_DEATH");
                   }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AgentTest, FailedMonitorCreationWritesNothingAndUnloadHandsOnTheNullHandle) {
    fake.createRawMonitorResult = JVMTI_ERROR_OUT_OF_MEMORY;
    EXPECT_EQ(load(), JNI_OK);
    EXPECT_THAT(fake.events(),
                ElementsAre(getEnv, setCallbacks, enableVmInit, enableVmDeath, createMonitor));
    fake.clearEvents();
    unload();
    EXPECT_THAT(fake.events(), ElementsAre("DestroyRawMonitor(null)"));
}

TEST_F(AgentTest, FailedGetErrorNameReplacesTheReportAndHandsNothingBack) {
    fake.setEventCallbacksResult = JVMTI_ERROR_NULL_POINTER;
    fake.getErrorNameResult = JVMTI_ERROR_ILLEGAL_ARGUMENT;
    EXPECT_EQ(load(), JNI_OK);
    EXPECT_THAT(fake.events(),
                ElementsAre(getEnv, setCallbacks, "GetErrorName(100)",
                            err("ERROR: JVMTI GetErrorName error err=103\n"), enableVmInit,
                            enableVmDeath, createMonitor));
}

// A line longer than the library's line buffer still leaves whole, in one
// chunk, cut to the limit and ending its line.
TEST_F(AgentTest, OverLongErrorLineIsCutAndKeepsItsNewline) {
    const std::size_t limit = 1024;
    fake.setEventCallbacksResult = JVMTI_ERROR_NULL_POINTER;
    fake.errorNameText = std::string(3 * limit, 'N');
    EXPECT_EQ(load(), JNI_OK);
    const std::string start = "ERROR: JVMTI error err=100(";
    const std::string cut = start + std::string(limit - 2 - start.size(), 'N') + "\n";
    EXPECT_THAT(fake.events(),
                ElementsAre(getEnv, setCallbacks, "GetErrorName(100)", err(cut),
                            "Deallocate(error name)", enableVmInit, enableVmDeath, createMonitor));
    EXPECT_EQ(fake.outstandingAllocations(), 0);
}

TEST_F(AgentTest, OptionStringIsIgnored) {
    char anyOptions[] = "any,options";
    char empty[] = "";
    for (char* options : {anyOptions, empty}) {
        LoadedLibrary fresh;
        fake.clearEvents();
        jint result = -99;
        fake.run([&] { result = fresh.agentOnLoad(fake.vm(), options, nullptr); });
        EXPECT_EQ(result, JNI_OK) << options;
        EXPECT_THAT(fake.events(), ElementsAre(getEnv, setCallbacks, enableVmInit, enableVmDeath,
                                               createMonitor))
            << options;
    }
}

struct Handler {
    const char* what;
    void (*fire)(const jvmtiEventCallbacks&, jvmtiEnv*, JNIEnv*);
    const char* first;
    const char* second;
};

void PrintTo(const Handler& param, std::ostream* out) { *out << param.what; }

class EventHandler : public AgentTest, public ::testing::WithParamInterface<Handler> {};

TEST_P(EventHandler, WritesItsTwoLinesEachFlushedOnlyWhileTracing) {
    ASSERT_EQ(load(), JNI_OK);
    const jvmtiEventCallbacks table = fake.callbacks;

    fake.clearEvents();
    fake.run([&] { GetParam().fire(table, fake.jvmti(), fake.jni()); });
    EXPECT_THAT(fake.events(), IsEmpty());

    for (jint flag : {1, -1}) {
        setDebug(flag);
        fake.clearEvents();
        fake.run([&] { GetParam().fire(table, fake.jvmti(), fake.jni()); });
        EXPECT_THAT(fake.events(), ElementsAre(err(GetParam().first), err(GetParam().second)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Agent, EventHandler,
    ::testing::Values(Handler{"VMInit",
                              [](const jvmtiEventCallbacks& table, jvmtiEnv* jvmti, JNIEnv* jni) {
                                  table.VMInit(jvmti, jni, nullptr);
                              },
                              ">callbackVMInit \n", "<callbackVMInit \n"},
                      Handler{"VMDeath",
                              [](const jvmtiEventCallbacks& table, jvmtiEnv* jvmti, JNIEnv* jni) {
                                  table.VMDeath(jvmti, jni);
                              },
                              ">callbackVMDeath \n", "<callbackVMDeath \n"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(AgentTest, TracedUnloadDestroysTheLockBetweenItsLines) {
    ASSERT_EQ(load(), JNI_OK);
    setDebug(1);
    fake.clearEvents();
    unload();
    EXPECT_THAT(fake.events(), ElementsAre(err("> Agent_OnUnload\n"), "DestroyRawMonitor(classLock)",
                                           err("< Agent_OnUnload\n")));
}

TEST_F(AgentTest, UnloadWithoutAnEnvironmentOnlyTraces) {
    setDebug(1);
    unload();
    EXPECT_THAT(fake.events(), ElementsAre(err("> Agent_OnUnload\n"), err("< Agent_OnUnload\n")));
}

TEST_F(AgentTest, UnloadLeavesEnvironmentAndLockInPlace) {
    ASSERT_EQ(load(), JNI_OK);
    unload();
    fake.clearEvents();
    // A listing after unload still goes through the stored environment and
    // hands the stored handle to the monitor calls.
    jobject list = nullptr;
    fake.run([&] { list = library.getClassLoaderClasses(fake.jni(), nullptr, fake.loader()); });
    EXPECT_NE(fake.list(list), nullptr);
    EXPECT_EQ(fake.events().front(), "RawMonitorEnter(classLock)");
    EXPECT_EQ(fake.events().back(), "RawMonitorExit(classLock)");
}

}  // namespace
