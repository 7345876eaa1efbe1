/*
 * Plays the part of a games service out of local storage: the player's id, name and device secrets
 * live in the settings store, the scores of all players in one tab-separated file. Sign-ins and
 * score reports are answered by timers on the main thread. A score passes from ReportScore to the
 * file thread together with a shared outcome, which the timer reads after waiting for that save's
 * ticket. Initialize has to come before a sign-in completes, and reports are accepted and secrets
 * handed out only while signed in.
 */
#include "platform/LocalGamesServices.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsStore.h"
#include "engine/TextFile.h"
#include "platform/BackgroundFileWriter.h"
#include "platform/IdentityToken.h"

namespace {

// Asks the user database first, then USER, and falls back to "Player"; an empty name counts as
// none. The result is copied, as getpwuid hands out storage it reuses.
std::string LoginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name[0] != '\0') {
        return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr && user[0] != '\0' ? user : "Player";
}

// A plain square in a colour of the player's own, standing in for a profile photo.
PlayerPicture MakePicture(const std::string& playerId) {
    // The hash depends on the id's bytes alone, so a player keeps the colour from run to run,
    // which std::hash would not promise. The low byte is then fixed: 0x12345678 becomes
    // 0x123456FF.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : playerId) hash = (hash ^ c) * 16777619u;
    PlayerPicture picture;
    picture.width = picture.height = 64;
    picture.pixels.assign(64 * 64, (hash & 0xFFFFFF00u) | 0xFFu);
    return picture;
}

struct StoredEntry {
    std::string leaderboard;
    LeaderboardEntry entry;
};

// One line an entry: leaderboard, player id, score, microseconds since 1970 (UTC), name.
std::vector<StoredEntry> ReadLeaderboard(const std::filesystem::path& file, std::vector<std::string>* warnings) {
    std::vector<StoredEntry> entries;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string_view> fields = engine::SplitTabs(line);
        if (fields.size() != 5) continue;
        auto board = engine::UnescapeField(fields[0]);
        auto id = engine::UnescapeField(fields[1]);
        auto name = engine::UnescapeField(fields[4]);
        std::int64_t score = 0, micros = 0;
        // A number too large for 64 bits sets ec too, so its line counts as damaged.
        bool numbers = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), score).ec ==
                           std::errc() &&
                       std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), micros).ec ==
                           std::errc();
        if (!board || !id || !name || !numbers) {
            // The warning also makes SaveScore rewrite the file, which drops the damaged line.
            warnings->push_back("leaderboard: skipping a damaged line in " + file.string());
            continue;
        }
        entries.push_back({*board, {*id, *name, score, engine::UtcDateTime{std::chrono::microseconds{micros}}}});
    }
    return entries;
}

// Returns why the save failed, or nothing when it worked. The fields go in the order
// ReadLeaderboard expects, the texts escaped as it unescapes them.
std::optional<std::string> WriteLeaderboard(const std::filesystem::path& file, const std::vector<StoredEntry>& entries) {
    std::ostringstream text;
    for (const StoredEntry& stored : entries) {
        const LeaderboardEntry& entry = stored.entry;
        text << engine::EscapeField(stored.leaderboard) << '\t' << engine::EscapeField(entry.playerId) << '\t'
             << entry.score << '\t' << entry.when.time_since_epoch().count() << '\t'
             << engine::EscapeField(entry.name) << '\n';
    }
    if (auto why = engine::WriteFileAtomically(file, text.str())) {
        return "leaderboard: cannot save " + file.string() + ": " + *why;
    }
    return std::nullopt;
}

// What the file thread made of one report, read on the main thread once it is done.
struct SaveOutcome {
    bool saved = false;
    std::int64_t best = 0;  // the player's score the file holds, once saved
    std::vector<std::string> warnings;
};

// On the file thread. The file is read again for every report, so that a score another
// process saved meanwhile is kept; it is rewritten only when this score is a best.
void SaveScore(const std::filesystem::path& file, const std::string& leaderboard, const LeaderboardEntry& entry,
               SaveOutcome& outcome) {
    std::vector<StoredEntry> entries = ReadLeaderboard(file, &outcome.warnings);
    auto mine = std::find_if(entries.begin(), entries.end(), [&](const StoredEntry& stored) {
        return stored.leaderboard == leaderboard && stored.entry.playerId == entry.playerId;
    });
    // A tie changes nothing, so the older entry and its date stay. With 900 in the file, a report
    // of 850 ends here with best 900; if a line was damaged it goes on, and the file is rewritten
    // with the 900 kept.
    if (mine != entries.end() && entry.score <= mine->entry.score && outcome.warnings.empty()) {
        outcome.saved = true;  // the file already holds a score as good
        outcome.best = mine->entry.score;
        return;
    }
    // Worked out before the list changes, since push_back may invalidate mine.
    outcome.best = mine == entries.end() ? entry.score : std::max(entry.score, mine->entry.score);
    if (mine == entries.end()) {
        entries.push_back({leaderboard, entry});
    } else if (entry.score > mine->entry.score) {
        mine->entry = entry;
    }
    std::optional<std::string> why = WriteLeaderboard(file, entries);
    outcome.saved = !why;
    if (why) outcome.warnings.push_back(*why);
}

}  // namespace

