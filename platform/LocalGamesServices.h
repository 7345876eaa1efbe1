// A games-services client that runs on this machine: the player is the local user, the
// leaderboard is a file. Sign-in and the picture answer after a short real-time delay, on
// the main thread, as a networked service would. Tests can make sign-ins fail and score
// reports be refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/TimerGroup.h"
#include "platform/GamesServicesClient.h"

namespace engine {
class Engine;
}

struct LeaderboardEntry {
    std::string playerId;
    std::string name;
    std::int64_t score = 0;
    engine::UtcDateTime when;
};

class LocalGamesServices final : public GamesServicesClient {
public:
    struct Options {
        std::filesystem::path leaderboardFile = DefaultLeaderboardFile();
        double signInDelay = 0.2;   // seconds of real time
        double pictureDelay = 0.3;
    };

    static constexpr const char* kPlayerIdKey = "GamesServicesPlayerId";
    static constexpr const char* kDisplayNameKey = "GamesServicesDisplayName";

    LocalGamesServices(engine::Engine& engine, Options options);
    ~LocalGamesServices() override;
    LocalGamesServices(const LocalGamesServices&) = delete;
    LocalGamesServices& operator=(const LocalGamesServices&) = delete;

    void Initialize(const Configuration& configuration) override;
    void SetDebugLogging(bool on) override { debug_ = on; }
    [[nodiscard]] bool IsAuthenticated() const override { return authenticated_; }
    void Authenticate(std::function<void(bool signedIn)> done) override;
    // The settings' name, else the user's login name.
    [[nodiscard]] std::string DisplayName() const override;
    // Made once and kept in the settings store.
    [[nodiscard]] std::string PlayerId() const override;
    [[nodiscard]] std::optional<PlayerPicture> Picture() const override { return picture_; }
    void ReportScore(std::int64_t score, const std::string& leaderboard,
                     std::function<void(bool accepted)> done) override;
    void SignOut() override;
    // Valid for an hour from the moment it is asked for.
    [[nodiscard]] std::string IdentityToken() const override;
    // The key the game server shares; none, no tokens.
    void SetTokenKey(std::string key) { tokenKey_ = std::move(key); }

    // The best score of each player on a leaderboard, highest first.
    [[nodiscard]] std::vector<LeaderboardEntry> TopEntries(const std::string& leaderboard,
                                                           std::size_t count) const;

    void FailNextSignIns(int count) { failSignIns_ = count; }
    void RefuseScoreReports(bool refuse) { refuseScores_ = refuse; }

    static std::filesystem::path DefaultLeaderboardFile();

private:
    struct StoredEntry {
        std::string leaderboard;
        LeaderboardEntry entry;
    };
    [[nodiscard]] std::vector<StoredEntry> ReadLeaderboard() const;
    bool WriteLeaderboard(const std::vector<StoredEntry>& entries) const;
    void Debug(const std::string& line) const;

    engine::Engine& engine_;
    Options options_;
    bool initialized_ = false;
    bool debug_ = false;
    bool authenticated_ = false;
    int failSignIns_ = 0;
    bool refuseScores_ = false;
    std::optional<PlayerPicture> picture_;
    std::string tokenKey_;
    engine::TimerGroup timers_;
};
