#include "app/GameRuntime.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "platform/IdentityToken.h"
#include "protocol/NetworkManager.h"
#include "server/GameServer.h"
#include "server/ServerFlags.h"
#include "table/KobalSystem.h"

GameRuntime::GameRuntime(engine::Engine& engine, RuntimeOptions options)
    : engine_(engine),
      options_(std::move(options)),
      http_(engine),
      sender_(http_),
      games_(engine, options_.games),
      videos_(engine, options_.videos) {
    std::string key = options_.identityKey;
    if (options_.serverUrl) {
        serverUrl_ = *options_.serverUrl;
    } else {
        server::ServerFlags flags = server::ParseServerFlags(options_.serverArgs);
        // The embedded server and the game share a key made for this run alone.
        if (key.empty()) key = identity::NewKey();
        flags.options.rules.identityKey = key;
        if (options_.serverClock) flags.options.clock = options_.serverClock;
        server_ = std::make_unique<server::GameServer>(std::move(flags.options));
        server_->Start();
        serverUrl_ = server_->url();
        engine::Log::Info("game server on " + serverUrl_);
    }
    games_.SetTokenKey(key);
    GamesServicesClient::Install(&games_);
    RewardedVideoService::Install(&videos_);
}

GameRuntime::~GameRuntime() {
    if (NetworkManager* network = NetworkManager::Instance()) network->SetHttpSender(nullptr);
    if (RewardedVideoService::Installed() == &videos_) RewardedVideoService::Install(nullptr);
    if (GamesServicesClient::Installed() == &games_) GamesServicesClient::Install(nullptr);
    if (server_) server_->Stop();
}

void GameRuntime::ConfigureScene() {
    if (NetworkManager* network = NetworkManager::Instance()) {
        network->local_url = serverUrl_;
        network->server_type = NetworkManager::Local;
        network->SetHttpSender(&sender_);
    }
    if (KobalSystem* table = KobalSystem::Instance()) table->answerTimeoutSeconds = options_.answerTimeoutSeconds;
}

bool GameRuntime::busy() const {
    if (const KobalSystem* table = KobalSystem::Instance()) return table->awaitingAnswer();
    return false;
}
