// The listing and the trace switch through the fake tables: the paths with
// and without an agent environment, every failure a real JVM cannot be made
// to show, the lock's stretch and many threads at once.
#include "fake_jvm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// These texts carry no "stderr:" label: tests wrap them in err() for whole chunks and use them
// bare when comparing single lines. The newlines belong to them, since the comparison is exact.
const std::string opening = "> Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses\n";
const std::string closing = "< Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses\n";
const std::string noEnvironment = "E jvmti not initialize, Please Enable QOR Viewer for this\n";

// Joins literal events and the results of listCreation into one expected timeline, in the order
// given. An empty part adds nothing.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// GoogleTest builds a new fixture for each test, so trace switch, monitor and exported method ID
// start fresh every time. Members are destroyed in reverse order: the fake goes first and the
// library is unloaded after it, when no table entry may be called any more.
class ListingTest : public ::testing::Test {
protected:
    LoadedLibrary library;
    FakeJvm fake;

    void startAgent() {
        // Runs outside FakeJvm::run, so what the library writes to stderr while loading does not
        // reach the timeline. The clear then drops the startup calls, and a test's events begin
        // with its own listing. Knobs that affect loading must be set before this.
        ASSERT_EQ(library.agentOnLoad(fake.vm(), nullptr, nullptr), JNI_OK);
        fake.clearEvents();
    }
    // Captures the streams for this one listing, so anything left unflushed at its end shows as an
    // unflushed chunk. Null comes back when the library could not build a list.
    jobject list(jobject loader) {
        jobject result = nullptr;
        fake.run([&] { result = library.getClassLoaderClasses(fake.jni(), nullptr, loader); });
        return result;
    }
    // Not captured by itself; a test that cares about its output wraps it in run.
    void setDebug(jint flag) { library.setDebug(fake.jni(), nullptr, flag); }
    std::vector<std::string> names(jobject result) {
        std::vector<std::string> text;
        // Follows the pointer from fake.list without a check, so result has to be a list the fake
        // made; tests that could get null assert that first.
        for (jobject element : fake.list(result)->elements) {
            text.push_back(fake.nameOf(element));
        }
        return text;
    }
    void expectEachListIsDCBA(const std::vector<std::vector<jobject>>& perThread) {
        for (const auto& results : perThread) {
            for (jobject result : results) {
                // A failed ASSERT leaves only this helper, not the calling test, and it requires a
                // function returning void. D, C, B, A is the reverse of the order the calling
                // tests give to holdClasses.
                ASSERT_NE(fake.list(result), nullptr);
                EXPECT_THAT(names(result), ElementsAre("D", "C", "B", "A"));
            }
        }
    }
    // The order of the names is the order in which the query reports the classes.
    void holdClasses(std::initializer_list<const char*> classNames) {
        for (const char* name : classNames) {
            fake.loaderClasses.push_back(fake.loaderClass(name));
        }
    }
};

TEST_F(ListingTest, WithoutAnAgentAnswersAnEmptyListQuietly) {
    jobject result = list(fake.loader());
    ASSERT_NE(fake.list(result), nullptr);
    EXPECT_EQ(fake.list(result)->capacity, 0);
    EXPECT_TRUE(fake.list(result)->elements.empty());
    // The exact match also proves that neither the monitor nor the class query is touched when
    // there is no environment.
    EXPECT_THAT(fake.events(), ElementsAreArray(listCreation(0, false)));
}

TEST_F(ListingTest, WithoutAnAgentTracesThreeLinesWithOneFlushForThePairThenStops) {
    setDebug(1);
    jobject result = list(fake.loader());
    ASSERT_NE(fake.list(result), nullptr);
    EXPECT_TRUE(fake.list(result)->elements.empty());
    // Two chunks for three lines: the opening is flushed alone, the other two share a flush. The
    // list is then built without trace lines although the switch was on at the start, so it is
    // already off by that time.
    EXPECT_THAT(fake.events(), ElementsAreArray(concat({{err(opening), err(noEnvironment + closing)},
                                                        listCreation(0, false)})));
    // Tracing is off again.
    fake.clearEvents();
    list(fake.loader());
    EXPECT_THAT(fake.events(), ElementsAreArray(listCreation(0, false)));
}

