// A games-services client that runs on this machine: the player is the local user, the
// leaderboard is a file. Sign-in and the picture answer after a short real-time delay, on
// the main thread, as a networked service would. Tests can make sign-ins fail and score
// reports be refused.
//
// A score is saved by the process's file thread, which reads the leaderboard, keeps the best
// score of each player and rewrites the file (synced, then renamed over the old one) only when
// that changed (a score no better than one this client saw saved is not even read); the
// report is answered on a later frame once it is saved, so an accepted score
// survives a crash or power cut, as it did when the frame itself saved it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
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
        double signInDelay = 0.0;   // seconds of real time; a stand-in has nothing to wait for
        double pictureDelay = 0.3;
    };

    static constexpr const char* kPlayerIdKey = "GamesServicesPlayerId";
    static constexpr const char* kDisplayNameKey = "GamesServicesDisplayName";
    static constexpr const char* kDeviceSecretKey = "GamesServicesDeviceSecret";
    // The secret the next login gives the server, until it has taken it.
    static constexpr const char* kNewDeviceSecretKey = "GamesServicesNewDeviceSecret";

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
    // Made once with the player id and kept beside it in the settings store.
    [[nodiscard]] std::string DeviceSecret() const override;
    [[nodiscard]] std::string NewDeviceSecret() const override;
    void KeepNewDeviceSecret(const std::string& secret) override;
    // The player id and the secret in one line, which Recover takes on another device.
    [[nodiscard]] std::string RecoveryCode() const;
    // Makes this device the one of the player the code names, in place of its own player,
    // with a new secret for the next login to give the server, which ends the code's; false,
    // and nothing changed, for a code that is not a recovery code.
    bool Recover(const std::string& code);
    // A new secret for the next login to give the server, unless one waits already: every
    // other device, and whoever holds the code shown so far, plays the player no more.
    void MakeNewDeviceSecret();

    // The best score of each player on a leaderboard, highest first.
    [[nodiscard]] std::vector<LeaderboardEntry> TopEntries(const std::string& leaderboard,
                                                           std::size_t count) const;

    void FailNextSignIns(int count) { failSignIns_ = count; }
    void RefuseScoreReports(bool refuse) { refuseScores_ = refuse; }

    static std::filesystem::path DefaultLeaderboardFile();

private:
    void Debug(const std::string& line) const;

    engine::Engine& engine_;
    Options options_;
    bool initialized_ = false;
    bool debug_ = false;
    bool authenticated_ = false;
    int failSignIns_ = 0;
    bool refuseScores_ = false;
    std::optional<PlayerPicture> picture_;
    std::string loginName_;  // looked up once: the user database is no per-round read
    std::map<std::string, std::int64_t> savedBest_;  // by leaderboard: this player's score in the file
    std::uint64_t lastSave_ = 0;  // the file thread's ticket of this client's latest report
    engine::TimerGroup timers_;
};
