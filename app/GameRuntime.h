// What the game runs on besides the engine: the game server (embedded unless an address is
// given), the HTTP client, the games-services and rewarded-video stand-ins, and the key
// that signs the player's identity for the server. Lives inside the engine's life.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "platform/LocalGamesServices.h"
#include "platform/LocalRewardedVideos.h"
#include "protocol/HttpSender.h"

namespace engine {
class Engine;
}
namespace server {
class GameServer;
class ServerClock;
}

struct RuntimeOptions {
    std::optional<std::string> serverUrl;  // none: start the embedded server
    std::vector<std::string> serverArgs;   // flags for the embedded server
    std::string identityKey;               // shared with a server given by address
    double answerTimeoutSeconds = 15;
    std::optional<std::filesystem::path> dataFolder;  // the player's rounds kept for checking; none: in memory
    LocalGamesServices::Options games;
    LocalRewardedVideos::Options videos;
    std::shared_ptr<const server::ServerClock> serverClock;  // tests: the embedded server's clock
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

    [[nodiscard]] const std::string& serverUrl() const { return serverUrl_; }
    [[nodiscard]] LocalGamesServices& games() { return games_; }
    [[nodiscard]] LocalRewardedVideos& videos() { return videos_; }
    [[nodiscard]] server::GameServer* embeddedServer() { return server_.get(); }
    [[nodiscard]] HttpSender& sender() { return sender_; }
    // Whether an answer of the game server is awaited.
    [[nodiscard]] bool busy() const;
    // Blocks until every exchange sent so far has completed (its answer runs next frame).
    bool WaitForNetwork(std::chrono::milliseconds timeout) { return http_.WaitUntilIdle(timeout); }

private:
    engine::Engine& engine_;
    RuntimeOptions options_;
    std::unique_ptr<server::GameServer> server_;
    std::string serverUrl_;
    platform::HttpClient http_;
    HttpClientSender sender_;
    LocalGamesServices games_;
    LocalRewardedVideos videos_;
};