TEST_F(ListingTest, TracedListingReversesTheQueryUnderTheLock) {
    startAgent();
    holdClasses({"A", "B", "C"});
    // From here on the query, FindClass, each add and the release of the class array record a
    // violation if the calling thread does not own the monitor. The exact comparison below would
    // show it.
    fake.lockRequired = true;
    setDebug(1);
    jobject result = list(fake.loader());
    ASSERT_NE(fake.list(result), nullptr);
    EXPECT_THAT(names(result), ElementsAre("C", "B", "A"));
    EXPECT_EQ(fake.list(result)->capacity, 3);
    // The opening line precedes the lock and the closing line follows its release, while
    // everything between runs under it. Each add is followed by its own exception check.
    EXPECT_THAT(fake.events(),
                ElementsAreArray(concat(
                    {{err(opening), "RawMonitorEnter(classLock)", err("E Aquired Lock\n"),
                      err("E Calling GetClassLoaderClasses\n"), "GetClassLoaderClasses(loader)"},
                     listCreation(3, true),
                     {"add(C)", "ExceptionOccurred -> null", "add(B)", "ExceptionOccurred -> null",
                      "add(A)", "ExceptionOccurred -> null", "Deallocate(class array) [locked]",
                      "RawMonitorExit(classLock)", err(closing)}})));
    EXPECT_EQ(fake.outstandingAllocations(), 0);

    // One-shot: the next listing is quiet.
    fake.clearEvents();
    list(fake.loader());
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("stderr:"))));
}

TEST_F(ListingTest, AnyNonZeroFlagTracesAndZeroSwitchesOff) {
    startAgent();
    // Values that a test such as "flag > 0" or "flag == 1" would miss. The switch is set again in
    // each round because a traced listing turns it off.
    for (jint flag : {2, -1, INT32_MIN}) {
        setDebug(flag);
        fake.clearEvents();
        list(fake.loader());
        EXPECT_EQ(fake.events().front(), err(opening)) << flag;
        EXPECT_EQ(fake.events().back(), err(closing)) << flag;
    }
    // The later call wins: switching off before any listing leaves nothing to trace.
    setDebug(1);
    setDebug(0);
    fake.clearEvents();
    list(fake.loader());
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("stderr:"))));
}

TEST_F(ListingTest, LoaderWithNoClassesGivesAnEmptyListAndOneDeallocate) {
    startAgent();
    jobject result = list(fake.loader());
    ASSERT_NE(fake.list(result), nullptr);
    EXPECT_TRUE(fake.list(result)->elements.empty());
    // The fake returns a real array even for zero classes, so the release must happen although
    // there was nothing to add.
    EXPECT_THAT(fake.events(),
                ElementsAreArray(concat({{"RawMonitorEnter(classLock)", "GetClassLoaderClasses(loader)"},
                                         listCreation(0, false),
                                         {"Deallocate(class array) [locked]",
                                          "RawMonitorExit(classLock)"}})));
}

TEST_F(ListingTest, NullLoaderReachesTheQueryAsNull) {
    startAgent();
    holdClasses({"java.lang.Object"});
    jobject result = list(nullptr);
    // "null" is the name registered for the null pointer, so this event proves that the argument
    // was passed on unchanged.
    EXPECT_THAT(fake.events(), Contains("GetClassLoaderClasses(null)"));
    EXPECT_THAT(names(result), ElementsAre("java.lang.Object"));
}

TEST_F(ListingTest, FailedQueryIsReportedAtItsCallSiteAndAnswersAnEmptyList) {
    startAgent();
    holdClasses({"A"});
    // The failing query writes neither count nor array. That is why the library later releases a
    // null pointer, and why the list is created with capacity 0 although a class is held.
    fake.classLoaderClassesResult = JVMTI_ERROR_WRONG_PHASE;
    jobject result = list(fake.loader());
    ASSERT_NE(fake.list(result), nullptr);
    EXPECT_TRUE(fake.list(result)->elements.empty());
    // Reporting the error allocates too: the name from GetErrorName is released under the lock
    // before the list is built. The arrow and parenthesis in the search text make it match the
    // call itself and not the trace text that mentions the same function.
    EXPECT_THAT(fake.events(),
                ElementsAreArray(concat(
                    {{"RawMonitorEnter(classLock)", "GetClassLoaderClasses(loader)",
                      "GetErrorName(112)",
                      jvmtiErrorLine(112, "JVMTI_ERROR_WRONG_PHASE",
                                     "Java_com_qel_tq_classloader_ClassLoaderDump_getClassLoaderClasses",
                                     "->GetClassLoaderClasses("),
                      "Deallocate(error name) [locked]"},
                     listCreation(0, false),
                     {"Deallocate(null) [locked]", "RawMonitorExit(classLock)"}})));
    EXPECT_EQ(fake.outstandingAllocations(), 0);
}

