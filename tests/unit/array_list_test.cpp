// createArrayList through the fake JNI table: its calls, its lines, its
// failures and what it leaves in addObjectToArrayList.
#include "fake_jvm.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Contains;
using ::testing::ElementsAreArray;

namespace {

std::vector<std::string> plus(std::vector<std::string> steps, const std::string& more) {
    steps.push_back(more);
    return steps;
}

class ArrayListTest : public ::testing::Test {
protected:
    LoadedLibrary library;
    FakeJvm fake;

    jobject create(jint capacity) {
        jobject list = nullptr;
        fake.run([&] { list = library.createArrayList(fake.jni(), capacity); });
        return list;
    }
    void setDebug(jint flag) { library.setDebug(fake.jni(), nullptr, flag); }
};

TEST_F(ArrayListTest, QuietCreationMakesTheFiveCallsAndPublishesTheAddMethod) {
    EXPECT_EQ(*library.addObjectToArrayList, nullptr);
    jobject list = create(0);
    ASSERT_NE(fake.list(list), nullptr);
    EXPECT_EQ(fake.list(list)->capacity, 0);
    EXPECT_TRUE(fake.list(list)->elements.empty());
    EXPECT_EQ(*library.addObjectToArrayList, fake.addId());
    EXPECT_THAT(fake.events(), ElementsAreArray(listCreation(0, false)));
}

TEST_F(ArrayListTest, TracedCreationWritesSixLinesEachFlushedInPlace) {
    setDebug(1);
    ASSERT_NE(create(3), nullptr);
    EXPECT_THAT(fake.events(), ElementsAreArray(listCreation(3, true)));
}

TEST_F(ArrayListTest, CapacityReachesTheConstructorUnchanged) {
    for (jint capacity : {0, 1, 3, 100000, INT_MAX}) {
        fake.clearEvents();
        jobject list = create(capacity);
        ASSERT_NE(fake.list(list), nullptr);
        EXPECT_EQ(fake.list(list)->capacity, capacity);
        EXPECT_THAT(fake.events(), Contains(creationCall("NewObject", capacity)));
    }
}

TEST_F(ArrayListTest, SuccessiveCallsGiveDistinctListsAndTheSameAddMethod) {
    jobject first = create(0);
    jobject second = create(0);
    EXPECT_NE(first, second);
    EXPECT_NE(fake.list(first), nullptr);
    EXPECT_NE(fake.list(second), nullptr);
    EXPECT_EQ(*library.addObjectToArrayList, fake.addId());
}

// Another thread flips the switch while the builder is inside NewObject:
// the lines before it follow the old setting, the lines after it the new.
TEST_F(ArrayListTest, SwitchFlippedDuringTheBuildTakesEffectAtTheNextLine) {
    for (jint before : {1, 0}) {
        setDebug(before);
        fake.onNewObject = [&] {
            std::thread flipper([&] { setDebug(before == 0 ? 1 : 0); });
            flipper.join();
        };
        fake.clearEvents();
        ASSERT_NE(create(2), nullptr);
        std::vector<std::string> expected = listCreation(2, before != 0, "NewObject");
        expected.push_back(creationCall("DeleteLocalRef", 2));
        if (before == 0) {
            expected.push_back(err("D freeing find class local ref\n"));
            expected.push_back(err("< createArrayList\n"));
        }
        EXPECT_THAT(fake.events(), ElementsAreArray(expected)) << "tracing before: " << before;
    }
}

struct FailedLookup {
    const char* what;
    bool FakeJvm::*knob;
    std::vector<std::string> timeline;  // with tracing on
    bool clearsAddMethod;
};

void PrintTo(const FailedLookup& param, std::ostream* out) { *out << param.what; }

class LookupFailure : public ArrayListTest, public ::testing::WithParamInterface<FailedLookup> {};

TEST_P(LookupFailure, WritesItsErrorLineReturnsNullAndCallsNothingMore) {
    ASSERT_NE(create(0), nullptr);  // a good call first: addObjectToArrayList is set
    fake.clearEvents();
    fake.*GetParam().knob = true;
    setDebug(1);

    EXPECT_EQ(create(0), nullptr);
    EXPECT_THAT(fake.events(), ElementsAreArray(GetParam().timeline));
    EXPECT_THAT(fake.events(), Not(Contains(HasSubstr("VIOLATION"))));
    EXPECT_TRUE(fake.exceptionPending());
    EXPECT_EQ(*library.addObjectToArrayList,
              GetParam().clearsAddMethod ? nullptr : fake.addId());
}

INSTANTIATE_TEST_SUITE_P(
    ArrayList, LookupFailure,
    ::testing::Values(
        FailedLookup{"FindClass", &FakeJvm::failFindClass,
                     plus(listCreation(0, true, "FindClass"), err("Cannot find class \n")), false},
        FailedLookup{"Constructor", &FakeJvm::failConstructorLookup,
                     plus(listCreation(0, true, "GetMethodID(ArrayList class,<init>"),
                          err("Constructor is bad\n")),
                     false},
        FailedLookup{"Add", &FakeJvm::failAddLookup,
                     plus(listCreation(0, true, "GetMethodID(ArrayList class,add"), err("Method is bad\n")),
                     true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ArrayListTest, FailedLookupIsReportedWithTracingOff) {
    fake.failConstructorLookup = true;
    EXPECT_EQ(create(0), nullptr);
    EXPECT_THAT(fake.events(), ElementsAreArray(plus(listCreation(0, false, "GetMethodID(ArrayList class,<init>"),
                                                      err("Constructor is bad\n"))));
}

TEST_F(ArrayListTest, RefusedConstructionEndsTheCallWithTheExceptionStillPending) {
    setDebug(1);
    EXPECT_EQ(create(-1), nullptr);
    EXPECT_THAT(fake.events(),
                ElementsAreArray(plus(listCreation(-1, true, "NewObject"), err("New Object is bad\n"))));
    EXPECT_TRUE(fake.exceptionPending());
    EXPECT_EQ(*library.addObjectToArrayList, fake.addId());
}

}  // namespace
