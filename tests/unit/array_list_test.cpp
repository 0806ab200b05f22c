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

const std::string findClass = "FindClass(java/util/ArrayList)";
const std::string constructorLookup = "GetMethodID(ArrayList class,<init>,(I)V)";
const std::string addLookup = "GetMethodID(ArrayList class,add,(Ljava/lang/Object;)Z)";
const std::string deleteClass = "DeleteLocalRef(ArrayList class)";

std::string newObject(jint capacity) {
    return "NewObject(ArrayList class,<init>(I)V," + std::to_string(capacity) + ")";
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
    EXPECT_THAT(fake.events(),
                ElementsAre(findClass, constructorLookup, addLookup, newObject(0), deleteClass));
}

TEST_F(ArrayListTest, TracedCreationWritesSixLinesEachFlushedInPlace) {
    setDebug(1);
    ASSERT_NE(create(3), nullptr);
    EXPECT_THAT(fake.events(),
                ElementsAre(err("> createArrayList\n"), err("E FindClass\n"), findClass,
                            err("E GetMethodID Constructor\n"), constructorLookup,
                            err("E GetMethodID add\n"), addLookup, newObject(3), deleteClass,
                            err("D freeing find class local ref\n"), err("< createArrayList\n")));
}

TEST_F(ArrayListTest, CapacityReachesTheConstructorUnchanged) {
    for (jint capacity : {0, 1, 3, 100000, INT_MAX}) {
        fake.clearEvents();
        jobject list = create(capacity);
        ASSERT_NE(fake.list(list), nullptr);
        EXPECT_EQ(fake.list(list)->capacity, capacity);
        EXPECT_THAT(fake.events(), Contains(newObject(capacity)));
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
        const std::vector<std::string> upToNewObject = {
            err("> createArrayList\n"), err("E FindClass\n"), findClass,
            err("E GetMethodID Constructor\n"), constructorLookup, err("E GetMethodID add\n"),
            addLookup, newObject(2)};
        const std::vector<std::string> quietUpToNewObject = {findClass, constructorLookup,
                                                             addLookup, newObject(2)};
        std::vector<std::string> expected = before != 0 ? upToNewObject : quietUpToNewObject;
        expected.push_back(deleteClass);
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
        FailedLookup{"FindClass",
                     &FakeJvm::failFindClass,
                     {err("> createArrayList\n"), err("E FindClass\n"), findClass,
                      err("Cannot find class \n")},
                     false},
        FailedLookup{"Constructor",
                     &FakeJvm::failConstructorLookup,
                     {err("> createArrayList\n"), err("E FindClass\n"), findClass,
                      err("E GetMethodID Constructor\n"), constructorLookup,
                      err("Constructor is bad\n")},
                     false},
        FailedLookup{"Add",
                     &FakeJvm::failAddLookup,
                     {err("> createArrayList\n"), err("E FindClass\n"), findClass,
                      err("E GetMethodID Constructor\n"), constructorLookup,
                      err("E GetMethodID add\n"), addLookup, err("Method is bad\n")},
                     true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ArrayListTest, FailedLookupIsReportedWithTracingOff) {
    fake.failConstructorLookup = true;
    EXPECT_EQ(create(0), nullptr);
    EXPECT_THAT(fake.events(),
                ElementsAre(findClass, constructorLookup, err("Constructor is bad\n")));
}

TEST_F(ArrayListTest, RefusedConstructionEndsTheCallWithTheExceptionStillPending) {
    setDebug(1);
    EXPECT_EQ(create(-1), nullptr);
    EXPECT_THAT(fake.events(),
                ElementsAre(err("> createArrayList\n"), err("E FindClass\n"), findClass,
                            err("E GetMethodID Constructor\n"), constructorLookup,
                            err("E GetMethodID add\n"), addLookup, newObject(-1),
                            err("New Object is bad\n")));
    EXPECT_TRUE(fake.exceptionPending());
    EXPECT_EQ(*library.addObjectToArrayList, fake.addId());
}

}  // namespace