TEST_F(ListingTest, MissingLockIsReportedOnEntryAndExitAndTheListIsStillFull) {
    // Has to come before startAgent, since the monitor is created during loading. Loading still
    // succeeds without it, which startAgent asserts.
    fake.createRawMonitorResult = JVMTI_ERROR_OUT_OF_MEMORY;
    startAgent();
    holdClasses({"A", "B"});
    jobject result = list(fake.loader());
    EXPECT_THAT(names(result), ElementsAre("B", "A"));
    const std::string enterError = jvmtiErrorLine(50, "JVMTI_ERROR_INVALID_MONITOR",
                                                  "enterAgentMonitor", "RawMonitorEnter");
    const std::string exitError = jvmtiErrorLine(50, "JVMTI_ERROR_INVALID_MONITOR",
                                                 "exitAgentMonitor", "RawMonitorExit");
    // Both reports carry code 50 and the same name, so only function and line tell them apart. If
    // they were equal, the timeline check could not show which call was reported.
    EXPECT_NE(enterError, exitError);
    // No release is marked "[locked]", since nobody owns a monitor. The listing goes on after the
    // failed enter and still attempts the exit.
    EXPECT_THAT(fake.events(),
                ElementsAreArray(concat(
                    {{"RawMonitorEnter(null)", "GetErrorName(50)", enterError,
                      "Deallocate(error name)", "GetClassLoaderClasses(loader)"},
                     listCreation(2, false),
                     {"add(B)", "ExceptionOccurred -> null", "add(A)", "ExceptionOccurred -> null",
                      "Deallocate(class array)", "RawMonitorExit(null)", "GetErrorName(50)",
                      exitError, "Deallocate(error name)"}})));
}

TEST_F(ListingTest, ExitWithoutOwningTheLockIsReportedInsideExitAgentMonitor) {
    startAgent();
    fake.rawMonitorEnterResult = JVMTI_ERROR_WRONG_PHASE;  // enter fails, lock not taken
    // The handle is valid this time, so enter answers with the knob's 112 and leaves the owner
    // empty. The exit that follows then gets 51, not the 50 that a missing monitor gives.
    list(fake.loader());
    EXPECT_THAT(fake.events(),
                Contains(jvmtiErrorLine(112, "JVMTI_ERROR_WRONG_PHASE", "enterAgentMonitor",
                                        "RawMonitorEnter")));
    EXPECT_THAT(fake.events(),
                Contains(jvmtiErrorLine(51, "JVMTI_ERROR_NOT_MONITOR_OWNER", "exitAgentMonitor",
                                        "RawMonitorExit")));
}

TEST_F(ListingTest, FailedListCreationMakesNoAddAndLeavesTheExceptionPending) {
    startAgent();
    holdClasses({"A", "B"});
    fake.failFindClass = true;
    EXPECT_EQ(list(fake.loader()), nullptr);
    // Creation stops at FindClass, so no method lookup and no add appears. The error text is
    // written although tracing is off, and the class array is still released before the lock.
    EXPECT_THAT(fake.events(),
                ElementsAreArray(concat({{"RawMonitorEnter(classLock)", "GetClassLoaderClasses(loader)"},
                                         listCreation(2, false, "FindClass"),
                                         {err("Cannot find class \n"), "Deallocate(class array) [locked]",
                                          "RawMonitorExit(classLock)"}})));
    // The exception must survive until the native method returns, so that the Java caller gets it
    // along with the null result.
    EXPECT_TRUE(fake.exceptionPending());
    EXPECT_EQ(fake.outstandingAllocations(), 0);
}

// One way to make the list builder fail. The pointer to member lets a single test body switch any
// of the knobs on and off again; errorLine is the bare text without label.
struct FailedBuild {
    const char* what;
    bool FakeJvm::*knob;
    const char* errorLine;
};

// GoogleTest finds this by argument type and prints the short name in messages; otherwise it would
// dump the bytes of the structure.
void PrintTo(const FailedBuild& param, std::ostream* out) { *out << param.what; }

