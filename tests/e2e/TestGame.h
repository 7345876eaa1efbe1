// The whole client, headless, against the real game server on 127.0.0.1: the table scene,
// the games-services and video stand-ins, the HTTP client and an embedded server with dice
// from a script (or from the players' seeds) and a database and data folder in a folder of
// its own. Frames are stepped by the test's manual clock; the server's answers take the real
// time they take.
#pragma once

#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GameRuntime.h"
#include "app/HeadlessPlayer.h"
#include "app/TableScene.h"
#include "board/ChipSelecter.h"
#include "board/DiceSlotItem.h"
#include "board/DiceSlotItemList.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "platform/Culture.h"
#include "protocol/NetworkManager.h"
#include "protocol/WireNames.h"
#include "server/ServerClock.h"
#include "services/Loading.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TempDir.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/TapArea.h"

namespace e2e {

namespace fs = std::filesystem;

// Passes requests on to the real client unless a test takes them over.
class InterceptingSender final : public HttpSender {
public:
    explicit InterceptingSender(HttpSender& real) : real_(real) {}
    // Returns true when it has dealt with the request itself.
    std::function<bool(std::shared_ptr<platform::HttpRequest>&)> intercept;
    std::vector<std::shared_ptr<platform::HttpRequest>> held;  // taken over, never answered

    void Send(std::shared_ptr<platform::HttpRequest> request) override {
        if (intercept && intercept(request)) return;
        real_.Send(std::move(request));
    }

private:
    HttpSender& real_;
};

// Passes a request on to the game server at `server` ("http://127.0.0.1:PORT") as it came.
inline testing_support::ScriptedAnswer Forward(const std::string& server, const testing_support::ReceivedRequest& request) {
    httplib::Client client(server);
    httplib::Headers headers;
    if (auto who = request.headers.find("Authorization"); who != request.headers.end()) headers.insert(*who);
    // A round keeps its key through the relay, as it would through any proxy.
    if (auto key = request.headers.find(wire::header::idempotency_key); key != request.headers.end()) headers.insert(*key);
    auto answer = client.Post(request.path, headers, request.body, "text/json");
    return answer ? testing_support::ScriptedAnswer(answer->status, answer->body) : testing_support::ScriptedAnswer(502);
}

struct Setup {
    std::vector<std::string> dice{"6 2 4"};  // empty: from the players' seeds, which the client checks
    std::vector<std::string> serverArgs{};  // besides the database and the dice
    int failSignIns = 0;
    std::shared_ptr<const server::ServerClock> serverClock{};
    std::optional<fs::path> settingsFile{};  // none: settings in memory
    std::optional<fs::path> folder{};        // of the database and the data folder; none: the game's own
    std::string recoveryCode{};              // sicbo --recover
    std::optional<std::string> liveTable{};  // sicbo --live: the server's live table to sit at
};

class TestGame {
public:
    explicit TestGame(Setup setup = {})
        : fileSettings(setup.settingsFile
                           ? std::make_unique<engine::FileSettingsStore>(*setup.settingsFile)
                           : nullptr) {
        platform::Culture::SetCurrent(platform::Culture::Invariant());
        KobalLocalDB::Instance()->Clear();
        const fs::path folder = setup.folder.value_or(dir_.path());
        RuntimeOptions options;
        options.serverArgs = {"--db", (folder / "server.db").string(), "--create-db", "--threads", "4"};
        if (!setup.dice.empty()) {
            std::ofstream script(folder / "dice");
            for (const std::string& roll : setup.dice) script << roll << '\n';
            options.serverArgs.insert(options.serverArgs.end(), {"--dice-script", (folder / "dice").string()});
        }
        options.dataFolder = folder / "data";
        options.serverArgs.insert(options.serverArgs.end(), setup.serverArgs.begin(), setup.serverArgs.end());
        options.games = {folder / "leaderboard", 0.2, 0.3};
        options.videos = {};
        options.serverClock = setup.serverClock;
        options.recoveryCode = setup.recoveryCode;
        options.liveTable = setup.liveTable;
        runtime = std::make_unique<GameRuntime>(engine, options);
        engine.application().SetOpenUrlHook(nullptr);  // record store pages, open none
        runtime->games().FailNextSignIns(setup.failSignIns);
        RegisterTableScene(engine);
        engine.LoadScene(kTableScene);
        runtime->ConfigureScene();
        table = runtime->table();
        session = &table->session();
        sender = std::make_unique<InterceptingSender>(runtime->sender());
        NetworkManager::Instance()->SetHttpSender(sender.get());
        table->_loading->onProgress = [this](float value) { progress.push_back(value); };
    }
    ~TestGame() {
        if (NetworkManager* network = NetworkManager::Instance()) network->SetHttpSender(nullptr);
        runtime.reset();
        engine.Shutdown();
    }
    TestGame(const TestGame&) = delete;
    TestGame& operator=(const TestGame&) = delete;

