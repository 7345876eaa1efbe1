// The real game binary in a window under Xvfb, driven by a script of taps and shots; the
// screenshots are checked for colours where the chips, panels and buttons must be. Each
// step adds its lines to the script and its checks of the shot taken after it, so a step
// (a roll, the shop) is one more entry in the list.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/Pixels.h"
#include "ui/Sprite.h"
#include "support/TestTable.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Canvas.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Pixels;
using testing_support::Rgb;
using testing_support::TestTable;

Pixels LoadPng(const fs::path& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) return {};
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (argb == nullptr) return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(argb->w) *
                                      static_cast<std::size_t>(argb->h));
    for (int y = 0; y < argb->h; ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb->w),
                    static_cast<const std::uint8_t*>(argb->pixels) +
                        static_cast<std::ptrdiff_t>(y) * argb->pitch,
                    static_cast<std::size_t>(argb->w) * 4);
    }
    Pixels image(argb->w, argb->h, std::move(pixels));
    SDL_FreeSurface(argb);
    return image;
}

std::string Tap(ui::Point point) {
    return "tap " + std::to_string(point.x) + " " + std::to_string(point.y);
}

bool Reddish(Rgb c) {
    return c.r > 0.45f && c.g < 0.3f && c.b < 0.3f;
}
bool Gold(Rgb c) {
    return c.r > 0.8f && c.g > 0.6f && c.b < 0.5f;
}

struct Step {
    std::string name;
    std::vector<std::string> lines;
    std::function<void(const Pixels&)> check;
};

class WindowApp : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xvfb-run is not installed";
        dir_ = fs::temp_directory_path() / ("sicbo-window-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
    }

    // Runs the game on the steps' script, bounded in time; false when it did not end well.
    // The renderer is SDL's software one unless drawing says otherwise.
    bool Play(const std::vector<Step>& steps,
              const std::string& drawing = "SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 ") {
        std::ofstream(dir_ / "dice.txt") << "6 2 4\n";
        std::ofstream script(dir_ / "steps.txt");
        script << "wait 1.5\n";  // the table opens once the server has answered
        for (std::size_t i = 0; i < steps.size(); ++i) {
            for (const std::string& line : steps[i].lines) script << line << '\n';
            script << "wait 0.3\nshot " << Shot(i).string() << '\n';
        }
        script << "quit\n";
        script.close();
        std::string command =
            "cd '" + dir_.string() +
            "' && timeout 60 xvfb-run -a -s '-screen 0 " + screen + "x24' env " + drawing +
            "SDL_AUDIODRIVER=dummy "
            // The X11 and desktop-bus libraries keep allocations until exit; the
            // game's own leaks are looked for by the tests that draw in process.
            "ASAN_OPTIONS=detect_leaks=0 "
            "XDG_CONFIG_HOME='" + dir_.string() + "/config' XDG_STATE_HOME='" + dir_.string() +
            "/state' XDG_DATA_HOME='" + dir_.string() + "/data' '" SICBO_BINARY
            "'" + (scriptedDice ? " --dice-script dice.txt" : "") + " --script steps.txt " + arguments +
            " > game.out 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Plays the steps and checks the shot taken after each.
    void PlayAndCheck(const std::vector<Step>& steps) {
        ASSERT_TRUE(Play(steps)) << Output();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i].name);
            Pixels shot = LoadPng(Shot(i));
            ASSERT_EQ(shot.width(), 1280) << Output();
            ASSERT_EQ(shot.height(), 720);
            steps[i].check(shot);
        }
    }
    [[nodiscard]] fs::path Shot(std::size_t step) const {
        return dir_ / ("shot" + std::to_string(step) + ".png");
    }
    [[nodiscard]] std::string Output() const {
        std::ifstream in(dir_ / "game.out");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
    std::string arguments;
    std::string screen = "1280x720";
    bool scriptedDice = true;  // else the server derives the dice from its seed, and commits to it
};

// Xvfb has no GPU: OpenGL there is a software rasteriser, and SDL's software renderer draws
// the same table for less. A renderer asked for by flag or by SDL's variable is used.
TEST_F(WindowApp, ChoosesTheRendererForTheMachineUnlessOneIsAskedFor) {
    struct Case {
        const char* drawing;
        const char* arguments;
        const char* renderer;
        const char* reason;
    };
    const Case cases[] = {
        {"", "", "drawing with the software renderer", ", as OpenGL here "},
        {"", "--renderer opengl", "drawing with the opengl renderer", ", as asked"},
        {"SDL_RENDER_DRIVER=opengl ", "", "drawing with the opengl renderer", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.drawing) + row.arguments);
        arguments = row.arguments;
        ASSERT_TRUE(Play({}, row.drawing)) << Output();
        const std::string output = Output();
        const std::size_t line = output.find(row.renderer);
        ASSERT_NE(line, std::string::npos) << output;
        EXPECT_NE(output.substr(line, output.find('\n', line) - line).find(row.reason), std::string::npos) << output;
    }
}