class FailedBuildInListing : public ListingTest, public ::testing::WithParamInterface<FailedBuild> {};

// One-shot holds whether or not a list was made.
TEST_P(FailedBuildInListing, TracedListingStillEndsTracing) {
    startAgent();
    holdClasses({"A"});
    fake.*GetParam().knob = true;
    setDebug(1);
    EXPECT_EQ(list(fake.loader()), nullptr);
    const std::vector<std::string> events = fake.events();
    EXPECT_THAT(events, Contains(err(GetParam().errorLine)));
    // Guards the iterator arithmetic below, which needs two events to step back over.
    ASSERT_GE(events.size(), 2u);
    // The closing line must be the very last event, after the unlock, even though no list was
    // made.
    EXPECT_THAT(std::vector<std::string>(events.end() - 2, events.end()),
                ElementsAre("RawMonitorExit(classLock)", err(closing)));

    fake.*GetParam().knob = false;
    // The failed builder left its exception pending. Without this the next FindClass would run
    // with an exception pending and be recorded as a violation.
    fake.clearException();
    fake.clearEvents();
    EXPECT_NE(fake.list(list(fake.loader())), nullptr);
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("stderr"))));
}

// The lambda uses the short name as the test suffix, as in ".../FindClass". Such names must be
// unique and may not contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Listing, FailedBuildInListing,
    ::testing::Values(FailedBuild{"FindClass", &FakeJvm::failFindClass, "Cannot find class \n"},
                      FailedBuild{"Constructor", &FakeJvm::failConstructorLookup, "Constructor is bad\n"},
                      FailedBuild{"Add", &FakeJvm::failAddLookup, "Method is bad\n"},
                      FailedBuild{"NewObject", &FakeJvm::failNewObject, "New Object is bad\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// The closing line is flushed before the call returns: whatever writes next
// starts a chunk of its own.
TEST_F(ListingTest, ClosingLineLeavesBeforeTheNextWriterStarts) {
    startAgent();
    holdClasses({"A"});
    fake.recordAdds = false;
    // Both calls share one run and so one stream buffer. A closing line left in the buffer would
    // come out joined to the builder's first line; with two separate runs it would merely be
    // labelled unflushed.
    fake.run([&] {
        setDebug(1);
        library.getClassLoaderClasses(fake.jni(), nullptr, fake.loader());
        // The listing switched tracing off when it ended, so the direct builder call needs it on
        // again.
        setDebug(1);
        library.createArrayList(fake.jni(), 0);
    });
    std::vector<std::string> lines;
    for (const std::string& event : fake.events()) {
        // Searches anywhere in the event, not just at its start, so chunks labelled unflushed are
        // collected too and would break the match.
        if (event.find("stderr:") != std::string::npos) {
            lines.push_back(event);
        }
    }
    std::vector<std::string> builder;
    for (const std::string& line : creationLines()) {
        builder.push_back(err(line));
    }
    // The builder's lines occur twice: once from inside the listing and once from the direct call
    // after the closing line.
    EXPECT_THAT(lines, ElementsAreArray(concat({{err(opening), err("E Aquired Lock\n"),
                                                 err("E Calling GetClassLoaderClasses\n")},
                                                builder,
                                                {err(closing)},
                                                builder})));
}

TEST_F(ListingTest, WithoutAnAgentThePairIsOutBeforeTheNextListing) {
    // As both rounds write to the same stream, a pair left in the buffer would join the second
    // round's opening line in one chunk.
    fake.run([&] {
        for (int round = 0; round < 2; ++round) {
            setDebug(1);
            library.getClassLoaderClasses(fake.jni(), nullptr, fake.loader());
        }
    });
    EXPECT_THAT(fake.events(),
                ElementsAreArray(concat({{err(opening), err(noEnvironment + closing)},
                                         listCreation(0, false),
                                         {err(opening), err(noEnvironment + closing)},
                                         listCreation(0, false)})));
}

TEST_F(ListingTest, AddMethodClearedByOtherCodeMeansNoAddAndAnEmptyList) {
    startAgent();
    holdClasses({"A", "B"});
    // Other native code in the process may store into the exported global
    // between the builder's store and the fill.
    fake.onNewObject = [&] { *library.addObjectToArrayList = nullptr; };
    jobject result = list(fake.loader());
    ASSERT_NE(fake.list(result), nullptr);
    EXPECT_TRUE(fake.list(result)->elements.empty());
    // The method lookup is recorded as "add,(Ljava/lang/Object;)Z" and does not contain "add(", so
    // only a real add would match here.
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("add("))));
    EXPECT_THAT(fake.events(), Contains("Deallocate(class array) [locked]"));
    EXPECT_EQ(fake.events().back(), "RawMonitorExit(classLock)");
}

