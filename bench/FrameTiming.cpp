// Frame time and idle cost of the table's window against a bare SDL window that only
// clears each frame, measured in the same run with the same renderer:
//   - the median time of one frame (engine step, drawing, present) of the open table,
//     still, with the dice changing every frame, and drawn in full every frame, beside the
//     bare window's clear and present;
//   - the frames of a real roll of the dice at 60 frames a second of game time: their
//     median, mean and longest;
//   - the CPU share of one core that the open, idle table takes in the game's own frame
//     loop over a stretch of seconds, beside the bare window clearing at the display's rate;
//   - how long a roll of the dice takes in the game's own frame loop, wall-clock, from its
//     start to the dice settling: the animation's 23 waits come to 2.6 s.
// Goals: the table's frame within 3 times the bare window's; an idle table under 1%; a roll
// within a display frame (17 ms) of 2.6 s.
// The bare window takes the renderer the game picks (the table's line names the game's).
// Run it under Xvfb: scripts/bench-window.sh.
#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/LocalTable.h"
#include "app/TableScene.h"
#include "app/front/FrameLoop.h"
#include "app/front/FrontEnd.h"
#include "board/Dice.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "table/KobalSystem.h"

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double WallSeconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Settings {
    int frames = 600;
    double idleSeconds = 10;
    int rolls = 5;
};

