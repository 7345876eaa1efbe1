/*
 * Pins down when each kind of singleton registers, searches, creates and forgets its object. The
 * component kinds run in a test engine: waking registers an object, Instance falls back to a
 * search of the scene, and the WithCreate kinds make an object if the search finds none. The plain
 * kinds need no engine and either build their object on first access or take the first one built
 * elsewhere. Registrations are held per type and not per test, so the tests depend on objects
 * dropping theirs when they go.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/MonoSingleton.h"
#include "services/MultiKeyDictionary.h"
#include "services/Singleton.h"
#include "support/TestEngine.h"

class Table : public MonoSingleton<Table> {};
class Keeper : public MonoSingletonDontDestory<Keeper> {};
// The object Instance creates is named after the qualified type, as in "Singleton of Maker", so
// moving this class into a namespace would change the name the test expects.
class Maker : public MonoSingletonWithCreate<Maker> {};
class Settled : public MonoSingletonWithCreateDontDestory<Settled> {};
namespace sample {
class Made : public MonoSingletonWithCreate<Made> {};
}  // namespace sample

struct Session : Singleton<Session> {
    int value = 0;
};
struct Registry : SingletonDontCreate<Registry> {
    int id = 0;
};

namespace {

// Gives each component test a fresh engine, so the scene starts empty.
struct SingletonTest : ::testing::Test {
    testing_support::TestEngine t;
    // Members are built in the order declared, so t has to stay above this reference to its
    // engine.
    engine::Engine& engine = t.engine;

    template <class T>
    T& Add(const char* name) {
        // The new object is active, so the component wakes inside this call; the order of Add
        // calls is the order of waking.
        return engine.CreateObject(name).AddComponent<T>();
    }
};

TEST_F(SingletonTest, SearchFindsNothingThenTheObjectAddedLater) {
    EXPECT_EQ(Table::Instance(), nullptr);
    EXPECT_FALSE(Table::IsValid());
    EXPECT_TRUE(engine.RootObjects().empty());

    engine.RegisterScene("Table", [](engine::Engine& e) { e.CreateObject("table").AddComponent<Table>(); });
    engine.LoadScene("Table");
    // Found through the engine, so that Instance is compared with a pointer it did not supply. It
    // also shows that the earlier failed search is not remembered.
    Table* table = engine.FindObjectOfType<Table>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Table::Instance(), table);
    EXPECT_TRUE(Table::IsValid());
}

TEST_F(SingletonTest, SearchSkipsHiddenObjects) {
    engine::GameObject& hidden = engine.CreateObject("hidden");
    // Hidden before the component is added; the other way round, the component would wake and
    // register first.
    hidden.SetActive(false);
    hidden.AddComponent<Table>();  // hidden: not awake, not registered
    EXPECT_EQ(Table::Instance(), nullptr);
    Table& shown = Add<Table>("shown");
    EXPECT_EQ(Table::Instance(), &shown);
}

TEST_F(SingletonTest, FirstAwakeIsRegisteredAndAnyDestroyEmptiesTheRegistration) {
    Table& first = Add<Table>("first");
    Table& second = Add<Table>("second");
    EXPECT_EQ(Table::Instance(), &first);
    engine.Destroy(second.gameObject());  // the unregistered one
    EXPECT_TRUE(first.alive());
    // Destroying the second object emptied the registration although it was not the registered
    // one, so this call has to search the scene again.
    EXPECT_EQ(Table::Instance(), &first);  // found again by the search
    engine.Destroy(first.gameObject());
    EXPECT_EQ(Table::Instance(), nullptr);
}

TEST_F(SingletonTest, WithCreateMakesOneNamedObjectOnFirstAccess) {
    // Must come before Instance, which would create the object.
    EXPECT_FALSE(Maker::IsValid());
    EXPECT_TRUE(engine.RootObjects().empty());  // IsValid neither searches nor creates
    Maker* made = Maker::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject().name(), "Singleton of Maker");
    EXPECT_EQ(made->gameObject().components().size(), 1U);
    EXPECT_EQ(Maker::Instance(), made);
    EXPECT_TRUE(Maker::IsValid());
    // The second Instance and both IsValid calls added nothing to the scene.
    EXPECT_EQ(engine.RootObjects().size(), 1U);

    EXPECT_EQ(sample::Made::Instance()->gameObject().name(), "Singleton of sample::Made");
}

TEST_F(SingletonTest, WithCreateFindsAnExistingObjectFirst) {
    Maker& existing = Add<Maker>("existing");
    EXPECT_EQ(Maker::Instance(), &existing);
    EXPECT_EQ(engine.RootObjects().size(), 1U);
}

TEST_F(SingletonTest, PersistentOneSurvivesALoadAndTheNewcomerStaysUnregistered) {
    engine.RegisterScene("Table", [](engine::Engine& e) { e.CreateObject("keeper").AddComponent<Keeper>(); });
    engine.LoadScene("Table");
    Keeper* kept = Keeper::Instance();
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->gameObject().persistent());

    // The second load makes another Keeper while the first lives on, being persistent.
    engine.LoadScene("Table");
    EXPECT_TRUE(kept->alive());
    EXPECT_EQ(Keeper::Instance(), kept);
    std::size_t keepers = 0;
    for (engine::GameObject* root : engine.RootObjects()) keepers += root->GetComponent<Keeper>() != nullptr;
    // The newcomer is left in the scene, not destroyed; it is just not what Instance returns.
    EXPECT_EQ(keepers, 2U);
}

TEST_F(SingletonTest, PersistentRegistrationIsEmptiedWhenTheAppQuits) {
    Keeper& keeper = Add<Keeper>("keeper");
    Settled* settled = Settled::Instance();
    EXPECT_TRUE(settled->gameObject().persistent());
    EXPECT_EQ(Keeper::Instance(), &keeper);
    engine.Shutdown();
    EXPECT_EQ(Keeper::Instance(), nullptr);
    // Asked through IsValid, since Instance of this kind may create a new object.
    EXPECT_FALSE(Settled::IsValid());
}

TEST(PlainSingleton, ClearGivesAFreshObjectAndTheOldOneStaysUsable) {
    Session* first = Session::Instance();
    first->value = 5;
    EXPECT_EQ(Session::Instance(), first);
    // Clear drops the registration and not the object, which is why first can still be read below
    // while Instance builds another with value 0.
    first->Clear();
    EXPECT_FALSE(Session::IsValid());
    Session* second = Session::Instance();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->value, 0);
    EXPECT_EQ(first->value, 5);
}

TEST(PlainSingleton, DontCreateRegistersTheFirstObjectBuilt) {
    EXPECT_EQ(Registry::Instance(), nullptr);
    Registry a;
    a.id = 1;
    {
        // Built while a is registered, so it does not take over, and its end leaves a's
        // registration alone.
        Registry b;
        EXPECT_EQ(Registry::Instance(), &a);
    }
    EXPECT_EQ(Registry::Instance(), &a);
    a.Clear();
    EXPECT_EQ(Registry::Instance(), nullptr);
}

TEST(PlainSingleton, DontCreateForgetsAnObjectThatIsGone) {
    { Registry only; }
    // The destructor must withdraw the registration, or Instance would return a pointer to an
    // object that no longer exists.
    EXPECT_EQ(Registry::Instance(), nullptr);
}

TEST(MultiKeyDictionary, ReadingAnUnknownFirstKeyAddsAnEmptyInnerDictionary) {
    MultiKeyDictionary<std::string, int, double> d;
    EXPECT_FALSE(d.ContainsKey("a", 1));
    EXPECT_EQ(d.size(), 0U);  // the two-key test does not insert
    auto& inner = d["a"];
    EXPECT_TRUE(inner.empty());
    EXPECT_EQ(d.size(), 1U);
    inner[1] = 2.5;
    // The same address shows that a repeated read finds the inner dictionary and does not replace
    // it.
    EXPECT_EQ(&d["a"], &inner);
    EXPECT_TRUE(d.ContainsKey("a", 1));
    EXPECT_FALSE(d.ContainsKey("a", 2));
    EXPECT_TRUE(d.ContainsKey("a"));
    EXPECT_EQ(d.size(), 1U);
}

}  // namespace
