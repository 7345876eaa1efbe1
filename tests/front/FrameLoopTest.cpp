/*
 * Drives the frame loop with events pushed into SDL's queue and looks at what reaches the game:
 * taps through a hook, keys and typed text through a probe component. The queue is emptied first,
 * because opening a window leaves events of its own. Later tests call Tick or Frame themselves to
 * follow a page's canvas and to measure the wait between frames against a clock they control.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DrawnTable.h"
#include "app/front/FrameLoop.h"
#include "app/front/Window.h"
#include "engine/GameObject.h"
#include "platform/PageCanvas.h"
#include "support/TestEngine.h"

namespace {

struct KeyProbe : engine::Component {
    std::vector<engine::KeyCode> seen;
    std::string typed;

protected:
    void Update() override {
        typed += engine().input().TextTyped();
        // Keys are asked for in this fixed order, so keys pressed within one frame are recorded as
        // Escape, Alpha3, Return whatever order they came in.
        for (engine::KeyCode key :
             {engine::KeyCode::Escape, engine::KeyCode::Alpha3, engine::KeyCode::Return}) {
            if (engine().input().GetKeyDown(key)) seen.push_back(key);
        }
    }
};

struct Loop {
    testing_support::TestEngine t;
    // Options sets the SDL driver variables before the window is opened, so no display is needed.
    front::Window window{Options()};
    std::vector<front::DesignPoint> taps;
    int windowEvents = 0;
    // The engine must exist before the probe is made, which the order of the members ensures. The
    // object belongs to the engine; this is only a pointer to it.
    KeyProbe* probe = &t.engine.CreateObject("Probe").AddComponent<KeyProbe>();

    static front::Window::Options Options() {
        testing_support::UseHeadlessSdl();
        front::Window::Options options;
        options.hidden = true;
        return options;
    }
    // The hooks hold this Loop's address, so it has to outlive the FrameLoop they are given to.
    front::FrameLoop::Hooks Hooks() {
        front::FrameLoop::Hooks hooks;
        hooks.tap = [this](front::DesignPoint point) { taps.push_back(point); };
        hooks.windowEvent = [this] { ++windowEvents; };
        return hooks;
    }
    // SDL_PushEvent copies the event into the queue, so a caller may change its own and push it
    // again.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
    static void Key(SDL_Keycode code) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = code;
        Push(event);
    }
};

TEST(FrameLoop, TurnsClicksTouchesAndKeysIntoTapsAndGameKeys) {
    Loop loop;
    loop.t.Frames(1);  // the probe starts
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 640;
    click.button.y = 360;
    Loop::Push(click);
    // The right button must give no tap: of the three presses only the left click and the touch
    // are counted below.
    click.button.button = SDL_BUTTON_RIGHT;
    Loop::Push(click);
    SDL_Event touch{};
    touch.type = SDL_FINGERDOWN;
    // A finger's place is a fraction of the window: 0.25 of the table's 1280 units is the 320
    // expected below.
    touch.tfinger.x = 0.25f;
    touch.tfinger.y = 0.5f;
    Loop::Push(touch);
    Loop::Key(SDLK_ESCAPE);
    Loop::Key(SDLK_3);
    // The keypad's Enter has to arrive as the same Return as the main key.
    Loop::Key(SDLK_KP_ENTER);
    Loop::Key(SDLK_F11);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // With the quit already queued, Run handles everything in a single frame and returns. The
    // probe still sees the keys, so that frame is run in spite of the quit.
    Loop::Push(quit);

    front::FrameLoop frames(loop.t.engine, loop.window, loop.Hooks());
    frames.Run();
    EXPECT_EQ(frames.framesDrawn(), 1);
    ASSERT_EQ(loop.taps.size(), 2u);
    EXPECT_NEAR(loop.taps[0].x, 640, 0.5f);
    EXPECT_NEAR(loop.taps[0].y, 360, 0.5f);
    EXPECT_NEAR(loop.taps[1].x, 320, 0.5f);
    EXPECT_EQ(loop.probe->seen,
              (std::vector<engine::KeyCode>{engine::KeyCode::Escape, engine::KeyCode::Alpha3,
                                            engine::KeyCode::Return}));
}

// While a field takes text, typed text reaches the game and the table's letter and digit
// keys do not; the keys that edit or leave the field still do. Without a field, text is
// dropped.
TEST(FrameLoop, TextEntryTakesTypedTextAndKeepsTheTablesKeys) {
    for (bool entry : {true, false}) {
        SCOPED_TRACE(entry);
        Loop loop;
        loop.t.engine.input().SetTextEntry(entry);
        loop.t.Frames(1);  // the probe starts
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        // The text holds a 3 and the key 3 is pressed as well, so the two ways in can be told
        // apart: with a field the 3 arrives only as text, without one only as a key.
        std::strcpy(text.text.text, "ab 3");
        Loop::Push(text);
        Loop::Key(SDLK_3);
        Loop::Key(SDLK_RETURN);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        Loop::Push(quit);

        front::FrameLoop frames(loop.t.engine, loop.window, loop.Hooks());
        frames.Run();
        EXPECT_EQ(loop.probe->typed, entry ? "ab 3" : "");
        const std::vector<engine::KeyCode> keys =
            entry ? std::vector<engine::KeyCode>{engine::KeyCode::Return}
                  : std::vector<engine::KeyCode>{engine::KeyCode::Alpha3, engine::KeyCode::Return};
        EXPECT_EQ(loop.probe->seen, keys);
        // SDL's own text input has to follow the game's setting in both directions.
        EXPECT_EQ(SDL_IsTextInputActive() == SDL_TRUE, entry);
    }
}

// A page's canvas as the browser would tell it.
struct PageCanvas final : platform::PageCanvas {
    // Left empty, it says that the canvas has no size to report.
    std::optional<Pixels> size;
    std::deque<Point> presses;

    [[nodiscard]] std::optional<Pixels> PixelSize() const override { return size; }
    // Hands out the oldest press first and removes it, so that a press serves one click.
    std::optional<Point> TakePress() override {
        if (presses.empty()) return std::nullopt;
        const Point press = presses.front();
        presses.pop_front();
        return press;
    }
    void ForgetPresses() override { presses.clear(); }
};

// In a page the browser calls for each frame; the window takes the canvas's size, and a click
// lands where the canvas saw its press, not where SDL places it.
TEST(FrameLoop, InAPageTheWindowFollowsItsCanvasAndAClickLandsWhereTheCanvasSawIt) {
    PageCanvas canvas;
    front::Window::Options options = Loop::Options();
    options.canvas = &canvas;
    testing_support::TestEngine t;
    front::Window window(options);
    std::vector<front::DesignPoint> taps;
    front::FrameLoop::Hooks hooks;
    hooks.tap = [&](front::DesignPoint point) { taps.push_back(point); };
    front::FrameLoop frames(t.engine, window, std::move(hooks));
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto click = [](int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        Loop::Push(event);
    };

    // The click is pushed at 0, 0 but the press lies at a quarter of the width and half the
    // height. On a table of 1280 by 720 units that is 320, 360, whatever size the canvas has.
    canvas.size = PageCanvas::Pixels{640, 360};
    canvas.presses = {{0.25f, 0.5f}};
    click(0, 0);
    EXPECT_TRUE(frames.Tick());
    int width = 0, height = 0;
    SDL_GetWindowSize(window.window(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_NEAR(taps[0].x, 320, 0.5f);
    EXPECT_NEAR(taps[0].y, 360, 0.5f);

    // A press without a click must be gone by the end of its frame. If it stayed, the next click
    // would land at 1152, 648 instead of where it was made.
    canvas.presses = {{0.9f, 0.9f}};  // no event of SDL's came with it
    EXPECT_TRUE(frames.Tick());
    EXPECT_TRUE(canvas.presses.empty());
    // No press is waiting now, so SDL's own position counts: 320 of 640 and 180 of 360 are the
    // middle of the table, 640, 360.
    click(320, 180);
    EXPECT_TRUE(frames.Tick());
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_NEAR(taps[1].x, 640, 0.5f);
    EXPECT_NEAR(taps[1].y, 360, 0.5f);

    t.engine.Quit();
    EXPECT_FALSE(frames.Tick());
    // Four calls of Tick, four frames: the one that returns false still draws.
    EXPECT_EQ(frames.framesDrawn(), 4);
}

TEST(FrameLoop, SleepsWhileNothingIsDueUntilWorkIsHandedOver) {
    Loop loop;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    std::thread sender;
    front::FrameLoop::Hooks hooks = loop.Hooks();
    hooks.afterDraw = [&] {
        // afterDraw runs after each frame, but the thread may start only once; it stays joinable
        // until the join below, even when its work is done.
        if (sender.joinable()) return;
        // The work comes from another thread while the loop may be asleep, so RunOnMainThread has
        // to wake it. Otherwise Run would not return.
        sender = std::thread([&] { loop.t.engine.RunOnMainThread([&] { loop.t.engine.Quit(); }); });
    };
    front::FrameLoop frames(loop.t.engine, loop.window, std::move(hooks));
    frames.Run();
    // A std::thread destroyed while still joinable ends the program.
    sender.join();
    EXPECT_EQ(frames.framesDrawn(), 2);  // the first frame, then the one that ran the work
}

// The engine counts its waits from the frame's start; drawing and presenting take time
// off them before the loop sleeps.
TEST(FrameLoop, SleepsOnlyWhatIsLeftOnceTheFrameIsDrawn) {
    Loop loop;
    engine::Ticks drawing = 30'000;
    front::FrameLoop::Hooks hooks = loop.Hooks();
    // Drawing takes as long as the test says, because the hook moves the clock that the loop also
    // reads.
    hooks.draw = [&] { loop.t.clock.Advance(drawing); };
    front::FrameLoop frames(loop.t.engine, loop.window, std::move(hooks), &loop.t.clock);
    loop.t.engine.AfterRealTime(0.1, [] {});

    frames.Frame();
    // Ticks are microseconds: the timer is due 100,000 after the frame began, and drawing used
    // 30,000 of them.
    EXPECT_EQ(frames.IdleTime(), 70'000);
    loop.t.clock.Advance(20'000);  // the frame's events
    EXPECT_EQ(frames.IdleTime(), 50'000);
    drawing = 80'000;
    // The frame starts 50,000 after the timer was set, too early to run it, and ends at 130,000,
    // past its time.
    frames.Frame();
    EXPECT_EQ(frames.IdleTime(), 0);  // overdue: the next frame at once
    frames.Frame();                   // the timer runs; nothing is left to wait for
    // No value means there is nothing to wake up for, unlike 0, which asks for the next frame
    // immediately.
    EXPECT_EQ(frames.IdleTime(), std::nullopt);
}

}  // namespace