TEST_F(ListingTest, ThrowingAddIsDescribedAndClearedAndTheFillGoesOn) {
    startAgent();
    holdClasses({"A", "B", "C"});
    // Index 1 is B. The fill runs backwards, so C is added before the failure and A after it,
    // which shows that the loop continues.
    fake.throwingClass = fake.loaderClasses[1];
    jobject result = list(fake.loader());
    EXPECT_THAT(names(result), ElementsAre("C", "A"));
    EXPECT_FALSE(fake.exceptionPending());
    // If the exception were not cleared, the add of A would be recorded as a violation.
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("VIOLATION"))));
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("stderr:"))));
    const std::vector<std::string> events = fake.events();
    const auto thrown = std::find(events.begin(), events.end(), "add(B)");
    ASSERT_NE(thrown, events.end());
    // Five events from add(B) on. The last one being add(A) proves that nothing else is called
    // between clearing and the next element.
    EXPECT_THAT(std::vector<std::string>(thrown, thrown + 5),
                ElementsAre("add(B)", "ExceptionOccurred -> IllegalStateException",
                            "ExceptionDescribe(IllegalStateException)", "ExceptionClear", "add(A)"));
}

TEST_F(ListingTest, SwitchTurnedOnDuringTheLockedStretchTracesFromTheNextLineOn) {
    startAgent();
    // The class array is released near the end of the locked stretch, so the switch comes on after
    // the point of the opening line. The only trace point left is the closing line, which shows
    // that the switch is read again there.
    fake.onDeallocate = [&] { setDebug(1); };
    list(fake.loader());
    const std::vector<std::string> events = fake.events();
    EXPECT_THAT(events, Not(Contains(err(opening))));
    EXPECT_EQ(events.back(), err(closing));
    // That listing found the switch on at its end and reset it.
    fake.onDeallocate = nullptr;
    fake.clearEvents();
    list(fake.loader());
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("stderr:"))));
}

TEST_F(ListingTest, SwitchSetAfterAQuietListingSurvivesForTheNextOne) {
    startAgent();
    // This listing ends with the switch already off. It must leave nothing behind that would
    // swallow the setting made next.
    list(fake.loader());
    setDebug(1);
    fake.clearEvents();
    list(fake.loader());
    EXPECT_EQ(fake.events().front(), err(opening));
    EXPECT_EQ(fake.events().back(), err(closing));
}

TEST_F(ListingTest, SetDebugCallsNothingAndWritesNothing) {
    // Captured as one run, so even text written without a flush would appear as an event when the
    // streams are closed.
    fake.run([&] {
        setDebug(5);
        setDebug(0);
    });
    EXPECT_THAT(fake.events(), IsEmpty());
}

TEST_F(ListingTest, ConcurrentListingsNeverShareTheLockedStretch) {
    startAgent();
    holdClasses({"A", "B", "C", "D"});
    // With 8 threads, 200 listings and 4 classes there are 6400 adds, each with an exception
    // check; leaving both out saves 12800 events.
    fake.recordAdds = false;
    // This is the actual check: if two threads were inside together, the one that does not own the
    // monitor would record a violation.
    fake.lockRequired = true;
    constexpr int threads = 8;
    constexpr int listingsPerThread = 200;
    // Sized before the threads start, so each worker appends to its own vector and the outer one
    // never moves.
    std::vector<std::vector<jobject>> results(threads);
    fake.run([&] {
        std::vector<std::thread> workers;
        for (int worker = 0; worker < threads; ++worker) {
            // The index is captured by value because the loop changes it while the threads are
            // running.
            workers.emplace_back([&, worker] {
                for (int round = 0; round < listingsPerThread; ++round) {
                    results[worker].push_back(
                        library.getClassLoaderClasses(fake.jni(), nullptr, fake.loader()));
                }
            });
        }
        // Joined inside the act, since the captured streams are closed as soon as it returns.
        for (std::thread& thread : workers) {
            thread.join();
        }
    });
    expectEachListIsDCBA(results);
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("stderr:"))));
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("VIOLATION"))));
    EXPECT_EQ(fake.outstandingAllocations(), 0);
}