TEST_F(WindowApp, PlacesChipsAndOpensPanelsWithTheMouse) {
    TestTable scene;  // the same scene, for where things are
    const ui::Rect big = scene.SpotArea(Constants::big).rect;
    const ui::Rect small = scene.SpotArea(Constants::small).rect;
    const ui::Rect chip = scene.Chip(2).rect;
    const ui::Rect optionWindow{400, 150, 480, 420};
    const ui::Point felt{560, 700};
    const ui::Point closeOptions =
        ui::Canvas::CenterOf(*scene.Object("Option/BtnBack").GetComponent<ui::Button>());
    const ui::Point leaderboard =
        ui::Canvas::CenterOf(*scene.Object("Table/BtnLeaderboard").GetComponent<ui::Button>());
    const ui::Point roll = ui::Canvas::CenterOf(*scene.Object("Table/BtnRoll").GetComponent<ui::Button>());
    const ui::Point shop = ui::Canvas::CenterOf(*scene.Object("Table/BtnShop").GetComponent<ui::Button>());
    const ui::Point closeShop = ui::Canvas::CenterOf(*scene.Object("Shop/BtnBack").GetComponent<ui::Button>());
    const ui::Point openOptions =
        ui::Canvas::CenterOf(*scene.Object("Table/BtnOption").GetComponent<ui::Button>());
    const ui::Rect diceTray{1012, 64, 256, 124};
    const ui::Point closeLeaderboard =
        ui::Canvas::CenterOf(*scene.Object("Leaderboard/BtnBack").GetComponent<ui::Button>());
    const ui::Point stats = ui::Canvas::CenterOf(*scene.Object("Table/BtnStats").GetComponent<ui::Button>());
    const ui::Rect chart = scene.Object("Stats/Chart").GetComponent<ui::Sprite>()->rect;
    Rgb openFelt;

    std::vector<Step> steps{
        {"open",
         {},
         [&](const Pixels& shot) {
             openFelt = shot.At(felt.x, felt.y);
             EXPECT_GT(openFelt.g, openFelt.r + 0.1f);  // green felt
             EXPECT_EQ(shot.Count(big, Reddish), 0);
         }},
        {"chip",
         {Tap(chip.Center())},
         [&](const Pixels& shot) {
             // the selection ring around the 10,000 chip
             EXPECT_GT(shot.Count({chip.x - 8, chip.y - 8, chip.width + 16, 10}, Gold), 20);
         }},
        {"two spots",
         {Tap(big.Center()), Tap(small.Center())},
         [&](const Pixels& shot) {
             EXPECT_GT(shot.Count(big, Reddish), 100);
             EXPECT_GT(shot.Count(small, Reddish), 100);
             EXPECT_EQ(shot.Count(scene.SpotArea(Constants::odd).rect, Reddish), 0);
         }},
        {"roll",
         {Tap(roll), "wait 3.5"},  // the dice settle after 2.6 s of frames
         [&](const Pixels& shot) {
             EXPECT_GT(shot.Count(diceTray, Reddish), 20);  // the 4 of 6, 2, 4 shows red pips
         }},
        {"shop",
         {"wait 6", Tap(shop)},  // the table opens again 4 s after the dice settle
         [&](const Pixels& shot) {
             EXPECT_LT(shot.At(felt.x, felt.y).brightness(), openFelt.brightness() * 0.6f);
             EXPECT_GT(shot.Count({390, 120, 500, 90}, Gold), 200);
             EXPECT_EQ(shot.Count(big, Reddish), 0);  // the round's chips are gone
         }},
        {"shop closed",
         {Tap(closeShop)},
         [&](const Pixels& shot) {
             EXPECT_NEAR(shot.At(felt.x, felt.y).brightness(), openFelt.brightness(), 0.02f);
         }},
        {"options",
         {Tap(openOptions)},
         [&](const Pixels& shot) {
             EXPECT_LT(shot.At(felt.x, felt.y).brightness(), openFelt.brightness() * 0.6f);
             EXPECT_GT(shot.Count({optionWindow.x, optionWindow.y, optionWindow.width, 90}, Gold),
                       200);
         }},
        {"options closed",
         {Tap(closeOptions)},
         [&](const Pixels& shot) {
             EXPECT_NEAR(shot.At(felt.x, felt.y).brightness(), openFelt.brightness(), 0.02f);
             EXPECT_EQ(shot.Count(big, Reddish), 0);  // the round took its chips
         }},
        {"leaderboard",
         {Tap(leaderboard)},
         [&](const Pixels& shot) {
             EXPECT_LT(shot.At(felt.x, felt.y).brightness(), openFelt.brightness() * 0.6f);
             EXPECT_GT(shot.Count({340, 80, 600, 90}, Gold), 200);
         }},
        {"stats",
         {Tap(closeLeaderboard), Tap(stats)},
         [&](const Pixels& shot) {
             EXPECT_LT(shot.At(felt.x, felt.y).brightness(), openFelt.brightness() * 0.6f);
             // the balance's line across the chart: up from the start, the round won
             EXPECT_GT(shot.Count(chart, Gold), 300);
             EXPECT_LT(shot.Count(chart, Gold), chart.width * chart.height / 4);  // a line, not a fill
             EXPECT_GT(shot.Count({chart.x, chart.y, 40, chart.height}, Gold), 10);
             EXPECT_GT(shot.Count({chart.x + chart.width - 40, chart.y, 40, chart.height}, Gold), 10);
         }},
        {"stats closed by the back key",
         {"key back"},
         [&](const Pixels& shot) {
             EXPECT_NEAR(shot.At(felt.x, felt.y).brightness(), openFelt.brightness(), 0.02f);
         }},
    };

    PlayAndCheck(steps);
}