LocalGamesServices::LocalGamesServices(engine::Engine& engine, Options options)
    : engine_(engine), options_(std::move(options)), loginName_(LoginName()), timers_(engine) {}

LocalGamesServices::~LocalGamesServices() {
    // Another client may have been installed since; that one stays.
    if (Installed() == this) Install(nullptr);
    // Reports not yet answered are still saved.
    platform::BackgroundFileWriter::Shared().WaitFor(lastSave_);
}

std::filesystem::path LocalGamesServices::DefaultLeaderboardFile() {
    return engine::UserDirectory("XDG_DATA_HOME", ".local/share") / "leaderboard";
}

void LocalGamesServices::Debug(const std::string& line) const {
    if (debug_) engine::Log::Info("[games services] " + line);
}

void LocalGamesServices::Initialize(const Configuration&) {
    initialized_ = true;
    Debug("initialised");
}

void LocalGamesServices::Authenticate(std::function<void(bool signedIn)> done) {
    Debug("authenticating " + DisplayName());
    timers_.After(options_.signInDelay, [this, done = std::move(done)] {
        // Decided when the delay is over, not at the call. An attempt uses up one asked-for
        // failure: after FailNextSignIns(2) two attempts fail and the third succeeds, if
        // initialised.
        bool ok = initialized_ && failSignIns_ == 0;
        if (failSignIns_ > 0) --failSignIns_;
        authenticated_ = ok;
        Debug(ok ? "signed in" : "sign-in failed");
        if (ok) {
            timers_.After(options_.pictureDelay, [this] { picture_ = MakePicture(PlayerId()); });
        }
        if (done) done(ok);
    });
}

std::string LocalGamesServices::DisplayName() const {
    std::optional<std::string> name = engine_.settings().GetString(kDisplayNameKey);
    return name && !name->empty() ? *name : loginName_;
}

// Creates the id on first use, though const: the settings store changes, not this object. It is
// saved at once, as the player's leaderboard entries are found by it.
std::string LocalGamesServices::PlayerId() const {
    engine::SettingsStore& settings = engine_.settings();
    if (auto id = settings.GetString(kPlayerIdKey); id && !id->empty()) return *id;
    std::string id = "local-" + engine::Random::HexId(16);
    settings.SetString(kPlayerIdKey, id);
    settings.Save();
    return id;
}

void LocalGamesServices::ReportScore(std::int64_t score, const std::string& leaderboard,
                                     std::function<void(bool accepted)> done) {
    if (!authenticated_ || refuseScores_ || leaderboard.empty()) {
        Debug("score " + std::to_string(score) + " refused");
        // Answered on a later frame, as the service would.
        timers_.After(0, [done = std::move(done)] {
            if (done) done(false);
        });
        return;
    }
    // The shortcut needs a best known from an earlier save and no report of this client still
    // being written. With 900 known, 850 or 900 is answered from memory and 901 goes to the file.
    platform::BackgroundFileWriter& writer = platform::BackgroundFileWriter::Shared();
    // No better than what this player already has there: nothing for the file thread to do.
    if (auto saved = savedBest_.find(leaderboard);
        saved != savedBest_.end() && score <= saved->second && writer.Done(lastSave_)) {
        Debug("score " + std::to_string(score) + " accepted");
        timers_.After(0, [done = std::move(done)] {
            if (done) done(true);
        });
        return;
    }
    auto outcome = std::make_shared<SaveOutcome>();
    // The entry is put together here, on the main thread: the settings are read and the time taken
    // now, and the file thread gets copies.
    lastSave_ = writer.Run([file = options_.leaderboardFile, leaderboard, outcome,
                            entry = LeaderboardEntry{PlayerId(), DisplayName(), score, engine_.wallClock().UtcNow()}] {
        SaveScore(file, leaderboard, entry, *outcome);
    });
    // By the next frame the save has long been done in a window; a headless frame that comes
    // sooner waits out the rest of it, which only a new best score costs.
    timers_.After(0, [this, ticket = lastSave_, outcome, score, leaderboard, done = std::move(done)] {
        // After this wait the file thread no longer writes to the outcome, so it is read without a
        // lock.
        platform::BackgroundFileWriter::Shared().WaitFor(ticket);
        for (const std::string& warning : outcome->warnings) engine::Log::Warning(warning);
        if (outcome->saved) {
            // The file may hold a better score than this report, and the known best must not go
            // down.
            std::int64_t& best = savedBest_.try_emplace(leaderboard, outcome->best).first->second;
            best = std::max(best, outcome->best);
        }
        Debug("score " + std::to_string(score) + (outcome->saved ? " accepted" : " refused"));
        if (done) done(outcome->saved);
    });
}