// Listings, direct builder calls and a thread flipping the trace switch, all
// at once: every list stays right, every line written stays whole, and under
// ThreadSanitizer nothing races.
TEST_F(ListingTest, ListingsBuildersAndSwitchFlipsTogetherKeepListsRightAndLinesWhole) {
    startAgent();
    holdClasses({"A", "B", "C", "D"});
    // lockRequired stays off here: the direct createArrayList calls run FindClass without the lock
    // and would be recorded as violations.
    fake.recordAdds = false;
    constexpr int rounds = 200;
    std::vector<std::vector<jobject>> listed(4);
    std::vector<std::vector<jobject>> built(2);
    // Six threads, four listing and two building; the switch thread compares the finished count
    // with this.
    const int workersThatTrace = static_cast<int>(listed.size() + built.size());
    std::atomic<int> finished{0};
    setDebug(1);
    fake.run([&] {
        std::vector<std::thread> workers;
        for (auto& results : listed) {
            workers.emplace_back([&] {
                for (int round = 0; round < rounds; ++round) {
                    results.push_back(library.getClassLoaderClasses(fake.jni(), nullptr, fake.loader()));
                }
                ++finished;
            });
        }
        for (auto& results : built) {
            workers.emplace_back([&] {
                for (int round = 0; round < rounds; ++round) {
                    // The round number is the capacity, so the position in results tells what to
                    // expect: entry 17 must have capacity 17.
                    results.push_back(library.createArrayList(fake.jni(), round));
                }
                ++finished;
            });
        }
        // Tracing is on from the start; the flips begin once a line is out,
        // so the run writes lines however the threads get scheduled.
        workers.emplace_back([&] {
            // The second condition ends the wait if all six workers finish without a line;
            // otherwise this thread would spin forever and the join would never return.
            while (fake.stderrChunks() == 0 && finished.load() < workersThatTrace) {
                std::this_thread::yield();
            }
            // 800 changes, beginning with on and ending with off, since round 799 is odd.
            for (int round = 0; round < 4 * rounds; ++round) {
                setDebug(round % 2 == 0 ? 1 : 0);
                std::this_thread::yield();
            }
        });
        for (std::thread& thread : workers) {
            thread.join();
        }
    });

    expectEachListIsDCBA(listed);
    for (const auto& results : built) {
        for (size_t round = 0; round < results.size(); ++round) {
            ASSERT_NE(fake.list(results[round]), nullptr);
            EXPECT_EQ(fake.list(results[round])->capacity, static_cast<jint>(round));
        }
    }
    // Every complete line that the listing or the builder may write here. Error texts are left out
    // on purpose: nothing is made to fail.
    std::set<std::string> known = {opening, closing, "E Aquired Lock\n",
                                   "E Calling GetClassLoaderClasses\n"};
    for (const std::string& line : creationLines()) {
        known.insert(line);
    }
    int lines = 0;
    for (const std::string& event : fake.events()) {
        EXPECT_EQ(event.find("VIOLATION"), std::string::npos) << event;
        EXPECT_NE(event.rfind("stdout:", 0), 0u) << event;
        if (event.rfind("stderr:", 0) != 0) {
            continue;
        }
        // Concurrent writers may share one flush, but never split a line.
        std::istringstream chunk(event.substr(7));
        std::string line;
        // A chunk may hold several lines. getline also returns a last piece without a newline, so
        // the end of the chunk is checked separately below.
        while (std::getline(chunk, line)) {
            ++lines;
            // getline strips the newline, so it is put back before the lookup. A fragment such as
            // "E Aquired" is in no known line's place and fails.
            EXPECT_EQ(known.count(line + "\n"), 1u) << "split or foreign line: [" << line << "]";
        }
        EXPECT_EQ(event.back(), '\n') << "a chunk ends inside a line";
    }
    // Without this the loop could pass without having checked a single line.
    EXPECT_GT(lines, 0);
    // All builders store the same method ID, so whichever thread wrote last, the global must hold
    // it.
    EXPECT_EQ(*library.addObjectToArrayList, fake.addId());
    EXPECT_EQ(fake.outstandingAllocations(), 0);
}

}  // namespace
