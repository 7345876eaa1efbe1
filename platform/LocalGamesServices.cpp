#include "platform/LocalGamesServices.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsStore.h"
#include "engine/TextFile.h"
#include "platform/IdentityToken.h"

namespace {

std::string LoginName() {
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_name[0] != '\0') {
        return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user != nullptr && user[0] != '\0' ? user : "Player";
}

// A plain square in a colour of the player's own, standing in for a profile photo.
PlayerPicture MakePicture(const std::string& playerId) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : playerId) hash = (hash ^ c) * 16777619u;
    PlayerPicture picture;
    picture.width = picture.height = 64;
    picture.pixels.assign(64 * 64, (hash & 0xFFFFFF00u) | 0xFFu);
    return picture;
}

}  // namespace

LocalGamesServices::LocalGamesServices(engine::Engine& engine, Options options)
    : engine_(engine), options_(std::move(options)), timers_(engine) {}

LocalGamesServices::~LocalGamesServices() {
    if (Installed() == this) Install(nullptr);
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
    return name && !name->empty() ? *name : LoginName();
}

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
    bool accepted = authenticated_ && !refuseScores_ && !leaderboard.empty();
    if (accepted) {
        std::vector<StoredEntry> entries = ReadLeaderboard();
        std::string id = PlayerId();
        auto mine = std::find_if(entries.begin(), entries.end(), [&](const StoredEntry& stored) {
            return stored.leaderboard == leaderboard && stored.entry.playerId == id;
        });
        LeaderboardEntry entry{id, DisplayName(), score, engine_.wallClock().UtcNow()};
        if (mine == entries.end()) {
            entries.push_back({leaderboard, entry});
        } else if (score > mine->entry.score) {
            mine->entry = entry;
        }
        accepted = WriteLeaderboard(entries);
    }
    Debug("score " + std::to_string(score) + (accepted ? " accepted" : " refused"));
    // Answered on a later frame, as the service would.
    timers_.After(0, [done = std::move(done), accepted] {
        if (done) done(accepted);
    });
}

void LocalGamesServices::SignOut() {
    authenticated_ = false;
    picture_.reset();
    Debug("signed out");
}

std::string LocalGamesServices::IdentityToken() const {
    if (!authenticated_ || tokenKey_.empty()) return {};
    auto now = std::chrono::duration_cast<std::chrono::seconds>(engine_.wallClock().UtcNow().time_since_epoch());
    return identity::IssueToken(tokenKey_, PlayerId(), now.count() + 3600);
}

std::vector<LeaderboardEntry> LocalGamesServices::TopEntries(const std::string& leaderboard,
                                                             std::size_t count) const {
    std::vector<LeaderboardEntry> top;
    for (StoredEntry& stored : ReadLeaderboard()) {
        if (stored.leaderboard == leaderboard) top.push_back(std::move(stored.entry));
    }
    std::stable_sort(top.begin(), top.end(),
                     [](const LeaderboardEntry& a, const LeaderboardEntry& b) { return a.score > b.score; });
    if (top.size() > count) top.resize(count);
    return top;
}

// One line an entry: leaderboard, player id, score, microseconds since 1970 (UTC), name.
std::vector<LocalGamesServices::StoredEntry> LocalGamesServices::ReadLeaderboard() const {
    std::vector<StoredEntry> entries;
    std::ifstream in(options_.leaderboardFile);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string_view> fields = engine::SplitTabs(line);
        if (fields.size() != 5) continue;
        auto board = engine::UnescapeField(fields[0]);
        auto id = engine::UnescapeField(fields[1]);
        auto name = engine::UnescapeField(fields[4]);
        std::int64_t score = 0, micros = 0;
        bool numbers = std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), score).ec ==
                           std::errc() &&
                       std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), micros).ec ==
                           std::errc();
        if (!board || !id || !name || !numbers) {
            engine::Log::Warning("leaderboard: skipping a damaged line in " + options_.leaderboardFile.string());
            continue;
        }
        entries.push_back({*board, {*id, *name, score, engine::UtcDateTime{std::chrono::microseconds{micros}}}});
    }
    return entries;
}

bool LocalGamesServices::WriteLeaderboard(const std::vector<StoredEntry>& entries) const {
    std::ostringstream text;
    for (const StoredEntry& stored : entries) {
        const LeaderboardEntry& entry = stored.entry;
        text << engine::EscapeField(stored.leaderboard) << '\t' << engine::EscapeField(entry.playerId) << '\t'
             << entry.score << '\t' << entry.when.time_since_epoch().count() << '\t'
             << engine::EscapeField(entry.name) << '\n';
    }
    if (auto why = engine::WriteFileAtomically(options_.leaderboardFile, text.str())) {
        engine::Log::Warning("leaderboard: cannot save " + options_.leaderboardFile.string() + ": " + *why);
        return false;
    }
    return true;
}
