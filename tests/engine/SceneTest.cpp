/*
 * Checks what components are told, and in what order, as objects are created, shown, hidden,
 * moved, destroyed and replaced by a scene load. Small components write into one journal, and the
 * lifecycle tests compare it whole, so a missing, extra or misplaced notification fails them.
 * Creating and showing objects acts at once, while Start and Update come only when a test steps
 * frames. That is why many tests check the journal both before and after a step.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Probe.h"
#include "support/TestEngine.h"

using engine::GameObject;
using testing_support::Journal;
using testing_support::Probe;

namespace {

// Members are destroyed in reverse order of declaration, so the engine held by `t` goes before the
// journal does.
struct SceneTest : ::testing::Test {
    Journal journal;  // outlives the engine, which notifies probes as it shuts down
    testing_support::TestEngine t;
    engine::Engine& engine = t.engine;
};

// Notes each frame's Update by its tag; animates while told to.
class Ticker : public engine::Component {
public:
    Ticker(Journal& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
    bool spinning = false;
    [[nodiscard]] bool animating() const override { return spinning; }

protected:
    void Update() override { journal_.push_back(tag_); }

private:
    Journal& journal_;
    std::string tag_;
};

// Overrides nothing, so it stands for a component with no work in a frame.
class Plain : public engine::Component {};

// Asks for frames to be run even when there is nothing to draw.
class FrameCounter : public engine::Component {
public:
    bool counting = false;
    [[nodiscard]] bool countsFrames() const override { return counting; }
};

TEST_F(SceneTest, FramesUpdateInCreationOrderPastComponentsThatDoNothingEachFrame) {
    engine.CreateObject("plain").AddComponent<Plain>();
    engine.CreateObject("a").AddComponent<Ticker>(journal, "a");
    engine.CreateObject("plain").AddComponent<Plain>();
    GameObject& hidden = engine.CreateObject("b");
    hidden.SetActive(false);
    // Added while its object is hidden, so it takes its place in creation order without being
    // updated yet.
    hidden.AddComponent<Ticker>(journal, "b");
    Ticker& c = engine.CreateObject("c").AddComponent<Ticker>(journal, "c");
    Ticker& d = engine.CreateObject("d").AddComponent<Ticker>(journal, "d");
    FrameCounter& counter = engine.CreateObject("counter").AddComponent<FrameCounter>();
    d.SetEnabled(false);
    t.Frames(2);
    // Two frames give two rounds of a and c; b is hidden and d is disabled.
    EXPECT_EQ(journal, (Journal{"a", "c", "a", "c"}));
    journal.clear();
    hidden.SetActive(true);
    t.Frames(1);
    // Once shown, b runs between a and c: the order follows creation, not the moment of waking.
    EXPECT_EQ(journal, (Journal{"a", "b", "c"}));
    journal.clear();
    d.SetEnabled(true);
    t.Frames(1);
    EXPECT_EQ(journal, (Journal{"a", "b", "c", "d"})) << "an enabled component starts at the next frame";

    // No value means that no component needs a frame, and 0 means that one is needed now.
    EXPECT_EQ(engine.IdleTime(), std::nullopt);
    c.spinning = true;
    EXPECT_EQ(engine.IdleTime(), 0);
    // Stopping and starting again shows that the answer follows animating() at each call and is
    // not remembered from an earlier one.
    c.spinning = false;
    EXPECT_EQ(engine.IdleTime(), std::nullopt);
    c.spinning = true;
    EXPECT_EQ(engine.IdleTime(), 0) << "a component that stopped animating may start again";
    EXPECT_EQ(engine.IdleTime(engine::Engine::Display::None), std::nullopt) << "nothing to draw headless";
    counter.counting = true;
    EXPECT_EQ(engine.IdleTime(engine::Engine::Display::None), 0) << "counted frames are needed all the same";
}

TEST_F(SceneTest, RunsLifecycleInOrderAndStartsBeforeFirstUpdate) {
    GameObject& object = engine.CreateObject("a");
    Probe& probe = object.AddComponent<Probe>(journal);
    // Awake and OnEnable run inside AddComponent, before any frame; Start waits for the first
    // frame and comes just ahead of Update.
    EXPECT_EQ(journal, (Journal{"probe.Awake", "probe.OnEnable"}));
    t.Frames(3);
    EXPECT_EQ(probe.updates, 3);
    engine.Destroy(object);
    // The probe is already destroyed by now, so the shutdown adds no OnApplicationQuit entry for
    // it.
    engine.Shutdown();
    EXPECT_EQ(journal, (Journal{"probe.Awake", "probe.OnEnable", "probe.Start", "probe.Update",
                                "probe.OnDisable", "probe.OnDestroy"}));
}

TEST_F(SceneTest, HiddenObjectWakesOnlyWhenFirstShown) {
    GameObject& parent = engine.CreateObject("parent");
    parent.SetActive(false);
    GameObject& child = engine.CreateObject("child", &parent);
    // The child is active itself but its parent is hidden, so adding the probe does not wake it.
    Probe& probe = child.AddComponent<Probe>(journal);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    t.Frames(2);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(probe.updates, 0);

    parent.SetActive(true);
    t.Frames(1);
    // Hiding and showing again repeats only OnDisable and OnEnable; Awake and Start happen once in
    // a component's life.
    parent.SetActive(false);
    parent.SetActive(true);
    EXPECT_EQ(journal, (Journal{"probe.Awake", "probe.OnEnable", "probe.Start", "probe.Update",
                                "probe.OnDisable", "probe.OnEnable"}));
}

TEST_F(SceneTest, HandlesReadNoneOnceDestroyedAndAfterTheMemoryIsGone) {
    GameObject& parent = engine.CreateObject("parent");
    GameObject& child = engine.CreateObject("child", &parent);
    Probe& probe = child.AddComponent<Probe>(journal);
    engine::Handle<GameObject> childHandle = engine::MakeHandle(child);
    engine::Handle<Probe> probeHandle = engine::MakeHandle(probe);
    // A handle to a derived class converts to one for its base and follows the same object, so it
    // must go empty along with the original.
    engine::Handle<engine::Component> asComponent = probeHandle;
    ASSERT_TRUE(childHandle);
    EXPECT_EQ(asComponent.get(), &probe);

    // Destroying the parent takes the child and its probe with it. Their handles read as empty
    // straight away, although the memory is released only in the next frame.
    engine.Destroy(parent);
    EXPECT_FALSE(childHandle);
    EXPECT_TRUE(probeHandle == nullptr);
    EXPECT_EQ(asComponent.get(), nullptr);
    t.Frames(1);  // frees the objects
    EXPECT_EQ(probeHandle.get(), nullptr);
    EXPECT_TRUE(engine.RootObjects().empty());
}

TEST_F(SceneTest, DestroyingOneComponentLeavesTheObject) {
    GameObject& object = engine.CreateObject("a");
    Probe& first = object.AddComponent<Probe>(journal, "first");
    object.AddComponent<Probe>(journal, "second");
    engine.Destroy(first);
    t.Frames(1);
    ASSERT_EQ(object.components().size(), 1U);
    // The probe found is the second one, and its single update shows that removing its neighbour
    // did not make it miss the frame.
    EXPECT_EQ(object.GetComponent<Probe>()->updates, 1);
}

TEST_F(SceneTest, FindsFirstShownObjectOfClassAndChildrenByName) {
    GameObject& hidden = engine.CreateObject("hidden");
    hidden.AddComponent<Probe>(journal, "hidden");
    hidden.SetActive(false);
    GameObject& shown = engine.CreateObject("shown");
    Probe& shownProbe = shown.AddComponent<Probe>(journal, "shown");
    // The hidden object was created first, so this passes only if the search skips hidden objects.
    EXPECT_EQ(engine.FindObjectOfType<Probe>(), &shownProbe);

    GameObject& panel = engine.CreateObject("Panel", &shown);
    GameObject& title = engine.CreateObject("Title", &panel);
    title.SetActive(false);
    EXPECT_EQ(shown.Find("Panel"), &panel);
    EXPECT_EQ(shown.Find("Panel/Title"), &title);  // hidden children are found by name
    EXPECT_EQ(shown.Find("Title"), nullptr);        // only direct children without a path
    EXPECT_EQ(shown.Find("Panel/Missing"), nullptr);
}

TEST_F(SceneTest, ComponentsInChildrenAreTheShownOnesDepthFirst) {
    GameObject& root = engine.CreateObject("root");
    Probe& a = root.AddComponent<Probe>(journal, "a");
    GameObject& left = engine.CreateObject("left", &root);
    Probe& b = left.AddComponent<Probe>(journal, "b");
    GameObject& right = engine.CreateObject("right", &root);
    Probe& c = right.AddComponent<Probe>(journal, "c");
    GameObject& deep = engine.CreateObject("deep", &left);
    Probe& d = deep.AddComponent<Probe>(journal, "d");
    right.SetActive(false);

    // d was created last but comes before c, because everything under left is visited before
    // right. Passing true adds the hidden ones without changing that order.
    EXPECT_EQ(root.GetComponentsInChildren<Probe>(), (std::vector<Probe*>{&a, &b, &d}));
    EXPECT_EQ(root.GetComponentsInChildren<Probe>(true), (std::vector<Probe*>{&a, &b, &d, &c}));
}

// Adds an object and destroys itself from Update: the walk must stay valid.
class Spawner : public engine::Component {
public:
    explicit Spawner(Journal& journal) : journal_(journal) {}

protected:
    // Both calls change the set of objects while the engine is still going through it for this
    // frame.
    void Update() override {
        engine().CreateObject("spawned").AddComponent<Probe>(journal_, "spawned");
        engine().Destroy(gameObject());
    }

private:
    Journal& journal_;
};

TEST_F(SceneTest, ObjectsAddedDuringAFrameStartNextFrame) {
    engine.CreateObject("spawner").AddComponent<Spawner>(journal);
    t.Frames(1);
    // The new probe wakes as soon as it is created, yet gets neither Start nor Update in the frame
    // that made it.
    EXPECT_EQ(journal, (Journal{"spawned.Awake", "spawned.OnEnable"}));
    t.Frames(1);
    EXPECT_EQ(journal, (Journal{"spawned.Awake", "spawned.OnEnable", "spawned.Start", "spawned.Update"}));
    // Only the spawned object is left, as the spawner was removed after destroying itself.
    EXPECT_EQ(engine.RootObjects().size(), 1U);
}

// Reads a sibling object in Awake: a loaded scene must be whole before anything wakes.
class Wiring : public engine::Component {
public:
    bool sawSibling = false;

protected:
    // "early" is created before "late", so waking it at once during the build would find no
    // sibling.
    void Awake() override { sawSibling = engine().FindObject("late") != nullptr; }
};

TEST_F(SceneTest, LoadingASceneWakesObjectsAfterItIsBuiltAndKeepsPersistentOnes) {
    int builds = 0;
    // The builder is stored and run again for each load, which is why it counts its calls.
    engine.RegisterScene("Table", [&](engine::Engine& e) {
        ++builds;
        e.CreateObject("early").AddComponent<Wiring>();
        e.CreateObject("late").AddComponent<Probe>(journal, "late");
    });
    engine.LoadScene("Table");
    ASSERT_NE(engine.FindObjectOfType<Wiring>(), nullptr);
    EXPECT_TRUE(engine.FindObjectOfType<Wiring>()->sawSibling);

    GameObject& keeper = engine.CreateObject("keeper");
    GameObject& keeperChild = engine.CreateObject("child", &keeper);
    engine.DontDestroyOnLoad(keeperChild);  // marks the whole root
    // The handle follows this particular object, so it can tell that the old "early" is gone even
    // though the reload makes another of the same name.
    engine::Handle<GameObject> early = engine::MakeHandle(engine.FindObject("early"));
    engine.LoadScene("Table");

    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(early);
    EXPECT_TRUE(keeper.alive());
    // The three roots are the new "early", the new "late" and the keeper; the keeper's child is
    // not a root.
    EXPECT_EQ(engine.RootObjects().size(), 3U);
    // The old "late" is fully torn down before the new one wakes.
    EXPECT_EQ(journal, (Journal{"late.Awake", "late.OnEnable", "late.OnDisable", "late.OnDestroy",
                                "late.Awake", "late.OnEnable"}));
}

TEST_F(SceneTest, ShutdownTellsEveryComponentBeforeTearingDown) {
    engine.CreateObject("a").AddComponent<Probe>(journal, "a");
    engine.CreateObject("b").AddComponent<Probe>(journal, "b");
    engine.Quit();
    EXPECT_TRUE(engine.quitRequested());
    engine.Shutdown();
    // A second shutdown must add nothing to the journal.
    engine.Shutdown();
    // Shutdown makes two passes: both components hear OnApplicationQuit first, and only then is
    // each one disabled and destroyed in turn. A component can therefore still reach the others
    // while it handles the quit.
    EXPECT_EQ(journal, (Journal{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "a.OnApplicationQuit",
                                "b.OnApplicationQuit", "a.OnDisable", "a.OnDestroy", "b.OnDisable",
                                "b.OnDestroy"}));
}

TEST_F(SceneTest, ReparentingUnderAHiddenObjectHidesInHierarchy) {
    GameObject& hidden = engine.CreateObject("hidden");
    hidden.SetActive(false);
    GameObject& object = engine.CreateObject("object");
    object.AddComponent<Probe>(journal);
    // Moving a shown object under a hidden one disables its components at once, just as hiding it
    // would.
    object.SetParent(&hidden);
    EXPECT_FALSE(object.activeInHierarchy());
    hidden.SetParent(&object);  // a cycle: refused
    EXPECT_EQ(hidden.parent(), nullptr);
    // Without a parent the object is a shown root again, so OnEnable follows. No Start appears
    // because no frame is run here.
    object.SetParent(nullptr);
    EXPECT_EQ(journal, (Journal{"probe.Awake", "probe.OnEnable", "probe.OnDisable", "probe.OnEnable"}));
}

TEST_F(SceneTest, KeyPressReadsDownForExactlyTheNextFrame) {
    // A press is held until the next frame begins, reads as down throughout that frame, and is
    // cleared by the one after.
    engine.input().PressKey(engine::KeyCode::Escape);
    EXPECT_FALSE(engine.input().GetKeyDown(engine::KeyCode::Escape));
    t.Frames(1);
    EXPECT_TRUE(engine.input().GetKeyDown(engine::KeyCode::Escape));
    EXPECT_FALSE(engine.input().GetKeyDown(engine::KeyCode::Space));
    t.Frames(1);
    EXPECT_FALSE(engine.input().GetKeyDown(engine::KeyCode::Escape));
}

}  // namespace
