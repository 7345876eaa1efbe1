/*
 * Brings up what the game needs around the engine, and paces a headless run. The GameRuntime
 * constructor settles language and player, gets a server address and installs the services.
 * LoadTableScene then loads the scene and ends in ConfigureScene, which hands the address and the
 * HTTP sender to the scene's managers. The destructor detaches the sender and both services before
 * the members behind them go. RealPace works apart from this: the engine's wake hook sets its
 * flags, and its waits end early when they are set.
 */
#include "app/GameRuntime.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/LeaderboardPanel.h"
#include "app/LiveSeat.h"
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
#include "platform/OpenUrl.h"
#include "protocol/NetworkManager.h"
#include "protocol/WireNames.h"
#include "services/Option.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"

namespace {

// Tells the player on the strip what went wrong with the stored settings (a damaged file,
// a failed save), once the table is open: before, start-up hides the strip.
class SettingsNotice final : public engine::Component {
public:
    explicit SettingsNotice(KobalSystem* table) : table_(engine::MakeHandle(table)) {}

protected:
    void Update() override {
        KobalSystem* table = table_.get();
        // Returns before asking the store, so the problems are not taken while the strip could not
        // show them.
        if (table == nullptr || !table->tableOpen()) return;
        std::vector<std::string> problems = engine().settings().TakeProblems();
        if (problems.empty()) return;
        std::string text;
        for (const std::string& problem : problems) text += (text.empty() ? "" : "\n") + problem;
        table->OnMessage(lang::Tr("SETTINGS"), text, 8.0f);
    }

private:
    engine::Handle<KobalSystem> table_;
};

}  // namespace

// The later members read options_, not the parameter, which has been moved from by then. This
// relies on options_ being declared before them in the class.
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
    // With an address given, serverArgs and serverClock go unused and server_ stays empty.
    if (options_.serverUrl) {
        serverUrl_ = *options_.serverUrl;
    } else {
        server_ = StartEmbeddedServer(options_.serverArgs, options_.serverClock);
        serverUrl_ = server_.url;
    }
    engine_.application().SetOpenUrlHook(&platform::OpenUrl);
    // Installed last: if anything above throws, the destructor does not run, and these would be
    // left pointing at members that no longer exist.
    GamesServicesClient::Install(&games_);
    RewardedVideoService::Install(&videos_);
}

GameRuntime::~GameRuntime() {
    // The NetworkManager can outlive this object, so it has to let go of sender_ first. The
    // services below are removed only if they are still this runtime's own, which keeps one
    // installed since.
    if (NetworkManager* network = NetworkManager::Instance()) network->SetHttpSender(nullptr);
    if (RewardedVideoService::Installed() == &videos_) RewardedVideoService::Install(nullptr);
    if (GamesServicesClient::Installed() == &games_) GamesServicesClient::Install(nullptr);
    // Members are destroyed in reverse order, which would take http_ before server_. The reset
    // makes the server go first, while the client still exists.
    server_.server.reset();
}

void GameRuntime::ConfigureScene() {
    if (NetworkManager* network = NetworkManager::Instance()) {
        network->local_url = serverUrl_;
        network->server_type = NetworkManager::Local;
        network->SetHttpSender(&sender_);
    }
    // The scene's one table, found once and handed to whoever works on it.
    table_ = engine::MakeHandle(KobalSystem::Instance());
    if (KobalSystem* table = table_.get()) {
        table->answerTimeoutSeconds = options_.answerTimeoutSeconds;
        table->quickRounds = options_.quickRounds;
        if (options_.dataFolder) table->fairFolder = *options_.dataFolder / "fair";
        if (Option* option = table->_option.get()) {
            // Both callbacks capture this, so OPTIONS may call them only while the runtime exists.
            option->recoveryCode = [this] { return games_.RecoveryCode(); };
            option->newRecoveryCode = [this](std::function<void(bool)> done) { NewRecoveryCode(std::move(done)); };
        }
        // The seat gets a table name in either case, the default one if none was asked for. The
        // last argument tells it which case it is.
        engine_.CreateObject("LiveSeat").AddComponent<LiveSeat>(
            *table, serverUrl_, options_.liveTable.value_or(std::string(wire::live::default_table)), options_.caFile,
            options_.liveTable.has_value());
    }
    engine_.CreateObject("SettingsNotice").AddComponent<SettingsNotice>(table_.get());
}