    // One frame; first waits for the answers of requests under way, so they arrive in it.
    void Frame() {
        runtime->WaitForNetwork(std::chrono::seconds(5));
        engine.Advance(1.0 / 60);
    }
    // Frames until done() holds; false when seconds of game time pass first.
    bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60); ++frame) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    void Run(double seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60 + 0.5); ++frame) Frame();
    }
    bool OpenTable() { return RunUntil([this] { return table->tableOpen(); }); }

    ui::TapArea* Tap(const ui::Widget& widget) { return ui::Canvas::TapCenterOf(engine, widget); }
    ui::Button& Button(const std::string& path) {
        engine::GameObject* object = nullptr;
        for (engine::GameObject* root : engine.RootObjects()) {
            std::size_t slash = path.find('/');
            if (root->name() == path.substr(0, slash)) object = root->Find(path.substr(slash + 1));
        }
        return *object->GetComponent<ui::Button>();
    }
    void PlaceChip(int kind, int betType) {
        Tap(*table->_chipSelecter->chipButton.at(static_cast<std::size_t>(kind - 1)));
        Tap(*table->_ListDiceSlotItem->_listDiceSlotItem.at(static_cast<std::size_t>(betType))->GetComponent<ui::TapArea>());
    }
    bool BlockerUp() const { return table->_colliderTop->gameObject().activeInHierarchy(); }
    bool MessageShown() const { return table->_message->gameObject().activeInHierarchy(); }
    std::string Message() const { return table->_message->text(); }
    std::string MessageBody() const { return table->_messageText->text(); }

    engine::LogCapture log;
    engine::ManualClock clock;
    engine::MemorySettingsStore settings;
    std::unique_ptr<engine::FileSettingsStore> fileSettings;
    engine::Engine engine{
        clock, fileSettings ? *fileSettings : static_cast<engine::SettingsStore&>(settings),
        engine::SystemWallClock::Shared()};
    std::unique_ptr<GameRuntime> runtime;
    std::unique_ptr<InterceptingSender> sender;
    KobalSystem* table = nullptr;
    KobalLocalDB* session = nullptr;
    std::vector<float> progress;

private:
    testing_support::TempDir dir_;
};

// A headless run's clock: a frame while an answer is awaited, over idle stretches at once.
class ManualPace final : public HeadlessPace {
public:
    explicit ManualPace(TestGame& game) : game_(game) {}
    void AwaitAnswer() override {
        game_.runtime->WaitForNetwork(std::chrono::milliseconds(5));
        game_.clock.Advance(16'667);
    }
    void Idle(engine::Ticks ticks) override { game_.clock.Advance(ticks); }
    // A live table's time is the server's: the game's clock follows the real time that passes
    // while the socket's messages are given a moment to come.
    void Wait(engine::Ticks ticks) override {
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::microseconds(std::min<engine::Ticks>(ticks, 2'000)));
        game_.runtime->WaitForNetwork(std::chrono::milliseconds(2));
        game_.clock.Advance(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    }

private:
    TestGame& game_;
};

}  // namespace e2e
