/*
 * Covers the two kinds of singleton: MonoSingleton, whose instance is a component living on an
 * engine object, and Singleton, which makes its plain object on demand. The fixture gives each
 * component test its own engine, and Table::Instance is asked before and after objects are added,
 * hidden or destroyed.
 */
#include <gtest/gtest.h>

#include "engine/MonoSingleton.h"
#include "engine/Singleton.h"
#include "support/TestEngine.h"

class Table : public MonoSingleton<Table> {};

struct Session : Singleton<Session> {
    int value = 0;
};

namespace {

struct SingletonTest : ::testing::Test {
    testing_support::TestEngine t;
    // Refers into t, so t has to stay declared above it.
    engine::Engine& engine = t.engine;

    template <class T>
    T& Add(const char* name) {
        return engine.CreateObject(name).AddComponent<T>();
    }
};

TEST_F(SingletonTest, SearchFindsNothingThenTheObjectAddedLater) {
    EXPECT_EQ(Table::Instance(), nullptr);
    EXPECT_FALSE(Table::IsValid());
    // Asking for the instance must not have created an object as a side effect.
    EXPECT_TRUE(engine.RootObjects().empty());

    engine.RegisterScene("Table", [](engine::Engine& e) { e.CreateObject("table").AddComponent<Table>(); });
    engine.LoadScene("Table");
    Table* table = engine.FindObjectOfType<Table>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Table::Instance(), table);
    EXPECT_TRUE(Table::IsValid());
}

TEST_F(SingletonTest, SearchSkipsHiddenObjects) {
    engine::GameObject& hidden = engine.CreateObject("hidden");
    hidden.SetActive(false);
    hidden.AddComponent<Table>();  // hidden: not awake, not registered
    EXPECT_EQ(Table::Instance(), nullptr);
    Table& shown = Add<Table>("shown");
    EXPECT_EQ(Table::Instance(), &shown);
}

// Destroying the second table clears the registration although the first one held it. The next
// Instance call therefore has to search the scene, and finds the first still alive.
TEST_F(SingletonTest, FirstAwakeIsRegisteredAndAnyDestroyEmptiesTheRegistration) {
    Table& first = Add<Table>("first");
    Table& second = Add<Table>("second");
    EXPECT_EQ(Table::Instance(), &first);
    engine.Destroy(second.gameObject());  // the unregistered one
    EXPECT_TRUE(first.alive());
    EXPECT_EQ(Table::Instance(), &first);  // found again by the search
    engine.Destroy(first.gameObject());
    EXPECT_EQ(Table::Instance(), nullptr);
}

TEST(PlainSingleton, ClearGivesAFreshObjectAndTheOldOneStaysUsable) {
    Session* first = Session::Instance();
    first->value = 5;
    EXPECT_EQ(Session::Instance(), first);
    first->Clear();
    EXPECT_FALSE(Session::IsValid());
    Session* second = Session::Instance();
    // The first object still exists beside the second, so the two addresses must differ.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->value, 0);
    EXPECT_EQ(first->value, 5);
}

}  // namespace
