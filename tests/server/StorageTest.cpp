/*
 * Drives the player storage against real SQLite files, and against PostgreSQL in the tests that
 * run on both engines. A typical test builds a database through the helpers, changes it from a
 * second connection or reopens it, then checks what the storage reads back or which error it
 * throws. A storage holds its set of files until it is destroyed, so reopening depends on scopes
 * that end the first one. A change carries the row it was worked out from, and when that no longer
 * matches the stored row it must throw and leave nothing behind.
 */
#include "server/Storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "ServerTestSupport.h"
#include "server/SqliteTransaction.h"

namespace {

using namespace server_test;
namespace fs = std::filesystem;

// Seeds, nonce, record and credential stay at their defaults. Tests compare against these numbers
// after a refused change, such as the 5 ad views, so a new value here has to be carried into them.
server::PlayerRow NewPlayer(const std::string& id) {
    return {.userId = id,
            .userName = "Player",
            .money = 1'000'000'000,
            .recordViewCount = 10,
            .adViewCount = 5,
            .adViewRenewalTime = kStart};
}

// A set with players in it, closed again.
void MakeSet(const std::string& path, int players = 64) {
    // The storage is destroyed on return, which gives the set up again. Callers rely on that to
    // damage, reopen or link to the files; with it still open they would be refused as a second
    // server.
    server::SqliteStorage storage(path);
    for (int p = 0; p < players; ++p) {
        server::PlayerRow player = NewPlayer("p" + std::to_string(p));
        storage.InsertPlayer(player);
    }
}

// A log that does not exist counts as 0 bytes. The error_code overload keeps a missing file from
// throwing inside a writer thread, where an uncaught exception would end the whole test program.
std::uintmax_t LogBytes(const std::string& path) {
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(path + "-wal", missing);
    return missing ? 0 : size;
}

// Gives the message of the StorageError that opening the set throws, or an empty string when it
// opens. Other exception types pass through and fail the test. A set that does open is closed
// again before the return.
std::string RefusalOf(const std::string& path) {
    try {
        server::SqliteStorage storage(path);
    } catch (const server::StorageError& error) {
        return error.what();
    }
    return {};
}

// A suite of its own, so that the engine parameter applies to this file's TEST_P tests and not to
// other users of OnEachEngine. GoogleTest pairs tests and instantiation at start-up, so the
// instantiation may stand before the tests.
class StorageOn : public OnEachEngine {};
INSTANTIATE_TEST_SUITE_P(, StorageOn, testing::Values(Engine::Sqlite, Engine::Postgres), EngineName);

// Runs `sql` on file `number` of the set at `path` from a connection of its own, making the
// file if need be, and gives the first value it returns.
std::string OnFile(const std::string& path, int number, const std::string& sql) {
    sqlite3* file = nullptr;
    std::string first;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function gives back a
    // string.
    EXPECT_EQ(sqlite3_open_v2(server::SqliteStorage::FilePath(path, number).c_str(), &file,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // The storage under test may have the same file open. With the timeout a held lock is waited
    // for, up to 5 s, where SQLite would otherwise report busy at once.
    sqlite3_busy_timeout(file, 5'000);
    // SQLite calls this once per row. It looks at the first column and keeps the first value that
    // is neither NULL nor empty; returning 0 lets the remaining rows and statements run, while
    // another value would abort them.
    const auto keepFirst = [](void* kept, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(kept);
        if (text.empty() && columns > 0 && values[0] != nullptr) text = values[0];
        return 0;
    };
    // sqlite3_exec runs several statements separated by semicolons, which the schema changes and
    // the fixture files need.
    EXPECT_EQ(sqlite3_exec(file, sql.c_str(), keepFirst, &first, nullptr), SQLITE_OK) << sqlite3_errmsg(file);
    sqlite3_close(file);
    return first;
}

// Another process writing the database behind the server's back.
void SetMoneyBehind(const EngineDatabase& db, const std::string& userId, std::int64_t money) {
    // Neither nonce nor seeds change, so a change worked out earlier differs from the stored row
    // in its balance alone.
    const std::string sql = "UPDATE players SET money = " + std::to_string(money) + " WHERE user_id = '" + userId + "'";
    if (db.postgres) {
        db.postgres->Query(sql);
        return;
    }
    // The helper does not work out which file holds the player. It runs the update on every file,
    // and where the player is absent the statement matches no row and does nothing.
    for (int n = 0; n < server::SqliteStorage::kFiles; ++n) OnFile(db.location, n, sql);
}

// A set as servers made it before there were seeds, every player in every file: the storage
// looks each up in its own.
void MakeSetWithoutSeeds(const std::string& path, int players) {
    // Creates the files directly through SQLite, because a set made by the storage would already
    // have today's columns.
    for (int n = 0; n < server::SqliteStorage::kFiles; ++n) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(server::SqliteStorage::FilePath(path, n).c_str(), &db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        // No column for seeds, nonce or credential, and no user_version, which SQLite then reports
        // as 0. The record blob x'05' inserted below must read back as the single roll 1, 1, 6.
        std::string sql =
            "PRAGMA journal_mode=WAL;"
            "CREATE TABLE players (key INTEGER PRIMARY KEY, user_id TEXT NOT NULL UNIQUE, user_name TEXT NOT NULL, "
            "money INTEGER NOT NULL, record_view_count INTEGER NOT NULL, ad_view_count INTEGER NOT NULL, "
            "ad_view_renewal_time INTEGER NOT NULL, record BLOB NOT NULL);"
            "CREATE TABLE place (number INTEGER NOT NULL, count INTEGER NOT NULL);"
            "CREATE TABLE rounds (key INTEGER PRIMARY KEY, player INTEGER NOT NULL REFERENCES players(key), "
            "die1 INTEGER NOT NULL, die2 INTEGER NOT NULL, die3 INTEGER NOT NULL, total_bet INTEGER NOT NULL, "
            "total_winnings INTEGER NOT NULL, money_after INTEGER NOT NULL, played_at INTEGER NOT NULL);"
            "INSERT INTO place VALUES (" + std::to_string(n) + ", 8);";
        for (int p = 0; p < players; ++p) {
            sql += "INSERT INTO players (user_id, user_name, money, record_view_count, ad_view_count, "
                   "ad_view_renewal_time, record) VALUES ('p" + std::to_string(p) + "', 'Player', 1000000000, 10, 5, " +
                   std::to_string(kStart) + ", x'05');";
        }
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
}

// Rounds never stop, so the log must be copied back while writers keep coming.
TEST(Storage, LogStaysBoundedWhileRoundsNeverStop) {
    // Four writers with 15,000 rounds each make 60,000 commits' worth of log. The bound of 8 << 20
    // is 8,388,608 bytes and applies to the largest single log, not to the sum over the files.
    constexpr int kThreads = 4, kRoundsEach = 15'000;
    constexpr std::uintmax_t kBound = 8 << 20;
    TempDir dir;
    const std::string path = dir.File("s.db");
    server::SqliteStorage storage(path);
    std::atomic<std::uintmax_t> largest{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            server::PlayerRow player = NewPlayer("writer-" + std::to_string(t));
            storage.InsertPlayer(player);
            for (int round = 0; round < kRoundsEach; ++round) {
                // RecordRound moves the row on to the booked balance and nonce, so the next turn
                // of the loop starts from current values. At 1,000 lost a round, a writer ends at
                // 1,000,000,000 - 15,000,000 = 985,000,000 and never runs out.
                storage.RecordRound(player, {{1, 2, 3}, 1'000, 0, player.money - 1'000, kStart});
                // Writer 0 alone measures, in the middle of the load, 15,000 / 250 = 60 times.
                // Measuring after the writers have ended would miss a log that had grown and been
                // copied back since.
                if (t == 0 && round % 250 == 0) {
                    std::uintmax_t all = 0;
                    for (int n = 0; n < server::SqliteStorage::kFiles; ++n) {
                        all = std::max(all, LogBytes(server::SqliteStorage::FilePath(path, n)));
                    }
                    // A separate load and store is enough here because a single thread writes this
                    // value; with a second measuring thread the larger of two sizes could be lost.
                    largest = std::max(largest.load(), all);
                }
            }
        });
    }
    // The threads use the storage and the counter by reference, so they must end before the result
    // is read and before either goes out of scope.
    for (auto& writer : writers) writer.join();
    EXPECT_LT(largest.load(), kBound) << "largest log " << largest.load() << " bytes";
}

// Whoever reads the files reads every player's unrevealed seed, and so the dice to come.
TEST(Storage, KeepsItsFilesFromOtherUsersWhateverTheUmask) {
    struct Case {
        const char* name;
        bool fromBefore;  // a set made under the umask's modes, reopened
    } cases[] = {{"a new set", false}, {"a set from before", true}};
    for (const Case& c : cases) {
        TempDir dir;
        // A folder others may look in, as a home's ~/.local/share is.
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        // The storage stays open through the checks below, because the -wal files are among those
        // checked and SQLite removes them when the last connection closes cleanly.
        const std::string db = dir.File("server.db");
        // Under 022 a file created with mode 0666 comes out as 0644, readable by others, so 0600
        // can only come from the storage's own doing. The old mask is kept and put back, as it
        // belongs to the whole process.
        const mode_t umask = ::umask(022);
        if (c.fromBefore) {
            MakeSet(db, 8);
            // Gives the files of the closed set the modes of an older one, so that reopening has
            // to tighten files that already exist.
            for (const auto& entry : fs::directory_iterator(dir.path())) ::chmod(entry.path().c_str(), 0644);
        }
        server::SqliteStorage storage(db);
        server::PlayerRow player = NewPlayer("reader");
        storage.InsertPlayer(player);
        ::umask(umask);

        // The lock file, then each database file with its log: 1 + 2 * kFiles names in all. A log
        // holds the same rows as its database until they are copied back, so its mode matters as
        // much.
        std::vector<std::string> files{db + ".lock"};
        for (int number = 0; number < server::SqliteStorage::kFiles; ++number) {
            files.push_back(server::SqliteStorage::FilePath(db, number));
            files.push_back(files.back() + "-wal");
        }
        for (const std::string& file : files) {
            struct stat info {};
            ASSERT_EQ(::stat(file.c_str(), &info), 0) << c.name << ": " << file;
            // The mask strips the file type bits from st_mode and leaves the permissions, which
            // must be read and write for the owner and nothing else.
            EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name << ": " << file;
        }
        // The folder was opened to others above and has to stay so: the storage may restrict its
        // own files but not the folder they lie in.
        EXPECT_EQ(fs::status(dir.path()).permissions() & fs::perms::others_read, fs::perms::others_read) << c.name;
        // Switching to another user takes root. Without it the mode check above is the whole test
        // for this case, and the loop goes on to the next.
        if (::geteuid() != 0) continue;
        // As another user: root opens whatever the mode says.
        const pid_t child = ::fork();
        // The child leaves through _exit, which skips destructors and exit handlers. A plain
        // return or exit would run the copied storage's and the temporary folder's clean-up on
        // files the parent still uses.
        if (child == 0) {
            // The group goes first, since after setuid the process has no right left to change it.
            // Status 100 tells a failed switch apart from a count of readable files.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
            int readable = 0;
            for (const std::string& file : files) {
                const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                // Only a refusal for lack of permission counts as protected. A file that fails to
                // open for another reason, such as a wrong path, is counted too, so a mistake in
                // the list cannot pass.
                if (fd >= 0 || errno != EACCES) ++readable;
                if (fd >= 0) ::close(fd);
            }
            ::_exit(readable);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name << ": files nobody could open";
    }
}

TEST(Storage, RefusesADamagedSetNamingTheFileAndWhatToDo) {
    struct Case {
        const char* name;
        int file;
        bool remove;  // else emptied
    } cases[] = {
        {"first file deleted", 0, true},
        {"a later file deleted", 3, true},
        {"first file emptied", 0, false},
        {"a later file emptied", 5, false},
    };
    // The first file and a later one are each tried, both deleted and emptied, since a missing
    // first file could be taken for a new database and a missing later one simply be created.
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("s.db");
        MakeSet(path);
        const std::string damaged = server::SqliteStorage::FilePath(path, c.file);
        if (c.remove) {
            fs::remove(damaged);
        } else {
            // Opening with trunc cuts the file to 0 bytes but leaves it in place. SQLite on its
            // own accepts an empty file as a new database, so the storage has to notice this
            // itself.
            std::ofstream(damaged, std::ios::trunc).close();
        }
        const std::string message = RefusalOf(path);
        // The path followed by " is" ties the message to the damaged file; the name of another
        // file of the set would not match.
        EXPECT_NE(message.find(damaged + " is"), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find("restore"), std::string::npos) << c.name << ": " << message;
        // Nothing was made in its place.
        EXPECT_EQ(fs::exists(damaged) ? fs::file_size(damaged) : 0u, 0u) << c.name;
    }
}

TEST(Storage, RefusesAFileOfTheSetThatIsNoGameDatabase) {
    TempDir dir;
    const std::string path = dir.File("s.db");
    MakeSet(path);
    const std::string stranger = server::SqliteStorage::FilePath(path, 2);
    fs::remove(stranger);
    // A SQLite file starts with a fixed text header, which 4,096 times x is not. Unlike the
    // emptied file of the test before, this one has content that SQLite itself rejects.
    std::ofstream(stranger) << std::string(4096, 'x');
    const std::string message = RefusalOf(path);
    EXPECT_NE(message.find(stranger), std::string::npos) << message;
    EXPECT_NE(message.find("restore"), std::string::npos) << message;
}

TEST(Storage, MakesANewSetOnlyWhenAsked) {
    TempDir dir;
    const std::string path = dir.File("s.db");
    // The refused attempt must leave no trace. A file or lock left behind would make the next
    // start see a set where there is none.
    EXPECT_THROW(server::SqliteStorage(path, server::SqliteStorage::Open::ExistingOnly), server::NoDatabaseError);
    for (int n = 0; n < server::SqliteStorage::kFiles; ++n) EXPECT_FALSE(fs::exists(server::SqliteStorage::FilePath(path, n)));
    EXPECT_FALSE(fs::exists(path + ".lock"));

    MakeSet(path, 1);
    // The same mode opens the set once it exists, which shows that the refusal above came from the
    // missing files and not from the mode.
    server::SqliteStorage again(path, server::SqliteStorage::Open::ExistingOnly);
    EXPECT_TRUE(again.FindPlayer("p0"));
}

TEST(Storage, OneServerASetThroughSymlinksAndRelativePaths) {
    TempDir dir;
    fs::create_directories(dir.path() / "real");
    const std::string path = (dir.path() / "real" / "s.db").string();
    MakeSet(path, 1);
    fs::create_symlink(path, dir.path() / "alias.db");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "linked");
    // Held to the end of the test, so each of the openings below meets a set in use.
    server::SqliteStorage first(path);
    const fs::path here = fs::current_path();
    // Taken from the current folder, because that is what the operating system resolves a relative
    // path against when the storage opens it.
    const std::string relative = fs::relative(path, here).string();
    // A link to the first file, a link to the folder, and a relative path. A lock named after the
    // path as given would differ for the file link, and two servers would then write one set.
    for (const std::string& other :
         {(dir.path() / "alias.db").string(), (dir.path() / "linked" / "s.db").string(), relative}) {
        const std::string message = RefusalOf(other);
        EXPECT_NE(message.find("in use by another server"), std::string::npos) << other << ": " << message;
    }
    // The symlink reached the same players and made no files of its own.
    EXPECT_FALSE(fs::exists(dir.path() / "alias.db.1"));
}

TEST(Storage, ReadsBackThroughASymlinkOnceFree) {
    TempDir dir;
    const std::string path = dir.File("s.db");
    MakeSet(path, 4);
    fs::create_symlink(path, dir.path() / "alias.db");
    // ExistingOnly makes the point: if the later files were looked for next to the link and not
    // next to its target, the set would be incomplete and the opening would fail.
    server::SqliteStorage storage(dir.File("alias.db"), server::SqliteStorage::Open::ExistingOnly);
    for (int p = 0; p < 4; ++p) EXPECT_TRUE(storage.FindPlayer("p" + std::to_string(p))) << p;
}

// The balance a change was worked out from is checked by the database itself, not only by
// the server's own locks.
TEST_P(StorageOn, ChangesMoneyOnlyWhileTheStoredBalanceIsTheOneItWasWorkedOutFrom) {
    using Change = std::function<void(server::PlayerStore&, server::PlayerRow&)>;
    struct Case {
        const char* name;
        Change change;
    } cases[] = {
        {"round",
         [](server::PlayerStore& storage, server::PlayerRow& player) {
             storage.RecordRound(player, {{1, 2, 3}, 1'000, 0, player.money - 1'000, kStart});
         }},
        {"video credit",
         [](server::PlayerStore& storage, server::PlayerRow& player) {
             server::PlayerRow after = player;
             after.money += 500;
             --after.adViewCount;
             storage.UpdateCounters(player, after);
         }},
    };
    // Each case gets a database of its own, because the change from outside leaves the stored
    // balance at 7.
    for (const Case& c : cases) {
        EngineDatabase db(GetParam());
        const auto storage = db.Open();
        server::PlayerRow player = NewPlayer("p1");
        storage->InsertPlayer(player);
        // Done while the storage is open and after the row was taken: the row says 1,000,000,000,
        // the database 7, and the storage has not been told.
        SetMoneyBehind(db, "p1", 7);
        EXPECT_THROW(c.change(*storage, player), server::StaleBalanceError) << c.name;
        const auto stored = storage->FindPlayer("p1");
        ASSERT_TRUE(stored) << c.name;
        // The balance stays at 7, not the 999,999,000 of the round or the 1,000,000,500 of the
        // credit. The ad views stay at 5 and no round is on file, so no part of the change was
        // kept.
        EXPECT_EQ(stored->money, 7) << c.name;
        EXPECT_EQ(stored->adViewCount, 5) << c.name;
        EXPECT_TRUE(storage->Rounds(*stored).empty()) << c.name;
    }
}

// Rounds handed in at once share their files' commits; each is still checked on its own, so
// one worked out from a stale balance is refused and books nothing while the rest are booked.
TEST_P(StorageOn, BooksRoundsHandedInTogetherEachOnItsOwnCheck) {
    EngineDatabase db(GetParam());
    const auto storage = db.Open();
    // The stale player sits in the middle of the 40, with rounds handed in before and after it
    // that must not share its failure.
    constexpr int kPlayers = 40, kStale = 17;
    std::vector<server::PlayerRow> players;
    for (int p = 0; p < kPlayers; ++p) {
        players.push_back(NewPlayer("p" + std::to_string(p)));
        storage->InsertPlayer(players.back());
    }
    std::mutex mutex;
    std::condition_variable told;
    int answered = 0;
    std::vector<std::exception_ptr> failed(kPlayers);
    std::vector<server::PlayerRow> booked(kPlayers);
    for (int p = 0; p < kPlayers; ++p) {
        server::PlayerRow player = players[static_cast<std::size_t>(p)];
        if (p == kStale) player.money -= 1;  // not the stored balance
        // Worked out from the altered row, so the stale round is consistent in itself: 999,999,999
        // - 1,000 = 999,998,999. Only the comparison with the stored balance can refuse it.
        const server::RoundRow round{{1, 2, 3}, 1'000, 0, player.money - 1'000, kStart};
        std::optional<server::RoundAnswer> answer;
        // Every second round carries an answer to keep, so rounds with and without one are mixed
        // among those handed in together.
        if (p % 2 == 0) answer = server::RoundAnswer{"key-" + std::to_string(p), std::string(32, 'd'), "kept"};
        // The callback may run on another thread, hence the mutex around what it writes. The loop
        // variable is captured by value, because the loop has moved on by the time the callback
        // runs.
        storage->RecordRoundThen(player, round, answer, [&, p](std::exception_ptr error, const server::PlayerRow& row) {
            std::lock_guard lock(mutex);
            failed[static_cast<std::size_t>(p)] = error;
            booked[static_cast<std::size_t>(p)] = row;
            ++answered;
            told.notify_one();
        });
    }
    {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting as well, so callbacks that have already run are
        // not missed. The time limit turns a lost callback into a failure instead of a hang.
        ASSERT_TRUE(told.wait_for(lock, std::chrono::seconds(10), [&] { return answered == kPlayers; }));
    }
    for (int p = 0; p < kPlayers; ++p) {
        const auto i = static_cast<std::size_t>(p);
        const auto stored = storage->FindPlayer(players[i].userId);
        ASSERT_TRUE(stored) << p;
        if (p == kStale) {
            ASSERT_TRUE(failed[i]) << p;
            // An exception_ptr cannot be inspected directly; rethrowing it is how its type is
            // checked.
            EXPECT_THROW(std::rethrow_exception(failed[i]), server::StaleBalanceError);
            EXPECT_EQ(stored->money, players[i].money);
            EXPECT_TRUE(storage->Rounds(*stored).empty());
            continue;
        }
        EXPECT_FALSE(failed[i]) << p;
        EXPECT_EQ(stored->money, players[i].money - 1'000) << p;
        EXPECT_EQ(stored->nonce, players[i].nonce + 1) << p;
        // The row handed to the callback must already carry the new balance, since a caller goes
        // on from it without reading the player again.
        EXPECT_EQ(booked[i].money, stored->money) << p;
        EXPECT_EQ(storage->Rounds(*stored).size(), 1u) << p;
        const auto kept = storage->FindAnswer(*stored, "key-" + std::to_string(p));
        // Player 4 has an answer under key-4 and player 5 has none under key-5, so an answer kept
        // for the wrong player or made up shows here.
        EXPECT_EQ(kept.has_value(), p % 2 == 0) << p;
    }
}

// The logs' writes are gathered, and go out with the commit: once a round is booked, its
// file's log holds it in whole frames, the last one a commit's, for a reader of the file.
TEST(Storage, ABookedRoundIsWholeInItsFilesLogOnceBooked) {
    TempDir dir;
    const std::string path = dir.File("s.db");
    server::SqliteStorage storage(path);
    server::PlayerRow player = NewPlayer("p1");
    storage.InsertPlayer(player);
    // A SQLite log starts with a 32-byte header, followed by frames of a 24-byte header and one
    // page, here of 512 bytes. A different page size in the storage has to be matched here.
    constexpr std::size_t kHeader = 32, kFrame = 24 + 512;
    // The frames in all the logs, each log checked to end on a whole commit frame.
    const auto frames = [&] {
        std::size_t all = 0;
        for (int n = 0; n < server::SqliteStorage::kFiles; ++n) {
            std::ifstream in(server::SqliteStorage::FilePath(path, n) + "-wal", std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // A log that is missing or empty has no frames. Without this the unsigned subtractions
            // below would wrap round to huge values.
            if (bytes.empty()) continue;
            EXPECT_EQ((bytes.size() - kHeader) % kFrame, 0u) << n;
            // Start of the last frame. With two frames the log has 32 + 2 * 536 = 1,104 bytes, so
            // the last frame begins at 568.
            const std::size_t last = bytes.size() - kFrame;
            // Bytes 4 to 7 of a frame header hold the database's size in pages when the frame ends
            // a commit, and zero otherwise. A zero here means the log stops in the middle of a
            // transaction.
            EXPECT_NE(bytes.substr(last + 4, 4), std::string(4, '\0')) << "file " << n << " ends on no commit";
            all += (bytes.size() - kHeader) / kFrame;
        }
        return all;
    };
    const std::size_t before = frames();
    storage.RecordRound(player, {{1, 2, 3}, 1'000, 0, player.money - 1'000, kStart});
    // The storage is still open, so the new frames were written by the commit and not by closing.
    // Closing would also copy the logs back and remove them.
    EXPECT_GT(frames(), before);
}

TEST(Storage, ReadsASetFromBeforeTheSeedsWithItsPlayersUnseededAndKeepsTheirSeedsOnceGiven) {
    TempDir dir;
    const std::string path = dir.File("s.db");
    MakeSetWithoutSeeds(path, 16);
    {
        // The inner scope closes this storage, so that the second one below reads seeds and nonce
        // from the files.
        server::SqliteStorage storage(path, server::SqliteStorage::Open::ExistingOnly);
        const auto old = storage.FindPlayer("p3");
        ASSERT_TRUE(old);
        EXPECT_EQ(old->money, 1'000'000'000);
        EXPECT_EQ(old->record, (std::vector<server::Roll>{{1, 1, 6}}));
        EXPECT_EQ(old->serverSeed, "");
        EXPECT_EQ(old->clientSeed, "");
        EXPECT_EQ(old->nonce, 0);
        server::PlayerRow seeded = *old;
        // Bytes outside ASCII, because a seed is raw bytes and must come back unchanged, not
        // treated as text.
        seeded.serverSeed = std::string(32, '\x9f');
        seeded.clientSeed = "c";
        // Takes the row as it was read and the row as it should be; the empty seeds in the first
        // are what the stored ones are compared with. The round after it then starts from the new
        // seeds at nonce 0.
        storage.ReplaceSeeds(*old, seeded);
        storage.RecordRound(seeded, {{1, 2, 3}, 1'000, 0, seeded.money - 1'000, kStart});
        EXPECT_EQ(seeded.nonce, 1);
    }
    server::SqliteStorage storage(path, server::SqliteStorage::Open::ExistingOnly);
    const auto again = storage.FindPlayer("p3");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->serverSeed, std::string(32, '\x9f'));
    EXPECT_EQ(again->clientSeed, "c");
    EXPECT_EQ(again->nonce, 1);
    EXPECT_EQ(again->money, 1'000'000'000 - 1'000);
    // Seeding one player must leave the others as they were.
    EXPECT_EQ(storage.FindPlayer("p4")->serverSeed, "");
}

// Two rounds worked out from the same nonce would get the same dice: the database books one.
TEST_P(StorageOn, BooksARoundOrNewSeedsOnlyWhileTheStoredNonceAndSeedsAreThoseTheyWereWorkedOutFrom) {
    EngineDatabase db(GetParam());
    const auto opened = db.Open();
    server::PlayerStore& storage = *opened;
    server::PlayerRow player = NewPlayer("p1");
    player.serverSeed = std::string(32, 'a');
    player.clientSeed = "first";
    storage.InsertPlayer(player);
    const server::PlayerRow before = player;
    // The balance after the round is deliberately the balance before it. The old row then still
    // matches in money, and the nonce, now 1 and no longer 0, is the one thing that can give it
    // away.
    storage.RecordRound(player, {{1, 2, 3}, 1'000, 0, player.money, kStart});
    ASSERT_EQ(player.nonce, 1);

    server::PlayerRow stale = before;  // the same balance, an old nonce
    EXPECT_THROW(storage.RecordRound(stale, {{4, 5, 6}, 1'000, 0, stale.money, kStart}), server::StaleBalanceError);
    // The old row again, at nonce 0 while 1 is stored. If this were accepted, the seeds would be
    // swapped out from under a round already booked on them.
    server::PlayerRow reseeded = before;
    reseeded.serverSeed = std::string(32, 'b');
    EXPECT_THROW(storage.ReplaceSeeds(before, reseeded), server::StaleBalanceError);

    const auto stored = storage.FindPlayer("p1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->nonce, 1);
    EXPECT_EQ(stored->serverSeed, std::string(32, 'a'));
    // One round and the first seeds: neither of the two refused changes left anything.
    EXPECT_EQ(storage.Rounds(*stored).size(), 1U);
}

std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(SICBO_SERVER_CASES) + "/../fixtures/" + name);
    // A missing file fails the test here by name. The function still returns, with an empty text,
    // and later checks then fail as well.
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The database the server before schema versions made (tests/server/fixtures), loaded as is.
void LoadTodaysDatabase(const EngineDatabase& db) {
    if (db.postgres) {
        db.postgres->Query(Fixture("postgres.sql"));
        return;
    }
    for (int n = 0; n < server::SqliteStorage::kFiles; ++n) {
        // The fixtures are named after the files of a set called server.db, the name
        // EngineDatabase uses, so file 0 is filled from server.db.sql.
        const std::string file = fs::path(server::SqliteStorage::FilePath(db.location, n)).filename().string();
        OnFile(db.location, n, Fixture("sqlite-set/" + file + ".sql"));
    }
}

// The shared database indexes rounds by player; the embedded files, where no request reads
// them, have each of their indexes as before and no other.
bool HasTheIndexesItsEngineKeeps(const EngineDatabase& db) {
    if (db.postgres) {
        // Comparing the full definition checks the columns and their order too. If there is no
        // such index the query gives no text and the comparison is false.
        return db.postgres->Query("SELECT indexdef FROM pg_indexes WHERE indexname = 'rounds_of_player'") ==
               "CREATE INDEX rounds_of_player ON public.rounds USING btree (player, key)";
    }
    for (int n = 0; n < server::SqliteStorage::kFiles; ++n) {
        // The index SQLite makes by itself for a UNIQUE column has NULL in sql, so it is left out
        // and only indexes made by a CREATE INDEX statement count.
        if (OnFile(db.location, n, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL") !=
            "0") {
            return false;
        }
    }
    return true;
}

TEST_P(StorageOn, OpensTheDatabaseOfTheServerBeforeWithEveryPlayerBalanceAndRound) {
    // The balances follow from the rounds: Ann goes 999,000, then - 2,000 + 60,000 = 1,057,000,
    // then - 500 + 1,000 = 1,057,500. Dee has two rounds but nonce 1, so the nonce cannot be taken
    // from the number of rounds; Cy has neither rounds nor seeds.
    struct Case {
        const char* id;
        const char* name;
        std::int64_t money, recordViews, adViews, renewal;
        std::string serverSeed, clientSeed;
        std::int64_t nonce;
        std::vector<server::RoundRow> rounds;  // the record is their dice
    } cases[] = {
        {"ann", "Ann", 1'057'500, 10, 5, kStart, std::string(32, 'a'), "ann-seed", 3,
         {{{1, 2, 3}, 1'000, 0, 999'000, kStart + 1},
          {{6, 6, 6}, 2'000, 60'000, 1'057'000, kStart + 2},
          {{4, 5, 1}, 500, 1'000, 1'057'500, kStart + 3}}},
        {"bob", "Bob", 500, 3, 1, kStart + 60, std::string(32, 'b'), "bob-seed", 1,
         {{{2, 2, 2}, 20'000, 0, 0, kStart + 4}}},
        {"cy", "Cy", 1'000'000'000, 10, 5, kStart, "", "", 0, {}},
        {"dee", "Dee Two", 5'000, 10, 5, kStart, std::string(32, 'e'), "dee-new", 1,
         {{{3, 3, 5}, 1'000, 2'000, 6'000, kStart + 5}, {{1, 1, 1}, 1'000, 0, 5'000, kStart + 6}}},
    };
    EngineDatabase db(GetParam());
    LoadTodaysDatabase(db);
    // Opening is what brings the old schema up to date, so the fixture has to be loaded before it
    // and the indexes checked after it.
    const auto storage = db.Open();
    EXPECT_TRUE(HasTheIndexesItsEngineKeeps(db));
    for (const Case& c : cases) {
        const auto player = storage->FindPlayer(c.id);
        ASSERT_TRUE(player) << c.id;
        EXPECT_EQ(player->userName, c.name) << c.id;
        EXPECT_EQ(player->money, c.money) << c.id;
        EXPECT_EQ(player->recordViewCount, c.recordViews) << c.id;
        EXPECT_EQ(player->adViewCount, c.adViews) << c.id;
        EXPECT_EQ(player->adViewRenewalTime, c.renewal) << c.id;
        EXPECT_EQ(player->serverSeed, c.serverSeed) << c.id;
        EXPECT_EQ(player->clientSeed, c.clientSeed) << c.id;
        EXPECT_EQ(player->nonce, c.nonce) << c.id;
        const auto rounds = storage->Rounds(*player);
        // ASSERT, because the loop below indexes both lists by the same number.
        ASSERT_EQ(rounds.size(), c.rounds.size()) << c.id;
        for (std::size_t r = 0; r < rounds.size(); ++r) {
            EXPECT_EQ(player->record[r], c.rounds[r].dice) << c.id;
            EXPECT_EQ(rounds[r].dice, c.rounds[r].dice) << c.id << " " << r;
            EXPECT_EQ(rounds[r].totalBet, c.rounds[r].totalBet) << c.id << " " << r;
            EXPECT_EQ(rounds[r].totalWinnings, c.rounds[r].totalWinnings) << c.id << " " << r;
            EXPECT_EQ(rounds[r].moneyAfter, c.rounds[r].moneyAfter) << c.id << " " << r;
            EXPECT_EQ(rounds[r].playedAt, c.rounds[r].playedAt) << c.id << " " << r;
        }
        // Plays on where it left off.
        server::PlayerRow playing = *player;
        const server::RoundAnswer answer{.requestKey = "k1", .requestDigest = std::string(32, 'd'), .text = "{}"};
        // A stake of 100 is within reach of the poorest player, Bob, who goes from 500 to 400.
        // Keeping an answer with the round also exercises storage that the older database did not
        // have.
        storage->RecordRound(playing, {{2, 3, 4}, 100, 0, playing.money - 100, kStart + 7}, &answer);
        EXPECT_EQ(storage->Rounds(playing).size(), c.rounds.size() + 1) << c.id;
        EXPECT_EQ(storage->FindPlayer(c.id)->nonce, c.nonce + 1) << c.id;
        const auto kept = storage->FindAnswer(playing, "k1");
        ASSERT_TRUE(kept) << c.id;
        EXPECT_EQ(kept->requestDigest, answer.requestDigest) << c.id;
        EXPECT_EQ(kept->text, answer.text) << c.id;
    }
}

// Today's players from before credentials keep everything and have none until a login binds one.
TEST_P(StorageOn, BringsADatabaseWithoutCredentialsUpToDateAndBindsEachPlayerOnce) {
    EngineDatabase db(GetParam());
    {
        const auto storage = db.Open();
        server::PlayerRow ann{.userId = "ann", .userName = "Ann", .money = 77'000, .serverSeed = std::string(32, 'a'),
                              .clientSeed = "c"};
        storage->InsertPlayer(ann);
    }
    // The first storage is closed by now. The columns and tables that came later are dropped and
    // the version set back to 1, so the next opening has to bring the database up to date with Ann
    // already in it.
    if (db.postgres) {
        db.postgres->Query(
            "ALTER TABLE players DROP COLUMN credential; ALTER TABLE players DROP COLUMN request_keys; "
            "DROP TABLE round_answers; DROP TABLE shared_payouts; DROP TABLE shared_stakes; DROP TABLE shared_tables; "
            "UPDATE schema_version SET version = 1");
    } else {
        for (int n = 0; n < server::SqliteStorage::kFiles; ++n) {
            OnFile(db.location, n,
                   "ALTER TABLE players DROP COLUMN credential; ALTER TABLE players DROP COLUMN request_keys; "
                   "DROP TABLE IF EXISTS round_answers; DROP TABLE IF EXISTS shared_payouts; "
                   "DROP TABLE IF EXISTS shared_stakes; DROP TABLE IF EXISTS shared_tables; PRAGMA user_version=1");
        }
    }
    const std::string digest(32, 'd');
    {
        const auto storage = db.Open();
        auto ann = storage->FindPlayer("ann");
        ASSERT_TRUE(ann);
        EXPECT_EQ(ann->money, 77'000);
        EXPECT_EQ(ann->credential, "");
        server::PlayerRow bound = *ann;
        bound.credential = digest;
        storage->BindCredential(*ann, bound);
        server::PlayerRow other = *ann;
        other.credential = std::string(32, 'e');
        // This bind starts from the row read before the first one, whose credential is still
        // empty. The stored one is no longer empty, so a second login cannot take over the player.
        EXPECT_THROW(storage->BindCredential(*ann, other), server::StaleBalanceError);
    }
    // Read through a new storage: the first digest is stored, not the refused one.
    EXPECT_EQ(db.Open()->FindPlayer("ann")->credential, digest);
}

TEST_P(StorageOn, MakesANewDatabaseWithTheIndexesItsEngineKeeps) {
    EngineDatabase db(GetParam());
    // The storage is a temporary and is destroyed at the end of this statement, before the helper
    // looks at the database through its own connections.
    db.Open()->Check();
    EXPECT_TRUE(HasTheIndexesItsEngineKeeps(db));
}

// No test in one process can cut the power: what keeps the latest rounds across one is the
// commit setting, read back from the connections that commit.
TEST_P(StorageOn, CommitsWithTheDurabilitySettingTheRoundsRestOn) {
    EngineDatabase db(GetParam());
    const std::vector<std::string> settings = db.Open()->CommitSettings();
    // The SQLite list has one entry for each file, so a single file's connection with a different
    // setting, or one left out of the list, fails the comparison.
    const std::vector<std::string> expected =
        db.postgres ? std::vector<std::string>{"synchronous_commit=on"}
                    : std::vector<std::string>(server::SqliteStorage::kFiles, "synchronous=1");  // NORMAL, with WAL
    EXPECT_EQ(settings, expected);
}

TEST(Storage, RefusesAFileWhoseSchemaIsNewerThanItsOwn) {
    TempDir dir;
    const std::string path = dir.File("s.db");
    MakeSet(path, 4);
    // One file is marked and the others keep their version, so the storage has to check each file
    // and not just the first.
    OnFile(path, 3, "PRAGMA user_version=99");
    const std::string message = RefusalOf(path);
    EXPECT_NE(message.find(server::SqliteStorage::FilePath(path, 3) + ": its schema is version 99, made by a newer server"),
              std::string::npos)
        << message;
    // The refused opening must not have written its own version over the 99, or the next attempt
    // would accept a schema it does not know.
    EXPECT_EQ(OnFile(path, 3, "PRAGMA user_version"), "99");
}

TEST(SqliteTransaction, KeepsTheWorkInItOnlyOnceCommitted) {
    struct Case {
        const char* name;
        bool commit, fail;
        // The expected row count, as text because OnFile returns text. The third case asks for a
        // commit too, but the failing statement throws before it is reached.
        const char* rows;
    } cases[] = {
        {"committed", true, false, "1"},
        {"left uncommitted", false, false, "0"},
        {"the work threw", true, true, "0"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("t.db");
        // File 0 of a set is the path itself, so this creates the table in the very file that is
        // opened below.
        OnFile(path, 0, "CREATE TABLE t (x INTEGER)");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        {
            // The braces end its life before sqlite3_close, which refuses to close a connection
            // that still has prepared statements.
            server::SqliteTransaction::Statements statements(db);
            try {
                // Declared inside the try block, so it is destroyed on the way out whether the
                // block ends normally or by an exception. Work not committed by then must be
                // undone.
                server::SqliteTransaction transaction(statements);
                server::SqliteStatement(db, "INSERT INTO t VALUES (1)").Run().Done();
                if (c.fail) server::SqliteStatement(db, "INSERT INTO missing VALUES (1)").Run().Done();
                if (c.commit) transaction.Commit();
            } catch (const server::StorageError&) {
                EXPECT_TRUE(c.fail) << c.name;
            }
            // SQLite reports autocommit whenever no transaction is open. One left open would take
            // in whatever the connection did next.
            EXPECT_TRUE(sqlite3_get_autocommit(db)) << c.name << ": still in a transaction";
        }
        sqlite3_close(db);
        // Counted from a new connection after the first is closed, so the number is what reached
        // the file.
        EXPECT_EQ(OnFile(path, 0, "SELECT count(*) FROM t"), c.rows) << c.name;
    }
}

}  // namespace
