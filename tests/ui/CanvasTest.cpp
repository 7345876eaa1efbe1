/*
 * Checks which widget a tap reaches, what is drawn in which order, and how buttons and bold markup
 * behave. The canvas tests place widgets in a fresh engine, tap at points and compare counters
 * that the areas' click callbacks raise. Depth decides between overlapping areas and creation
 * order settles equal depths, for taps as for drawing. The markup test needs no engine and only
 * compares the parsed runs.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "support/TestEngine.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/Sprite.h"

namespace {

using testing_support::TestEngine;

struct Scene {
    TestEngine t;

    template <class T>
    T& Add(const char* name, ui::Rect rect, int depth) {
        T& widget = t.engine.CreateObject(name).AddComponent<T>();
        widget.rect = rect;
        widget.depth = depth;
        return widget;
    }
    // The callback keeps a reference to the counter, so the counter has to outlive every tap
    // delivered to the area.
    ui::TapArea& Counter(const char* name, ui::Rect rect, int depth, int& taps) {
        auto& area = Add<ui::TapArea>(name, rect, depth);
        area.onClick.push_back([&taps] { ++taps; });
        return area;
    }
};

TEST(Canvas, TapReachesTheTopmostAreaUnderThePoint) {
    struct Case {
        const char* what;
        ui::Rect first;
        int firstDepth;
        ui::Rect second;
        int secondDepth;
        ui::Point point;
        int reached;  // 1 or 2, 0 for none
    };
    // The point (75, 75) lies in both of the first case's areas, so depth 2 wins over depth 1
    // although the other was created later. At (120, 120) only the second area is left. On the
    // shared edge at x = 100 exactly one area may count the tap, and the second is expected.
    const Case cases[] = {
        {"higher depth on top", {0, 0, 100, 100}, 2, {50, 50, 100, 100}, 1, {75, 75}, 1},
        {"lower one beside it", {0, 0, 100, 100}, 2, {50, 50, 100, 100}, 1, {120, 120}, 2},
        {"equal depths: the later", {0, 0, 100, 100}, 0, {0, 0, 100, 100}, 0, {5, 5}, 2},
        {"a shared edge: one side", {0, 0, 100, 100}, 0, {100, 0, 100, 100}, 0, {100, 50}, 2},
        {"nothing there", {0, 0, 100, 100}, 0, {100, 0, 100, 100}, 0, {500, 500}, 0},
    };
    for (const Case& c : cases) {
        Scene scene;
        int taps[3] = {0, 0, 0};
        // Index 0 is null and stands for a miss, so the expected number picks both the area and
        // the value Tap should return.
        ui::TapArea* areas[3] = {nullptr, &scene.Counter("first", c.first, c.firstDepth, taps[1]),
                                 &scene.Counter("second", c.second, c.secondDepth, taps[2])};
        EXPECT_EQ(ui::Canvas::Tap(scene.t.engine, c.point), areas[c.reached]) << c.what;
        EXPECT_EQ(taps[1] + taps[2], c.reached == 0 ? 0 : 1) << c.what;
    }
}

// Switches the covering area off in three ways, one at a time: not enabled as a tap area, its
// object inactive, its component disabled. Each is undone before the next, so every one of the
// three taps under it is owed to a single switch.
TEST(Canvas, DisabledOrHiddenAreasLetTheTapThrough) {
    Scene scene;
    int under = 0, over = 0;
    scene.Counter("under", {0, 0, 100, 100}, 0, under);
    ui::TapArea& cover = scene.Counter("over", {0, 0, 100, 100}, 1, over);

    cover.SetIsEnabled(false);
    ui::Canvas::Tap(scene.t.engine, {5, 5});
    cover.SetIsEnabled(true);
    cover.gameObject().SetActive(false);
    ui::Canvas::Tap(scene.t.engine, {5, 5});
    cover.gameObject().SetActive(true);
    cover.SetEnabled(false);
    ui::Canvas::Tap(scene.t.engine, {5, 5});

    EXPECT_EQ(under, 3);
    EXPECT_EQ(over, 0);
}

TEST(Canvas, ShownBlockerStopsEveryTapUnderIt) {
    Scene scene;
    int button = 0, panel = 0;
    scene.Counter("button", {0, 0, 100, 100}, 0, button);
    auto& blocker = scene.Add<ui::InputBlocker>("blocker", {0, 0, 1280, 720}, 10);
    scene.Counter("panel", {200, 200, 50, 50}, 20, panel);
    blocker.SetIsEnabled(false);  // a blocker blocks while shown, enabled or not

    // The blocker counts as the area that took the tap, so the result is its address and not null.
    // The panel at depth 20 lies above the blocker's 10 and still gets its own tap.
    EXPECT_EQ(ui::Canvas::Tap(scene.t.engine, {5, 5}), &blocker);
    ui::Canvas::Tap(scene.t.engine, {210, 210});
    EXPECT_EQ(button, 0);
    EXPECT_EQ(panel, 1);

    blocker.gameObject().SetActive(false);
    ui::Canvas::Tap(scene.t.engine, {5, 5});
    EXPECT_EQ(button, 1);
}

TEST(Canvas, LabelsAndSpritesDoNotTakeTaps) {
    Scene scene;
    int taps = 0;
    scene.Counter("area", {0, 0, 100, 100}, 0, taps);
    scene.Add<ui::Label>("caption", {0, 0, 100, 100}, 5);
    scene.Add<ui::Sprite>("art", {0, 0, 100, 100}, 6);
    ui::Canvas::Tap(scene.t.engine, {5, 5});
    EXPECT_EQ(taps, 1);
}

// The top sprite is created first but drawn last because of its depth 5. The other two share depth
// 0, so the one created earlier comes first. Their empty rectangles do not keep them out of the
// order.
TEST(Canvas, DrawOrderIsByDepthThenCreationAndSkipsHiddenWidgets) {
    Scene scene;
    auto& top = scene.Add<ui::Sprite>("top", {}, 5);
    auto& bottom = scene.Add<ui::Sprite>("bottom", {}, 0);
    auto& middle = scene.Add<ui::Label>("middle", {}, 0);
    auto& hidden = scene.Add<ui::Label>("hidden", {}, 3);
    hidden.gameObject().SetActive(false);

    std::vector<ui::Widget*> order = ui::Canvas::DrawOrder(scene.t.engine);
    EXPECT_EQ(order, (std::vector<ui::Widget*>{&bottom, &middle, &top}));
}

TEST(Canvas, DestroyedWidgetsAreForgotten) {
    Scene scene;
    int taps = 0;
    ui::TapArea& area = scene.Counter("area", {0, 0, 100, 100}, 0, taps);
    scene.t.engine.Destroy(area.gameObject());
    // The checks wait for a frame after the destroy call, so the test does not require the widget
    // to be gone at once.
    scene.t.Frames(1);
    EXPECT_EQ(ui::Canvas::Tap(scene.t.engine, {5, 5}), nullptr);
    EXPECT_TRUE(ui::Canvas::DrawOrder(scene.t.engine).empty());
}

// A button that looks disabled still takes the tap, which brings the count to 1. One that looks
// normal but is not enabled ignores it, so the count stays there.
TEST(Button, LookAndEnablingAreSetApart) {
    Scene scene;
    int taps = 0;
    auto& button = scene.Add<ui::Button>("button", {0, 0, 10, 10}, 0);
    button.onClick.push_back([&taps] { ++taps; });

    button.SetLook(ui::ButtonLook::Disabled);
    EXPECT_EQ(button.color(), button.disabledColor);
    ui::Canvas::Tap(scene.t.engine, {5, 5});
    EXPECT_EQ(taps, 1);

    button.SetIsEnabled(false);
    button.SetLook(ui::ButtonLook::Normal);
    EXPECT_EQ(button.color(), button.normalColor);
    ui::Canvas::Tap(scene.t.engine, {5, 5});
    EXPECT_EQ(taps, 1);
}

TEST(Markup, SplitsBoldRuns) {
    struct Case {
        const char* text;
        std::vector<ui::TextRun> runs;
    };
    // Bold without a closing tag runs to the end of the text, and a tag with no text after it
    // gives no run. A closing tag without an opening one still splits the text, leaving two plain
    // runs that are not merged. An unknown tag such as [c] stays in the text.
    const Case cases[] = {
        {"[b]66%", {{"66%", true}}},
        {"plain", {{"plain", false}}},
        {"a[b]b[/b]c", {{"a", false}, {"b", true}, {"c", false}}},
        {"[b]", {}},
        {"x[/b]y", {{"x", false}, {"y", false}}},
        {"[c]", {{"[c]", false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::ParseMarkup(c.text), c.runs) << c.text;
}

}  // namespace