// Against the server's own dice: the panel shows the commitment it made at login, and NEW SEED
// reveals the seed and verifies the round played with it.
// The session's rounds outlive the window: each run appends its round to the one file, and
// the STATS panel starts from what the runs before played.
TEST_F(WindowApp, KeepsTheSessionsRoundsAcrossARestart) {
    TestTable scene;
    const ui::Point chip = scene.Chip(1).rect.Center();
    const ui::Point big = scene.SpotArea(Constants::big).rect.Center();
    const ui::Point roll = ui::Canvas::CenterOf(*scene.Object("Table/BtnRoll").GetComponent<ui::Button>());
    const fs::path session = dir_ / "data" / "sicbo" / "session";
    auto lines = [&session] {
        std::ifstream in(session);
        std::size_t count = 0;
        for (std::string line; std::getline(in, line);) count += line.empty() ? 0 : 1;
        return count;
    };
    const std::vector<Step> round{{"round", {Tap(chip), Tap(big), Tap(roll), "wait 5"}, [](const Pixels&) {}}};
    ASSERT_TRUE(Play(round)) << Output();
    EXPECT_EQ(lines(), 1U) << Output();
    ASSERT_TRUE(Play(round)) << Output();
    EXPECT_EQ(lines(), 2U) << Output();
}

