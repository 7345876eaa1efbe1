// What the game runs on besides the engine: the game server (embedded unless an address is
// given), the HTTP client, and the games-services and rewarded-video stand-ins. Lives inside
// the engine's life. A page embeds no server: it plays against the one that served it, whose
// address it is given.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/EmbeddedServer.h"
#include "app/HeadlessPlayer.h"
#include "engine/Object.h"
#include "engine/Clock.h"
#include "platform/HttpClient.h"
#include "platform/LocalGamesServices.h"
#include "platform/LocalRewardedVideos.h"
#include "protocol/HttpSender.h"

class KobalSystem;
class LeaderboardSource;
namespace engine {
class Engine;
}

struct RuntimeOptions {
    std::optional<std::string> serverUrl;  // none: start the embedded server
    std::vector<std::string> serverArgs;   // flags for the embedded server
    std::string caFile;                    // authorities an https:// server is checked against
    std::string recoveryCode;              // makes this device that player's before anything else
    std::optional<std::string> liveTable;  // the server's live table to sit at once the table opens
    double answerTimeoutSeconds = 15;
    std::optional<std::filesystem::path> dataFolder;  // the player's rounds kept for checking; none: in memory
    LocalGamesServices::Options games;
    LocalRewardedVideos::Options videos;
    std::shared_ptr<const server::ServerClock> serverClock;  // tests: the embedded server's clock
    // Headless: the main thread drives the HTTP transfers while it waits (RealPace), no worker.
    platform::HttpClient::Threading httpThreading = platform::HttpClient::Threading::Worker;
    std::optional<std::string> language;        // --lang, over the settings' choice
    std::optional<bool> quickRounds;            // over the settings' choice
    std::vector<std::string> preferredLanguages;  // the browser's, before the locale's
};

class GameRuntime {
public:
    // Starts the embedded server; throws std::runtime_error or std::invalid_argument.
    GameRuntime(engine::Engine& engine, RuntimeOptions options);
    ~GameRuntime();
    GameRuntime(const GameRuntime&) = delete;
    GameRuntime& operator=(const GameRuntime&) = delete;

    // After the table scene is loaded and before its first frame: points the scene's
    // managers at this runtime's services.
    void ConfigureScene();
    // Loads the table scene, its leaderboard on this runtime's games services, and
    // configures it.
    void LoadTableScene();
    // Keeps the player's own rounds in folder/session for the session's figures (a window's
    // player; a headless run's rounds are not theirs). A problem with the file is logged.
    void KeepPlayersRounds(const std::filesystem::path& folder);

    // The table of the scene loaded and configured; none before.
    [[nodiscard]] KobalSystem* table() const { return table_.get(); }
    [[nodiscard]] const std::string& serverUrl() const { return serverUrl_; }
    [[nodiscard]] LocalGamesServices& games() { return games_; }
    [[nodiscard]] LocalRewardedVideos& videos() { return videos_; }
    // None when an address was given.
    [[nodiscard]] server::GameServer* embeddedServer() { return server_.server.get(); }
    [[nodiscard]] HttpSender& sender() { return sender_; }
    [[nodiscard]] platform::HttpClient& http() { return http_; }
    // Whether an answer of the game server is awaited.
    [[nodiscard]] bool busy() const;
    // Blocks until every exchange sent so far has completed (its answer runs next frame).
    bool WaitForNetwork(std::chrono::milliseconds timeout) { return http_.WaitUntilIdle(timeout); }

private:
    // OPTIONS, NEW CODE: the player's new secret, given to the server by a login at once.
    void NewRecoveryCode(std::function<void(bool taken)> done);

    engine::Engine& engine_;
    RuntimeOptions options_;
    EmbeddedServer server_;
    std::string serverUrl_;
    platform::HttpClient http_;
    HttpClientSender sender_;
    LocalGamesServices games_;
    LocalRewardedVideos videos_;
    std::unique_ptr<LeaderboardSource> leaderboard_;
    engine::Handle<KobalSystem> table_;
};

// A headless run in real time: while an answer is awaited the frame loop sleeps until the
// HTTP client hands one over (2 ms at most); otherwise the clock jumps to the next due work,
// but at a live table, whose clock is the server's, it sleeps until then or a message comes.
// Given a client of Threading::Caller, the wait is spent moving its transfers on.
class RealPace final : public HeadlessPace {
public:
    RealPace(engine::Engine& engine, engine::SkippingClock& clock, platform::HttpClient* pumped = nullptr);
    ~RealPace() override;
    RealPace(const RealPace&) = delete;
    RealPace& operator=(const RealPace&) = delete;

    void AwaitAnswer() override;
    void Idle(engine::Ticks ticks) override;
    void Wait(engine::Ticks ticks) override;

private:
    // Until the engine is handed work from another thread, or `longest` passes.
    void Sleep(std::chrono::microseconds longest);

    engine::Engine& engine_;
    engine::SkippingClock& clock_;
    platform::HttpClient* pumped_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool wake_ = false;
    std::atomic<bool> woken_flag_{false};  // wake_, for a look without the lock
};
