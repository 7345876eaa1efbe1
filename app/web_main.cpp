// The game as a web page: the table scene in the page's canvas, against the game server that
// served the page. The player's files were loaded from the browser's storage before this
// runs (web/storage.js); the page's frames come from the browser, and the page reads the
// table's state through sicbo_state_json.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/GameRuntime.h"
#include "app/front/FrontEnd.h"
#include "board/Dice.h"
#include "board/GameTimer.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/TextFile.h"
#include "lang/Language.h"
#include "lang/Text.h"
#include "platform/Culture.h"
#include "platform/web/Browser.h"
#include "platform/web/BrowserCanvas.h"
#include "protocol/JsonText.h"
#include "protocol/WireNames.h"
#include "services/Loading.h"
#include "services/Option.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Clipboard.h"
#include "ui/Label.h"

namespace {

int roundsEnded = 0;

// The log's lines go to the page's console as they come: a page has no thread to write them
// later, and a file in the browser's storage would only grow.
class ConsoleLog final : public engine::LogSink {
public:
    void Line(engine::LogLevel, std::string_view line) override {
        std::string text(line);
        text += '\n';
        std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
};

// What the page runs on, for as long as the page is open: main returns once the frames are
// handed to the browser, and nothing of this is ever taken down.
struct Page {
    platform::web::BrowserCanvas canvas;
    engine::SkippingClock clock;
    engine::FileSettingsStore settings{engine::FileSettingsStore::DefaultPath()};
    engine::Engine engine{clock, settings};
    std::unique_ptr<front::FrontEnd> frontEnd;
    std::unique_ptr<GameRuntime> runtime;
};

Page* thePage = nullptr;  // the page's one, for the calls the page's script makes

// clang-format off
EM_JS(void, sicbo_frame_shown, (int tableOpen), {
    if (typeof window.sicboFrameShown === "function") window.sicboFrameShown(tableOpen !== 0);
});
// clang-format on

// The browser's clipboard, which SDL's in a page is not: the text goes to navigator.clipboard,
// which takes it while the tap that asked for it is recent.
// clang-format off
EM_JS(int, sicbo_copy_text, (const char* text), {
    if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
    navigator.clipboard.writeText(UTF8ToString(text)).catch(function (e) { console.warn("the clipboard took nothing: " + e); });
    return 1;
});
// clang-format on

class PageClipboard final : public ui::Clipboard {
public:
    bool SetText(const std::string& text) override { return sicbo_copy_text(text.c_str()) != 0; }
};

// The page around the canvas follows the table's language.
void ShowPageTexts() {
    platform::web::SetPageTexts({
        .tag = std::string(lang::CurrentLanguage().tag),
        .title = lang::Tr("SIC BO").str(),
        .loading = lang::Tr("Loading the table…").str(),
        .turn = lang::Tr("Turn your phone on its side to play.").str(),
        .stopped = lang::Tr("The table stopped: {why}").str(),
    });
}

// The title on the message strip, when it shows one.
std::string Notice(const KobalSystem& table) {
    const ui::Label* title = table._message.get();
    if (title == nullptr || !title->gameObject().activeInHierarchy()) return {};
    return title->text();
}

// The loading panel's line of what start-up waits on (the server not reached), when it shows one.
std::string StartStatus(const KobalSystem& table) {
    const Loading* loading = table._loading.get();
    if (loading == nullptr || !loading->gameObject().activeInHierarchy()) return {};
    const ui::Label* status = loading->_status.get();
    return status != nullptr && status->gameObject().activeInHierarchy() ? status->text() : std::string();
}

// What a screen reader is told: the strip's notices and the loading panel's line as they come;
// with a round's result, its dice and total before it and the balance after it.
std::optional<std::vector<std::int64_t>> diceToSay;  // the round's, until its result is said
bool balanceSaid = false;

std::string Spoken(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, ", ");
    return text;
}

std::string BalanceText(const KobalSystem& table) {
    return lang::Tr("BALANCE").str() + " " + lang::Money(table.session().TotalBalance()).str();
}

void SpeakNotice(const KobalSystem& table, const std::string& englishText) {
    std::string text = englishText.empty() ? StartStatus(table) : std::string();
    if (text.empty()) {
        text = Notice(table);
        const ui::Label* body = table._messageText.get();
        if (!text.empty() && body != nullptr && !body->text().empty()) text += ". " + body->text();
    }
    if (text.empty()) return;
    if (diceToSay && diceToSay->size() == 3) {
        const auto& dice = *diceToSay;
        const auto face = [&](std::size_t i) { return static_cast<std::int32_t>(dice[i]); };
        text = std::to_string(dice[0]) + " " + std::to_string(dice[1]) + " " + std::to_string(dice[2]) + ", " +
               Dice::Total(face(0), face(1), face(2)).str() + ". " + text + ". " + BalanceText(table);
        diceToSay.reset();
    }
    platform::web::Speak(Spoken(std::move(text)));
}

}  // namespace