// The bare window: one SDL window on the renderer the game picks for this machine.
class BareWindow {
public:
    BareWindow() {
        const std::string pick = front::RendererForMachine(front::ThisDrawingMachine());
        if (pick == "software") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        window_ =
            SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, 0);
        if (pick == "software") {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        } else {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        }
        if (renderer_ == nullptr)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    ~BareWindow() {
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    [[nodiscard]] bool ok() const { return renderer_ != nullptr; }
    void Frame() {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        SDL_SetRenderDrawColor(renderer_, 10, 80, 45, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
    }
    [[nodiscard]] std::string name() const {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        return info.name != nullptr ? info.name : "?";
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// The open table, as the game shows it, on the real clock, which the roll's frames step on.
struct Table {
    engine::SkippingClock clock;
    engine::MemorySettingsStore settings;
    engine::Engine engine{clock, settings};
    front::FrontEnd frontEnd{engine, Options()};

    static front::FrontEnd::Options Options() {
        front::FrontEnd::Options options;
        options.window.title = "table";
        return options;
    }
    Table() {
        RegisterTableScene(engine);
        engine.LoadScene(kTableScene);
        engine.Step();
        OpenLocalTable(*KobalSystem::Instance(), 1'000'000);
    }
    ~Table() { engine.Shutdown(); }
    double Frame() {
        double start = WallSeconds();
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        engine.Step();
        frontEnd.view().Draw(engine);
        frontEnd.window().Present();
        return WallSeconds() - start;
    }
};

std::vector<double> TimeFrames(int count, const std::function<double()>& frame) {
    std::vector<double> samples;
    for (int i = 0; i < count / 10; ++i) frame();  // warm the caches
    for (int i = 0; i < count; ++i) samples.push_back(frame());
    return samples;
}

bool Parse(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        const char* end = value.data() + value.size();
        if (flag == "--frames") {
            if (std::from_chars(value.data(), end, settings.frames).ptr != end ||
                settings.frames < 1)
                return false;
        } else if (flag == "--rolls") {
            if (std::from_chars(value.data(), end, settings.rolls).ptr != end || settings.rolls < 1)
                return false;
        } else if (flag == "--idle-seconds") {
            if (std::from_chars(value.data(), end, settings.idleSeconds).ptr != end ||
                settings.idleSeconds <= 0) {
                return false;
            }
        } else {
            return false;
        }
    }
    return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!Parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: frame_timing [--frames N] [--idle-seconds S] [--rolls N]\n");
        return 2;
    }
    engine::Log::SetStderr(false);

    double bareFrame = 0, bareCpu = 0;
    std::string renderer, tableRenderer;
    {
        BareWindow bare;
        if (!bare.ok()) {
            std::fprintf(stderr, "frame_timing: no renderer: %s\n", SDL_GetError());
            return 1;
        }
        renderer = bare.name();
        bareFrame = Median(TimeFrames(settings.frames, [&] {
            double start = WallSeconds();
            bare.Frame();
            return WallSeconds() - start;
        }));
        // Clearing at the display's rate, as a window with nothing to show would.
        double cpu = CpuSeconds(), wall = WallSeconds(), next = wall;
        while (WallSeconds() - wall < settings.idleSeconds) {
            bare.Frame();
            next += 1.0 / 60;
            double wait = next - WallSeconds();
            if (wait > 0) SDL_Delay(static_cast<Uint32>(wait * 1000));
        }
        bareCpu = (CpuSeconds() - cpu) / (WallSeconds() - wall);
    }

    double stillFrame = 0, fullFrame = 0, rollingFrame = 0, idleCpu = 0;
    std::vector<double> rollFrames;
    long idleFrames = 0;
    std::vector<double> rolls;
    {
        Table table;
        tableRenderer = table.frontEnd.window().rendererName();
        stillFrame = Median(TimeFrames(settings.frames, [&] { return table.Frame(); }));
        Dice& dice = *KobalSystem::Instance()->_resultDice;
        int face = 0;
        rollingFrame = Median(TimeFrames(settings.frames, [&] {
            ++face;
            dice.SetDice(face % 6 + 1, (face / 6) % 6 + 1, (face / 36) % 6 + 1);
            return table.Frame();
        }));
        table.frontEnd.view().SetFrameReuse(false);
        fullFrame = Median(TimeFrames(settings.frames, [&] { return table.Frame(); }));
        table.frontEnd.view().SetFrameReuse(true);
        bool settled = false;
        dice.Roll(2, 4, 6, [&] { settled = true; });
        while (!settled) {
            table.clock.Skip(16'667);
            rollFrames.push_back(table.Frame());
        }

        // The idle stretch, then rolls one after the other in the same loop, each started
        // from a timer as a game answer would start it (the engine quits only once).
        front::FrameLoop::Hooks hooks;
        hooks.draw = [&] { table.frontEnd.view().Draw(table.engine); };
        front::FrameLoop loop(table.engine, table.frontEnd.window(), hooks);
        double started = 0;
        std::function<void()> roll = [&] {
            started = WallSeconds();
            dice.Roll(3, 5, 6, [&] {
                rolls.push_back(WallSeconds() - started);
                if (static_cast<int>(rolls.size()) == settings.rolls) {
                    table.engine.Quit();
                } else {
                    table.engine.AfterRealTime(0.5, roll);
                }
            });
        };
        double cpu = CpuSeconds(), wall = WallSeconds();
        table.engine.AfterRealTime(settings.idleSeconds, [&] {
            idleCpu = (CpuSeconds() - cpu) / (WallSeconds() - wall);
            idleFrames = loop.framesDrawn();
            table.engine.AfterRealTime(0.5, roll);
        });
        loop.Run();
    }

    auto ms = [](double seconds) { return seconds * 1000; };
    std::printf("renderer: %s (the table's: %s), 1280x720\n", renderer.c_str(), tableRenderer.c_str());
    std::printf("bare window, clear and present:  median %.3f ms a frame\n", ms(bareFrame));
    std::printf("open table, still:                median %.3f ms a frame, %.2fx the bare window\n",
                ms(stillFrame), stillFrame / bareFrame);
    std::printf("open table, dice changing always: median %.3f ms a frame, %.2fx the bare window\n",
                ms(rollingFrame), rollingFrame / bareFrame);
    std::printf("open table, drawn in full:        median %.3f ms a frame, %.2fx the bare window\n",
                ms(fullFrame), fullFrame / bareFrame);
    double rollMean = 0;
    for (double frame : rollFrames) rollMean += frame / static_cast<double>(rollFrames.size());
    std::printf("a roll, %zu frames at 60 Hz:      median %.3f ms, %.2fx; mean %.3f ms, %.2fx; longest %.3f ms\n",
                rollFrames.size(), ms(Median(rollFrames)), Median(rollFrames) / bareFrame, ms(rollMean),
                rollMean / bareFrame, ms(*std::max_element(rollFrames.begin(), rollFrames.end())));
    std::printf("idle table, %.0f s in the game's loop: %.2f%% of one core, %ld frames drawn\n",
                settings.idleSeconds, idleCpu * 100, idleFrames);
    std::printf("bare window, %.0f s clearing at 60 Hz: %.2f%% of one core\n", settings.idleSeconds,
                bareCpu * 100);
    const auto [shortest, longest] = std::minmax_element(rolls.begin(), rolls.end());
    std::printf("a roll in the game's loop, %zu runs: median %.3f s, %.3f to %.3f s\n",
                rolls.size(), Median(rolls), *shortest, *longest);
    bool met = stillFrame <= 3 * bareFrame && rollingFrame <= 3 * bareFrame && idleCpu < 0.01 &&
               *longest <= 2.6 + 1.0 / 60;
    std::printf(
        "goals (frame within 3x the bare window, idle under 1%%, roll within a frame of 2.6 s): "
        "%s\n",
        met ? "met" : "missed");
    return 0;
}
