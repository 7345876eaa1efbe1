// The embedded server keeps the server's rule for its database: the default path's is made on
// the first start, any other only when --create-db asks.
#include "app/GameRuntime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SettingsStore.h"
#include "server/GameServer.h"
#include "server/PlayerStore.h"
#include "server/ServerFlags.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// XDG_DATA_HOME pointed at a folder for the life of the object.
class DataHome {
public:
    explicit DataHome(const fs::path& folder) {
        // Copied into a string at once, since the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* was = std::getenv("XDG_DATA_HOME")) was_ = was;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() {
        // No value means the variable was not set before, so it is removed again rather than left
        // empty.
        if (was_) {
            setenv("XDG_DATA_HOME", was_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }
    // A copy would restore the variable a second time.
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    std::optional<std::string> was_;
};

TEST(GameRuntime, EmbeddedServerMakesADatabaseAtTheDefaultPathOrWhereAsked) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "@" stands for the temporary folder
        const char* database;           // under the temporary folder
        bool made;
    } cases[] = {
        {"DefaultPath", {}, "data/sicbo/server.db", true},
        {"OtherPathUnasked", {"--db", "@/new/place/server.db"}, "new/place/server.db", false},
        {"OtherPathAsked", {"--db", "@/new/place/server.db", "--create-db"}, "new/place/server.db", true},
        {"OtherPathAskedWithEquals", {"--db=@/new/place/server.db", "--create-db"}, "new/place/server.db", true},
    };
    for (const Case& c : cases) {
        testing_support::TempDir dir;
        // Set before the runtime is built, so the default path resolves under the temporary
        // folder, as data/sicbo/server.db.
        const DataHome home(dir.path() / "data");
        engine::ManualClock clock;
        engine::MemorySettingsStore settings;
        engine::Engine engine(clock, settings, engine::SystemWallClock::Shared());
        RuntimeOptions options;
        for (std::string arg : c.args) {
            // The mark may stand inside an argument: --db=@/new becomes --db= followed by the
            // folder and /new. The first one alone is replaced.
            if (const std::size_t at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, dir.path().string());
            options.serverArgs.push_back(arg);
        }
        options.serverArgs.insert(options.serverArgs.end(), {"--threads", "1"});
        // The leaderboard goes into the temporary folder as well.
        options.games = {dir.path() / "leaderboard", 0.2, 0.3};
        if (c.made) {
            // Building the runtime is enough to make the file; the object is gone again before the
            // file is looked for.
            GameRuntime runtime(engine, options);
        } else {
            EXPECT_THROW(GameRuntime(engine, options), server::NoDatabaseError) << c.name;
        }
        // Looked for after a refusal too: the throw must leave no file behind.
        EXPECT_EQ(fs::exists(dir.path() / c.database), c.made) << c.name;
    }
}

// The game's embedded server and sicbo-server, each on its default database, run at once:
// neither finds the other's files held.
TEST(GameRuntime, EmbeddedServerAndTheStandaloneServerKeepTheirDefaultDatabasesApart) {
    testing_support::TempDir dir;
    const DataHome home(dir.path() / "data");
    server::GameServer standalone(server::ParseServerFlags({"--threads", "1"}).options);
    standalone.Start();
    engine::ManualClock clock;
    engine::MemorySettingsStore settings;
    engine::Engine engine(clock, settings, engine::SystemWallClock::Shared());
    RuntimeOptions options;
    options.serverArgs = {"--threads", "1"};
    options.games = {dir.path() / "leaderboard", 0.2, 0.3};
    EXPECT_NO_THROW(GameRuntime(engine, options));
    EXPECT_TRUE(fs::exists(dir.path() / "data/sicbo-server/server.db"));
    EXPECT_TRUE(fs::exists(dir.path() / "data/sicbo/server.db"));
    standalone.Stop();
}

}  // namespace