// The texts shown now that do not fit their boxes, or have a character no font of the page
// holds: [{"label": path, "text": text, "why": ...}], for the page's test in each language.
extern "C" EMSCRIPTEN_KEEPALIVE const char* sicbo_misfits_json() {
    static std::string json;
    json = "[";
    if (thePage != nullptr && thePage->frontEnd) {
        front::SceneView& view = thePage->frontEnd->view();
        for (engine::GameObject* root : thePage->engine.RootObjects()) {
            for (ui::Label* label : root->GetComponentsInChildren<ui::Label>()) {
                if (label->font != ui::Font::Regular || label->text().empty() || !label->shown()) continue;
                const front::SceneView::TextFit fit = view.FitOf(*label);
                std::string why;
                if (!fit.missing.empty()) why += "a character without a glyph; ";
                if (fit.size * 5 < fit.wanted * 3) why += "set below three fifths of its size; ";
                if (fit.width > fit.boxWidth || (fit.lines > 1 && fit.height > fit.boxHeight)) why += "out of its box; ";
                if (why.empty()) continue;
                std::string path = label->gameObject().name();
                for (const engine::GameObject* up = label->gameObject().parent(); up != nullptr; up = up->parent())
                    path = up->name() + "/" + path;
                if (json.size() > 1) json += ',';
                json += "{\"label\":";
                protocol::AppendJsonString(json, path);
                json += ",\"text\":";
                protocol::AppendJsonString(json, label->text());
                json += ",\"why\":";
                protocol::AppendJsonString(json, why);
                json += '}';
            }
        }
    }
    json += ']';
    return json.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* sicbo_state_json() {
    static std::string json;
    const KobalSystem* table = thePage != nullptr && thePage->runtime ? thePage->runtime->table() : nullptr;
    const KobalLocalDB* session = table != nullptr ? &table->session() : nullptr;
    json = "{\"open\":";
    json += table != nullptr && table->takesBets() ? "true" : "false";
    json += ",\"balance\":";
    protocol::AppendJsonInteger(json, session != nullptr ? session->TotalBalance() : 0);
    json += ",\"totalBet\":";
    protocol::AppendJsonInteger(json, session != nullptr ? session->TotalBet() : 0);
    json += ",\"player\":";
    protocol::AppendJsonStringOrNull(json, session != nullptr ? session->ID : std::nullopt);
    json += ",\"rounds\":";
    protocol::AppendJsonInteger(json, roundsEnded);
    json += ",\"language\":";
    protocol::AppendJsonString(json, lang::Current());
    json += ",\"left\":";
    json += table != nullptr && table->tableLeft() ? "true" : "false";
    json += ",\"notice\":";
    protocol::AppendJsonString(json, table != nullptr ? Notice(*table) : "");
    json += ",\"status\":";
    protocol::AppendJsonString(json, table != nullptr ? StartStatus(*table) : "");
    // At a live table: its window, the countdown as shown, the players and the others' stakes by bet type.
    json += ",\"live\":";
    const std::optional<table::SharedTable>* shared =
        table != nullptr && table->round().shared() ? &table->round().sharedTable() : nullptr;
    if (shared == nullptr || !*shared) {
        json += "null";
    } else {
        const table::SharedTable& at = **shared;
        json += "{\"betting\":";
        json += at.betting ? "true" : "false";
        json += ",\"countdown\":";
        const GameTimer* timer = table->_gameTimer.get();
        const ui::Label* countdown = timer != nullptr ? timer->_mainTimer.get() : nullptr;
        const engine::GameObject* window = table->_betWindow.get();
        protocol::AppendJsonString(json, countdown != nullptr && window != nullptr && window->activeInHierarchy()
                                             ? countdown->text()
                                             : "");
        json += ",\"players\":";
        protocol::AppendJsonInteger(json, at.players);
        json += ",\"others\":{";
        bool first = true;
        for (std::size_t i = 0; i < at.totals.size(); ++i) {
            const std::int64_t others = at.totals[i] - (i < at.stakes.size() ? at.stakes[i] : 0);
            if (others <= 0) continue;
            if (!first) json += ',';
            first = false;
            protocol::AppendJsonString(json, std::to_string(i));
            json += ':';
            protocol::AppendJsonInteger(json, others);
        }
        json += "}}";
    }
    json += '}';
    return json.c_str();
}

int main() {
    static ConsoleLog console;
    engine::Log::SetSink(&console);
    engine::Log::SetStderr(true);
    engine::Log::SetTerminalForm(engine::TerminalForm::Plain);  // the console shows no colour codes
    platform::Culture::SetCurrent(platform::web::BrowserCulture());
    Page& page = *new Page;
    thePage = &page;
    front::FrontEnd::Options window;
    // The page's CSS sizes the canvas to the viewport. SDL follows the CSS only where it differs
    // from the window asked for, so the size asked for is one no viewport is likely to have.
    window.window.width = 1279;
    window.window.height = 719;
    window.window.canvas = &page.canvas;
    window.soundOnFirstGesture = true;
    window.presented = [] {
        const KobalSystem* table = thePage->runtime ? thePage->runtime->table() : nullptr;
        // The balance is said once the table first takes bets.
        if (table != nullptr && !balanceSaid && table->takesBets()) {
            balanceSaid = true;
            platform::web::Speak(BalanceText(*table));
        }
        sicbo_frame_shown(table != nullptr && table->tableOpen() ? 1 : 0);
    };
    try {
        page.frontEnd = std::make_unique<front::FrontEnd>(page.engine, window);
        static PageClipboard clipboard;  // in the desktop's stead, for as long as the page is open
        ui::Clipboard::Install(&clipboard);
        RuntimeOptions options;
        options.serverUrl = platform::web::PageOrigin() + "/";
        options.dataFolder = engine::UserDirectory("XDG_DATA_HOME", ".local/share");
        options.videos.presentInScene = true;
        options.preferredLanguages = platform::web::BrowserLanguages();
        if (std::optional<std::string> live = platform::web::PageLiveTable()) {
            options.liveTable = live->empty() ? std::string(wire::live::default_table) : *live;
        }
        page.runtime = std::make_unique<GameRuntime>(page.engine, options);
        ShowPageTexts();
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("the table cannot open: ") + error.what());
        return 1;
    }
    page.runtime->LoadTableScene();
    page.runtime->KeepPlayersRounds(engine::UserDirectory("XDG_DATA_HOME", ".local/share"));
    if (KobalSystem* table = page.runtime->table()) {
        table->onRoundEnded = [] { ++roundsEnded; };
        table->onRoundPlayed = [](const table::PlayedRound& played) { diceToSay = played.dice; };
        table->onNotice = [table](const std::string&, const std::string& text) { SpeakNotice(*table, text); };
        table->quitLeavesTable = true;
        if (Option* option = table->_option.get()) option->onLanguageChanged = ShowPageTexts;
    }
    page.frontEnd->Start();
    // The browser calls for each frame (requestAnimationFrame) from now on: main returns at
    // once, and the page lives on.
    emscripten_set_main_loop_arg(
        [](void* frontEnd) {
            if (!static_cast<front::FrontEnd*>(frontEnd)->Tick()) emscripten_cancel_main_loop();
        },
        page.frontEnd.get(), 0, 0);
    return 0;
}