TEST_F(WindowApp, FairPanelShowsTheCommitmentAndTheRevealsVerdict) {
    scriptedDice = false;
    arguments = "--verbose";  // the server's answers in the log
    TestTable scene;
    auto center = [&](const char* path) {
        return ui::Canvas::CenterOf(*scene.Object(path).GetComponent<ui::Button>());
    };
    const ui::Rect commitment = scene.Object("Fair/Commitment").GetComponent<ui::Label>()->rect;
    const ui::Rect verdict = scene.Object("Fair/Verdict").GetComponent<ui::Label>()->rect;
    const ui::Point felt{560, 700};
    auto white = [](Rgb c) { return c.brightness() > 0.9f; };
    auto ink = [](Rgb c) { return c.brightness() > 0.6f; };
    auto warning = [](Rgb c) { return c.r > 0.8f && c.g > 0.25f && c.g < 0.55f && c.b < 0.5f; };
    Rgb openFelt;

    std::vector<Step> steps{
        {"round",
         {"wait 2.5",  // the login reveals the server's own client seed and puts the player's in its place
          Tap(scene.Chip(1).rect.Center()), Tap(scene.SpotArea(Constants::big).rect.Center()),
          Tap(center("Table/BtnRoll")), "wait 10"},
         [&](const Pixels& shot) { openFelt = shot.At(felt.x, felt.y); }},
        {"fair",
         {"key f"},
         [&](const Pixels& shot) {
             EXPECT_LT(shot.At(felt.x, felt.y).brightness(), openFelt.brightness() * 0.6f);
             // the commitment's two lines
             EXPECT_GT(shot.Count({commitment.x, commitment.y, commitment.width, commitment.height / 2}, white), 300);
             EXPECT_GT(shot.Count({commitment.x, commitment.Center().y, commitment.width, commitment.height / 2}, white),
                       300);
         }},
        {"reveal",
         {Tap(center("Fair/BtnNewSeed")), "wait 1"},
         [&](const Pixels& shot) {
             // "1 of 1 rounds verified", its lower half under the strip that says it too
             EXPECT_GT(shot.Count({verdict.x, 446, verdict.width, verdict.bottom() - 446}, ink), 60);
             EXPECT_EQ(shot.Count(verdict, warning), 0);
         }},
        {"copied", {Tap(center("Fair/BtnCopy")), "wait 0.3"}, [](const Pixels&) {}},
        {"closed by the back key",
         {"key back"},
         [&](const Pixels& shot) {
             EXPECT_NEAR(shot.At(felt.x, felt.y).brightness(), openFelt.brightness(), 0.02f);
         }},
    };

    PlayAndCheck(steps);
    EXPECT_NE(Output().find(R"("rounds":1},"current")"), std::string::npos) << Output();  // the seed played
    // The X11 clipboard under Xvfb took the revealed seed.
    EXPECT_NE(Output().find("checkable rolls: the revealed seed is on the clipboard"), std::string::npos) << Output();
}

// Keys go the way a player's presses go, from SDL's key events: the arrows move the ring of
// focus, P places the chip, Backspace takes it back, H opens the rules and Escape closes them.
TEST_F(WindowApp, PlaysWithTheKeysAlone) {
    TestTable scene;
    const ui::Rect odd = scene.SpotArea(Constants::odd).rect;
    const ui::Rect ring{odd.x - 3, odd.y - 3, odd.width + 6, 4};
    const ui::Rect title{300, 50, 680, 40};  // the rules' title, over the board's top row
    auto cyan = [](Rgb c) { return c.b > 0.8f && c.g > 0.7f && c.r < 0.6f; };
    auto key = [](const char* name) { return std::vector<std::string>{std::string("key ") + name, "wait 0.05"}; };
    auto keys = [&](std::initializer_list<const char*> names) {
        std::vector<std::string> lines;
        for (const char* name : names) {
            for (std::string& line : key(name)) lines.push_back(std::move(line));
        }
        return lines;
    };
    const ui::Rect oddChips = scene.Spot(Constants::odd)._chipFont->rect;
    const ui::Rect smallChips = scene.Spot(Constants::small)._chipFont->rect;
    Pixels open;
    // Pixels of a region that differ plainly from the open table's (the ring of focus only tints).
    auto changed = [&](const Pixels& shot, const ui::Rect& region) {
        int count = 0;
        for (float y = region.y; y < region.bottom(); ++y) {
            for (float x = region.x; x < region.right(); ++x) {
                const Rgb a = shot.At(x, y), b = open.At(x, y);
                count += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.6f ? 1 : 0;
            }
        }
        return count;
    };
    std::vector<Step> steps{
        {"open", {}, [&](const Pixels& shot) { open = shot; }},
        {"place",
         keys({"2", "right", "right", "p"}),
         [&](const Pixels& shot) {
             EXPECT_GT(changed(shot, oddChips), 300);  // the chips, whichever the table had selected
             EXPECT_EQ(changed(shot, smallChips), 0);
             EXPECT_GT(shot.Count(ring, cyan), 100);
         }},
        {"undo", keys({"backspace"}), [&](const Pixels& shot) { EXPECT_EQ(changed(shot, oddChips), 0); }},
        {"help", keys({"h"}), [&](const Pixels& shot) { EXPECT_GT(shot.Count(title, Gold), 300); }},
        {"closed", keys({"escape"}), [&](const Pixels& shot) { EXPECT_LT(shot.Count(title, Gold), 20); }},
    };
    PlayAndCheck(steps);
}