// The id and the secrets stay in the settings, so the next sign-in is the same player.
void LocalGamesServices::SignOut() {
    authenticated_ = false;
    picture_.reset();
    Debug("signed out");
}

std::string LocalGamesServices::DeviceSecret() const {
    if (!authenticated_) return {};
    engine::SettingsStore& settings = engine_.settings();
    // A stored value that is not 64 hexadecimal digits is replaced like a missing one. The new
    // secret is saved before it is returned, so that no caller passes on one this device has yet
    // to keep.
    if (auto secret = settings.GetString(kDeviceSecretKey); secret && identity::IsDeviceSecret(*secret)) return *secret;
    std::string secret = identity::NewKey();
    settings.SetString(kDeviceSecretKey, secret);
    settings.Save();
    return secret;
}

// Built from the secret in use, not from one that waits for the server. Empty while signed out, as
// DeviceSecret is.
std::string LocalGamesServices::RecoveryCode() const {
    const std::string secret = DeviceSecret();
    return secret.empty() ? std::string() : identity::RecoveryCode(PlayerId(), secret);
}

// Unlike DeviceSecret this makes nothing: an empty answer means that no new secret waits or nobody
// is signed in.
std::string LocalGamesServices::NewDeviceSecret() const {
    if (!authenticated_) return {};
    const std::optional<std::string> secret = engine_.settings().GetString(kNewDeviceSecretKey);
    return secret && identity::IsDeviceSecret(*secret) ? *secret : std::string();
}

void LocalGamesServices::KeepNewDeviceSecret(const std::string& secret) {
    engine::SettingsStore& settings = engine_.settings();
    // Only the secret still waiting is taken over, so a late answer about another one changes
    // nothing. A missing setting compares unequal and ends here too.
    if (secret.empty() || settings.GetString(kNewDeviceSecretKey) != secret) return;
    settings.SetString(kDeviceSecretKey, secret);
    settings.SetString(kNewDeviceSecretKey, "");
    settings.Save();
    Debug("the server took this device's new secret");
}

// The code is checked before any setting changes. Its secret becomes the one in use, so the next
// login can prove itself with it while the fresh one waits. A secret waiting for the former player
// is overwritten, where MakeNewDeviceSecret would keep it.
bool LocalGamesServices::Recover(const std::string& code) {
    const std::optional<identity::Recovered> recovered = identity::ReadRecoveryCode(code);
    if (!recovered) return false;
    engine::SettingsStore& settings = engine_.settings();
    settings.SetString(kPlayerIdKey, recovered->playerId);
    settings.SetString(kDeviceSecretKey, recovered->secret);
    settings.SetString(kNewDeviceSecretKey, identity::NewKey());
    settings.Save();
    Debug("recovered " + recovered->playerId);
    return true;
}

void LocalGamesServices::MakeNewDeviceSecret() {
    engine::SettingsStore& settings = engine_.settings();
    // One the server may have taken already, its answer still on the way, stays the one.
    if (auto waiting = settings.GetString(kNewDeviceSecretKey); waiting && identity::IsDeviceSecret(*waiting)) return;
    // The secret in use stays until KeepNewDeviceSecret puts this one in its place.
    settings.SetString(kNewDeviceSecretKey, identity::NewKey());
    settings.Save();
}

std::vector<LeaderboardEntry> LocalGamesServices::TopEntries(const std::string& leaderboard,
                                                             std::size_t count) const {
    // Scores still being saved count too.
    platform::BackgroundFileWriter::Shared().WaitForAll();
    std::vector<std::string> warnings;
    std::vector<LeaderboardEntry> top;
    for (StoredEntry& stored : ReadLeaderboard(options_.leaderboardFile, &warnings)) {
        if (stored.leaderboard == leaderboard) top.push_back(std::move(stored.entry));
    }
    // Stable, so equal scores keep the order of the file, where SaveScore puts new players at the
    // end.
    std::stable_sort(top.begin(), top.end(),
                     [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.score > b.score; });
    if (top.size() > count) top.resize(count);
    for (const std::string& warning : warnings) engine::Log::Warning(warning);
    return top;
}
