// Every panel and message of the table in every language, the pseudo-locale among them, drawn
// in a window at the table's size, a smaller one and a phone's: each text fits its box (on the
// lines the box holds, at no less than three fifths of its size) and every character has a glyph.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/front/SceneView.h"
#include "app/front/Window.h"
#include "engine/GameObject.h"
#include "lang/Language.h"
#include "lang/Text.h"
#include "services/Loading.h"
#include "support/TestTable.h"
#include "table/RetryBackoff.h"
#include "ui/Button.h"
#include "ui/Label.h"

namespace {

using testing_support::TestTable;

constexpr double kSmallest = 0.6;  // of a text's size, the least it may be set at

std::string PathOf(const engine::GameObject& object) {
    std::string path = object.name();
    for (const engine::GameObject* up = object.parent(); up != nullptr; up = up->parent()) path = up->name() + "/" + path;
    return path;
}

struct Screen {
    int width, height;
};

class DrawnInAWindow {
public:
    DrawnInAWindow(Screen screen) : window(Options(screen)), view(window) {}

    // Every text shown now that does not fit, as "path: text (why)".
    void Check(const std::string& state, std::map<std::string, std::string>& misfits) {
        view.Draw(table.t.engine);
        for (engine::GameObject* root : table.t.engine.RootObjects()) {
            for (ui::Label* label : root->GetComponentsInChildren<ui::Label>()) {
                if (label->font != ui::Font::Regular || label->text().empty() || !label->shown()) continue;
                const front::SceneView::TextFit fit = view.FitOf(*label);
                std::string why;
                if (!fit.missing.empty()) why += " no glyph for " + std::to_string(fit.missing.size()) + " characters;";
                if (fit.size < std::ceil(kSmallest * fit.wanted))
                    why += " set at " + std::to_string(fit.size) + " of " + std::to_string(fit.wanted) + " px;";
                if (fit.width > fit.boxWidth) why += " wider than its box;";
                if (fit.lines > 1 && fit.height > fit.boxHeight) why += " taller than its box;";
                if (!why.empty()) misfits.emplace(PathOf(label->gameObject()) + " \"" + label->text() + "\"", state + ":" + why);
            }
        }
    }

