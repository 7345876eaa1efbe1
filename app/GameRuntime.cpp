#include "app/GameRuntime.h"

#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/LeaderboardPanel.h"
#include "app/StatsPanel.h"
#include "app/TableScene.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "lang/Language.h"
#include "lang/Numbers.h"
#include "lang/Text.h"
#include "protocol/NetworkManager.h"
#include "table/KobalSystem.h"

#if defined(__EMSCRIPTEN__)
#include "platform/web/Browser.h"
#else
#include "server/GameServer.h"
#include "server/ServerFlags.h"
#endif
#include "services/Option.h"

namespace {

#if !defined(__EMSCRIPTEN__)
// The desktop's own opener, run without a shell, so the address cannot become a command.
void OpenOnDesktop(const std::string& url) {
    std::string opener;
    if (const char* path = std::getenv("PATH")) {
        std::string_view dirs = path;
        while (!dirs.empty() && opener.empty()) {
            std::string dir(dirs.substr(0, dirs.find(':')));
            dirs.remove_prefix(std::min(dirs.size(), dir.size() + 1));
            std::string candidate = (dir.empty() ? "." : dir) + "/xdg-open";
            if (::access(candidate.c_str(), X_OK) == 0) opener = candidate;
        }
    }
    if (opener.empty()) {
        engine::Log::Info("open this page in a browser: " + url);
        return;
    }
    std::vector<char*> argv{opener.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, opener.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        engine::Log::Warning("cannot start " + opener + "; the page is " + url);
    }
}
#endif

// Tells the player on the strip what went wrong with the stored settings (a damaged file,
// a failed save), once the table is open: before, start-up hides the strip.
class SettingsNotice final : public engine::Component {
protected:
    void Update() override {
        KobalSystem* table = KobalSystem::Instance();
        if (table == nullptr || !table->tableOpen()) return;
        std::vector<std::string> problems = engine().settings().TakeProblems();
        if (problems.empty()) return;
        std::string text;
        for (const std::string& problem : problems) text += (text.empty() ? "" : "\n") + problem;
        table->OnMessage(lang::Tr("SETTINGS"), text, 8.0f);
    }
};

}  // namespace

GameRuntime::GameRuntime(engine::Engine& engine, RuntimeOptions options)
    : engine_(engine),
      options_(std::move(options)),
      http_(engine, options_.httpThreading, options_.caFile),
      sender_(http_),
      games_(engine, options_.games),
      videos_(engine, options_.videos) {
    lang::Use(lang::Choose(options_.language, engine.settings().GetString(lang::kLanguageKey),
                           options_.preferredLanguages));
    if (std::optional<std::string> mark = engine.settings().GetString(lang::kCurrencyMarkKey)) lang::SetCurrencyMark(*mark);
    if (!options_.recoveryCode.empty() && !games_.Recover(options_.recoveryCode)) {
        throw std::invalid_argument("--recover: that is not a recovery code; OPTIONS shows the code of a player");
    }
    if (options_.serverUrl) {
        serverUrl_ = *options_.serverUrl;
    } else {
#if defined(__EMSCRIPTEN__)
        throw std::invalid_argument("a page plays against the server that served it, and none was given");
#else
        server::ServerFlags flags = server::ParseServerFlags(options_.serverArgs);
        if (!flags.options.rules.ownerCheck) {
            engine::Log::Warning("game server: --no-owner-check: anyone may play any player's chips; for tests only");
        }
        if (options_.serverClock) flags.options.clock = options_.serverClock;
        server_ = std::make_unique<server::GameServer>(std::move(flags.options));
        server_->Start();
        serverUrl_ = server_->url();
        engine::Log::Info("game server on " + serverUrl_);
#endif
    }
#if defined(__EMSCRIPTEN__)
    engine_.application().SetOpenUrlHook(&platform::web::OpenInBrowser);
#else
    engine_.application().SetOpenUrlHook(&OpenOnDesktop);
#endif
    GamesServicesClient::Install(&games_);
    RewardedVideoService::Install(&videos_);
}

GameRuntime::~GameRuntime() {
    if (NetworkManager* network = NetworkManager::Instance()) network->SetHttpSender(nullptr);
    if (RewardedVideoService::Installed() == &videos_) RewardedVideoService::Install(nullptr);
    if (GamesServicesClient::Installed() == &games_) GamesServicesClient::Install(nullptr);
#if !defined(__EMSCRIPTEN__)
    if (server_) server_->Stop();
#endif
}

void GameRuntime::ConfigureScene() {
    if (NetworkManager* network = NetworkManager::Instance()) {
        network->local_url = serverUrl_;
        network->server_type = NetworkManager::Local;
        network->SetHttpSender(&sender_);
    }
    if (KobalSystem* table = KobalSystem::Instance()) {
        table->answerTimeoutSeconds = options_.answerTimeoutSeconds;
        if (options_.dataFolder) table->fairFolder = *options_.dataFolder / "fair";
        if (Option* option = table->_option.get()) option->recoveryCode = [this] { return games_.RecoveryCode(); };
    }
    engine_.CreateObject("SettingsNotice").AddComponent<SettingsNotice>();
}

void GameRuntime::LoadTableScene() {
    leaderboard_ = std::make_unique<GamesServicesLeaderboard>(games_);
    LeaderboardSource::Install(leaderboard_.get());
    RegisterTableScene(engine_);
    engine_.LoadScene(kTableScene);
    ConfigureScene();
}

void GameRuntime::KeepPlayersRounds(const std::filesystem::path& folder) {
    // The panel is hidden at start, where a search by name would not find it.
    KobalSystem* table = KobalSystem::Instance();
    engine::GameObject* panel = table != nullptr ? table->_stats.get() : nullptr;
    if (StatsPanel* stats = panel != nullptr ? panel->GetComponent<StatsPanel>() : nullptr) {
        if (auto problem = stats->record.Open(folder / "session")) engine::Log::Warning(*problem);
    }
}

bool GameRuntime::busy() const {
    if (const KobalSystem* table = KobalSystem::Instance()) return table->awaitingAnswer();
    return false;
}

RealPace::RealPace(engine::Engine& engine, engine::SkippingClock& clock, platform::HttpClient* pumped)
    : engine_(engine), clock_(clock), pumped_(pumped) {
    engine_.SetWakeHook([this] {
        std::lock_guard lock(mutex_);
        wake_ = true;
        woken_flag_.store(true, std::memory_order_release);
        woken_.notify_one();
    });
}

RealPace::~RealPace() { engine_.SetWakeHook(nullptr); }

void RealPace::Idle(engine::Ticks ticks) {
    // Exchanges nobody waits for still move on.
    if (pumped_ != nullptr) pumped_->Pump(std::chrono::milliseconds(0));
    clock_.Skip(ticks);
}

void RealPace::AwaitAnswer() {
    if (pumped_ != nullptr) {
        pumped_->Pump(std::chrono::milliseconds(2));
        return;
    }
    // An answer from loopback comes within a fraction of a millisecond: looking for it costs
    // less than a sleep and the wake-up after it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
    while (!woken_flag_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    std::unique_lock lock(mutex_);
    woken_.wait_for(lock, std::chrono::milliseconds(2), [this] { return wake_; });
    wake_ = false;
    woken_flag_.store(false, std::memory_order_relaxed);
}