// Logs in under the stored name, or the display name if none is stored. An answer alone is not
// success: done gets true only if no new secret is still pending by then. A failure, a missing
// NetworkManager or a request that was not sent gives false.
void GameRuntime::NewRecoveryCode(std::function<void(bool taken)> done) {
    games_.MakeNewDeviceSecret();
    // A login gives the server the new secret, proven with the old one.
    NetworkManager* network = NetworkManager::Instance();
    const std::string name = KobalLocalDB::Instance()->Name.value_or(games_.DisplayName());
    const bool sent = network != nullptr &&
                      network->Send(
                          Request_Login(games_.PlayerId(), name),
                          [this, done](std::unique_ptr<BaseResponse>) { done(games_.NewDeviceSecret().empty()); },
                          [done](NetworkManager::Failure) { done(false); });
    if (!sent) done(false);
}

void GameRuntime::LoadTableScene() {
    leaderboard_ = std::make_unique<GamesServicesLeaderboard>(games_);
    LeaderboardSource::Install(leaderboard_.get());
    RegisterTableScene(engine_);
    engine_.LoadScene(kTableScene);
    // Comes after the load because it looks up the managers that the scene brings.
    ConfigureScene();
}

void GameRuntime::KeepPlayersRounds(const std::filesystem::path& folder) {
    // The panel is hidden at start, where a search by name would not find it.
    KobalSystem* table = table_.get();
    engine::GameObject* panel = table != nullptr ? table->_stats.get() : nullptr;
    // Does nothing before ConfigureScene has set table_, or if the scene has no stats panel.
    if (StatsPanel* stats = panel != nullptr ? panel->GetComponent<StatsPanel>() : nullptr) {
        if (auto problem = stats->record.Open(folder / "session")) engine::Log::Warning(*problem);
    }
}

bool GameRuntime::busy() const {
    if (const KobalSystem* table = table_.get()) return table->awaitingAnswer();
    return false;
}

RealPace::RealPace(engine::Engine& engine, engine::SkippingClock& clock, platform::HttpClient* pumped)
    : engine_(engine), clock_(clock), pumped_(pumped) {
    engine_.SetWakeHook([this] {
        // Set under the lock, so a wake cannot fall between Sleep's test of wake_ and its wait.
        // woken_flag_ repeats the news for the loop in AwaitAnswer, which takes no lock.
        std::lock_guard lock(mutex_);
        wake_ = true;
        woken_flag_.store(true, std::memory_order_release);
        woken_.notify_one();
    });
}

// The hook captures this, so it has to go before the mutex and the condition variable do.
RealPace::~RealPace() { engine_.SetWakeHook(nullptr); }

void RealPace::Idle(engine::Ticks ticks) {
    // Exchanges nobody waits for still move on.
    if (pumped_ != nullptr) pumped_->Pump(std::chrono::milliseconds(0));
    clock_.Skip(ticks);
}

void RealPace::AwaitAnswer() {
    // No worker moves this client's transfers, so the wait is spent inside Pump and the wake flags
    // are not looked at.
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
    // Also reached when the loop saw the flag: wake_ is then true already, so Sleep returns at
    // once and clears both flags. With no answer the whole wait is about 2.3 ms.
    Sleep(std::chrono::milliseconds(2));
}

void RealPace::Wait(engine::Ticks ticks) {
    if (pumped_ == nullptr) {
        Sleep(std::chrono::microseconds(ticks));
        return;
    }
    // A pumped client's transfers move only when pumped: they are looked at every 10 ms.
    pumped_->Pump(std::chrono::milliseconds(0));
    // Ticks count as microseconds: 50,000 are cut to 10,000, while 4,000 stay as they are. The
    // wait may therefore end before the time asked for.
    Sleep(std::chrono::microseconds(std::min<engine::Ticks>(ticks, 10'000)));
}

void RealPace::Sleep(std::chrono::microseconds longest) {
    std::unique_lock lock(mutex_);
    // The predicate sends a spurious wake-up back to waiting and lets a wake that came earlier end
    // the wait at once. Several wakes before this point count as one.
    woken_.wait_for(lock, longest, [this] { return wake_; });
    wake_ = false;
    woken_flag_.store(false, std::memory_order_relaxed);
}