    TestTable table;
    front::Window window;
    front::SceneView view;

private:
    static front::Window::Options Options(Screen screen) {
        // Under Xvfb the window is X11's; anywhere else SDL's dummy driver, drawn alike.
        if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        front::Window::Options options;
        options.width = screen.width;
        options.height = screen.height;
        options.hidden = true;
        return options;
    }
};

// Each state the table shows a player, from the open table through every panel and message.
std::map<std::string, std::string> MisfitsOf(std::string_view language, Screen screen) {
    lang::Use(language);
    DrawnInAWindow drawn(screen);
    TestTable& table = drawn.table;
    std::map<std::string, std::string> misfits;
    auto tap = [&](const char* path) {
        table.Tap(*table.Object(path).GetComponent<ui::Button>());
        table.t.Advance(0.1);
    };
    auto press = [&](engine::KeyCode key) {
        table.t.engine.input().PressKey(key);
        table.t.Frames(1);
    };
    // Limits of every kind, at their longest, under the chips and in HELP.
    table.system->SetLimits({.minStake = 100'000'000, .maxStake = 9'000'000'000, .maxRoundStake = 90'000'000'000,
                             .maxPayout = 900'000'000'000});
    drawn.Check("table", misfits);
    const char* panels[][2] = {{"Table/BtnStats", nullptr}, {"Stats/BtnRolls", nullptr}, {"Table/BtnFair", nullptr},
                               {"Table/BtnShop", nullptr},  {"Table/BtnLeaderboard", nullptr},
                               {"Table/BtnOption", nullptr}, {"Option/BtnRecoveryCode", nullptr},
                               {"Table/BtnHelp", nullptr}};
    for (const auto& panel : panels) {
        tap(panel[0]);
        drawn.Check(panel[0], misfits);
        const std::string_view name = panel[0];
        if (name != "Stats/BtnRolls" && name != "Option/BtnRecoveryCode") press(engine::KeyCode::Escape);
    }
    press(engine::KeyCode::Escape);
    drawn.Check("quit", misfits);
    table.system->quitLeavesTable = true;  // as in a page
    tap("Popup/BtnOK");
    drawn.Check("left", misfits);
    tap("Left/BtnBack");
    table.system->quitLeavesTable = false;

    // What a winning spot won and paid back, on the narrowest and the lowest spots.
    for (int type : {Constants::total_number_4, Constants::domino_12, Constants::pair_1, Constants::single_1}) {
        table.Spot(type).ShowPaid("+" + lang::Compact(1'235'000) + "\n" +
                                  lang::Tr("{amount} back").With("amount", lang::Compact(1'245'000)));
    }
    drawn.Check("paid", misfits);
    for (int type : {Constants::total_number_4, Constants::domino_12, Constants::pair_1, Constants::single_1})
        table.Spot(type).ResetBet();

    // The strip's messages, as the table words them.
    KobalSystem& system = *table.system;
    const std::pair<lang::Text, lang::Text> messages[] = {
        {lang::Tr(KobalSystem::kLowBalance), lang::Tr(KobalSystem::kToTheShop)},
        {lang::Tr(KobalSystem::kPleaseBet), {}},
        {lang::Tr("YOU WIN"), lang::Tr("{amount} back").With("amount", lang::Money(123'456'000)) + "\n+" +
                                  lang::Number(122'000'000)},
        {"−" + lang::Money(84'000'000), lang::Tr("{amount} back").With("amount", lang::Money(40'000'000)) + "\n" +
                                            lang::Tr("{amount} staked").With("amount", lang::Money(124'000'000))},
        {lang::Tr(KobalSystem::kNoWin), "−" + lang::Number(11'000)},
        {lang::Tr(KobalSystem::kWaiting), lang::Tr("Waiting for the game server's answer.")},
        {lang::Tr(KobalSystem::kNoViews), lang::Tr("No record views are left.")},
        {lang::Tr(KobalSystem::kConnectionLost),
         lang::Tr("The server's answer could not be played.") + "\n" + lang::Tr(KobalSystem::kBalanceAgain)},
        {lang::Tr(KobalSystem::kConnectionLost), table::RetryBackoff::Refused(lang::Tr("this player belongs to another device"), 30)},
        {lang::Tr("Update required"), lang::Tr("An update is required.\nAfter 2 seconds, you will go to the PlayStore screen.")},
        {lang::Tr(KobalSystem::kPlaceYourBets), lang::Tr("{seconds} s").With("seconds", std::string("15"))},
        {lang::Tr("BET REFUSED"), lang::Tr("The table did not take the bet.")},
        {lang::Tr(table::FairPlay::kMismatchTitle),
         table::FairPlay::RollMismatch(7, {3, 4, 5}, {1, 2, 6})},
        {lang::Tr("NO CHIPS"), lang::Tr("The video was closed before its end: it pays nothing.")},
    };
    for (const auto& [title, text] : messages) {
        system.OnMessage(title, text, 1.0f);
        drawn.Check("strip", misfits);
        table.t.Advance(1.1);
    }
    // The loading panel's word on a server it cannot reach.
    if (engine::GameObject* loading = table.Object("Loading").activeSelf() ? nullptr : &table.Object("Loading")) {
        loading->SetActive(true);
        system._loading->ShowStatus(table::RetryBackoff::Status(30));
        drawn.Check("loading", misfits);
    }
    lang::Use("en");
    return misfits;
}

struct Case {
    const char* language;
};

class Layouts : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { lang::Use("en"); }
};

TEST_P(Layouts, HoldEveryTextInItsBoxWithAGlyphForEveryCharacter) {
    for (Screen screen : {Screen{1280, 720}, Screen{960, 540}, Screen{844, 390}}) {
        const std::map<std::string, std::string> misfits = MisfitsOf(GetParam(), screen);
        std::string all;
        for (const auto& [label, why] : misfits) all += "\n  " + label + " at " + why;
        EXPECT_TRUE(misfits.empty()) << screen.width << "x" << screen.height << ", " << misfits.size()
                                     << " texts do not fit:" << all;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, Layouts,
                         ::testing::Values("en", "zh_Hant", "zh_Hans", "vi", "th", "ko", "ja", "id", "es", "pt_BR",
                                           "pseudo"));

}  // namespace