// The window fits the display's usable area in the table's shape, never goes below the size
// its captions read at, and takes its size back when full screen is left.
TEST_F(WindowApp, FitsTheDisplayAndTakesItsSizeBackAfterFullScreen) {
    struct Size {
        int width;
        int height;
    };
    struct Case {
        const char* screen;
        const char* arguments;
        std::vector<Size> shots;  // the first at start, each next one after F11
    };
    const Case cases[] = {
        {"1024x768", "", {{1024, 576}, {1024, 768}, {1024, 576}}},
        {"1920x1080", "", {{1280, 720}, {1920, 1080}, {1280, 720}}},
        {"1280x720", "--size 480x270", {{960, 540}}},
        {"800x600", "", {{800, 450}}},  // too small for the minimum: the screen's width
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.screen) + " " + row.arguments);
        screen = row.screen;
        arguments = row.arguments;
        std::vector<Step> steps(row.shots.size());
        for (std::size_t i = 1; i < steps.size(); ++i) steps[i].lines = {"key f11", "wait 0.3"};
        ASSERT_TRUE(Play(steps)) << Output();
        for (std::size_t i = 0; i < row.shots.size(); ++i) {
            Pixels shot = LoadPng(Shot(i));
            EXPECT_EQ(shot.width(), row.shots[i].width) << "shot " << i;
            EXPECT_EQ(shot.height(), row.shots[i].height) << "shot " << i;
        }
    }
}

// A desktop finds the window's entry by the window's class (the entry's StartupWMClass) and
// shows its icon, whatever the program file is called. With no sound card (SDL's own choice
// of driver here) the game's lines are all there is on stderr.
TEST_F(WindowApp, CarriesItsDesktopEntrysClassAndItsIcon) {
    std::ifstream entry(SICBO_DESKTOP_ENTRY);
    const std::string text{std::istreambuf_iterator<char>(entry), std::istreambuf_iterator<char>()};
    const std::size_t at = text.find("\nStartupWMClass=");
    ASSERT_NE(at, std::string::npos) << SICBO_DESKTOP_ENTRY;
    const std::size_t from = at + std::strlen("\nStartupWMClass=");
    const std::string wmClass = text.substr(from, text.find('\n', from) - from);
    fs::copy_file(SICBO_BINARY, dir_ / "renamed-game");
    std::ofstream(dir_ / "watch.sh")
        << "SDL_RENDER_DRIVER=software ASAN_OPTIONS=detect_leaks=0 "
           // Absolute: a relative XDG folder is ignored, and the game would use the user's own.
           "XDG_CONFIG_HOME=\"$PWD/config\" XDG_STATE_HOME=\"$PWD/state\" XDG_DATA_HOME=\"$PWD/data\" "
           "./renamed-game --dice-seed 1 "
           ">game.out 2>&1 &\n"
           "game=$!\n"
           "for try in $(seq 300); do\n"
           "  xprop -name 'Sic Bo' WM_CLASS _NET_WM_ICON >props 2>/dev/null && grep -q 'Icon (' props && break\n"
           "  sleep 0.1\n"
           "done\n"
           "kill $game; wait $game\n";
    const std::string command = "cd '" + dir_.string() + "' && timeout 60 xvfb-run -a sh watch.sh";
    ASSERT_NE(std::system(command.c_str()), -1);
    std::ifstream in(dir_ / "props");
    const std::string props{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"" + wmClass + "\", \"" + wmClass + "\""), std::string::npos)
        << props.substr(0, 200) << Output();
    EXPECT_NE(props.find("Icon (64 x 64)"), std::string::npos) << props.substr(0, 200);
    EXPECT_EQ(Output().find("ALSA lib"), std::string::npos) << Output();
}

// Where no display answers, SDL would draw the window off screen, seen by no one, with the
// game's server running behind it: the game says so and stops instead.
TEST(WindowlessApp, StopsWithStatusOneWhereNoDisplayAnswers) {
    const fs::path dir = fs::temp_directory_path() / ("sicbo-windowless-" + std::to_string(::getpid()));
    fs::create_directories(dir / "runtime");
    const std::string cases[] = {"-u XDG_RUNTIME_DIR", "XDG_RUNTIME_DIR='" + (dir / "runtime").string() + "'",
                                 "DISPLAY=:97"};
    for (const std::string& environment : cases) {
        SCOPED_TRACE(environment);
        const std::string command = "cd '" + dir.string() +
                                    "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + environment +
                                    " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 HOME='" + dir.string() +
                                    "' timeout 30 '" SICBO_BINARY "' > out 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(dir / "out");
        const std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << out;
        EXPECT_NE(out.find("sicbo: no display to open the window on"), std::string::npos) << out;
        EXPECT_EQ(out.find("XDG_RUNTIME_DIR"), std::string::npos) << out;
    }
    fs::remove_all(dir);
}

}  // namespace
