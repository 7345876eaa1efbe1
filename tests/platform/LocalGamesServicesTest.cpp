/*
 * Drives a games services client that keeps its leaderboard in a file and its ids and secrets in
 * the engine's settings. Answers come through callbacks as the test engine's time advances, so the
 * fixture's SignIn and Report start a call, move time on and hand back what was heard. Most checks
 * need a sign-in first, as scores and the device secret are refused or empty without one. Where
 * something must outlast a client or reach another device, a test builds a second client on the
 * same file, or on an engine with settings of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/IdentityToken.h"
#include "platform/LocalGamesServices.h"
#include "support/TestEngine.h"

namespace {

namespace fs = std::filesystem;

// The order of the members matters: the client is built from the directory and the engine, so it
// comes last and is destroyed first.
struct LocalGamesServicesTest : ::testing::Test {
    // Process id and test name together keep tests run side by side from sharing a leaderboard
    // file.
    fs::path dir = fs::temp_directory_path() / ("sicbo-games-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    testing_support::TestEngine t;
    // The two numbers are seconds: 0.2 until a sign-in answers, then 0.3 more until the picture is
    // there.
    LocalGamesServices client{t.engine, {dir / "leaderboard", 0.2, 0.3}};

    void SetUp() override { client.Initialize({}); }
    // A test that stored no score may have no directory; remove_all then removes nothing and does
    // not fail.
    void TearDown() override { fs::remove_all(dir); }

    // Advances by exactly the sign-in delay, so the callback has run before `result`, which it
    // holds by reference, goes out of scope. No answer fails the test and counts as false.
    bool SignIn() {
        std::optional<bool> result;
        client.Authenticate([&](bool ok) { result = ok; });
        t.Advance(0.2);
        EXPECT_TRUE(result.has_value());
        return result.value_or(false);
    }
    // One frame is enough for the answer. An empty result means none came, which differs from
    // false, a refused score.
    std::optional<bool> Report(std::int64_t score, const std::string& board = "leaderboard_money") {
        std::optional<bool> result;
        client.ReportScore(score, board, [&](bool ok) { result = ok; });
        EXPECT_FALSE(result.has_value());  // never from inside the call
        t.Frames(1);
        return result;
    }
};

TEST_F(LocalGamesServicesTest, SignInAnswersAfterItsDelayAndThePictureLater) {
    std::optional<bool> result;
    client.Authenticate([&](bool ok) { result = ok; });
    // Stops one frame of 1/60 second short of the delay, so the answer must still be missing; the
    // next frame brings it.
    t.Advance(0.2 - 1.0 / 60);
    EXPECT_FALSE(result.has_value());
    t.Advance(1.0 / 60);
    EXPECT_EQ(result, true);
    EXPECT_TRUE(client.IsAuthenticated());
    EXPECT_FALSE(client.Picture().has_value());
    // The picture's delay counts from the sign-in's answer, not from the call.
    t.Advance(0.3);
    ASSERT_TRUE(client.Picture().has_value());
    EXPECT_EQ(client.Picture()->pixels.size(), 64U * 64U);
}

TEST_F(LocalGamesServicesTest, FailsTheSignInsItIsToldToFail) {
    // The count goes down with each attempt: two fail, the third succeeds.
    client.FailNextSignIns(2);
    EXPECT_FALSE(SignIn());
    EXPECT_FALSE(SignIn());
    EXPECT_FALSE(client.IsAuthenticated());
    EXPECT_TRUE(SignIn());
}

TEST_F(LocalGamesServicesTest, PlayerIdIsMadeOnceAndTheNameIsASetting) {
    std::string id = client.PlayerId();
    // rfind from position 0 finds the prefix only at the very start, so 0 means the id begins with
    // it.
    EXPECT_EQ(id.rfind("local-", 0), 0U);
    EXPECT_EQ(client.PlayerId(), id);
    EXPECT_EQ(t.settings.GetString(LocalGamesServices::kPlayerIdKey), id);
    EXPECT_FALSE(client.DisplayName().empty());
    // The name is looked up in the settings at each call, so a change made behind the client's
    // back shows at once.
    t.settings.SetString(LocalGamesServices::kDisplayNameKey, "Lucky Lee");
    EXPECT_EQ(client.DisplayName(), "Lucky Lee");
}

TEST_F(LocalGamesServicesTest, LeaderboardKeepsEachPlayersBestScore) {
    ASSERT_TRUE(SignIn());
    // The tab has to come back unchanged from the file, where it must not be taken for a part of
    // the layout.
    t.settings.SetString(LocalGamesServices::kDisplayNameKey, "name\twith tab");
    EXPECT_EQ(Report(5000), true);
    EXPECT_EQ(Report(3000), true);  // accepted, but not better
    EXPECT_EQ(Report(100, "other"), true);

    // Not initialized or signed in: reading the board needs only the file. The 100 on the other
    // board must not appear, and 3000 must not have replaced 5000 or added a second entry.
    LocalGamesServices second{t.engine, {dir / "leaderboard", 0.2, 0.3}};
    std::vector<LeaderboardEntry> top = second.TopEntries("leaderboard_money", 10);
    ASSERT_EQ(top.size(), 1U);
    EXPECT_EQ(top[0].score, 5000);
    EXPECT_EQ(top[0].name, "name\twith tab");
    EXPECT_EQ(top[0].playerId, client.PlayerId());
    EXPECT_EQ(top[0].when, t.wallClock.UtcNow());
}

TEST_F(LocalGamesServicesTest, RewritesTheLeaderboardOnlyForABestScore) {
    ASSERT_TRUE(SignIn());
    const fs::path file = dir / "leaderboard";
    ASSERT_EQ(Report(5000), true);
    // The starting point: the file has a single name, so any count above one comes from the link
    // made next.
    ASSERT_EQ(fs::hard_link_count(file), 1U);
    // A rewrite renames a new file over the old: a link kept to the old one shows whether it was replaced.
    fs::create_hard_link(file, dir / "before");
    // All three are accepted, yet none beats 5000, an equal score included, so the file must stay
    // the same one.
    for (std::int64_t score : {100, 4999, 5000}) EXPECT_EQ(Report(score), true) << score;
    EXPECT_EQ(fs::hard_link_count(file), 2U);
    EXPECT_EQ(Report(5001), true);
    // The new file has one name; the old one lives on under "before" alone.
    EXPECT_EQ(fs::hard_link_count(file), 1U);
    EXPECT_EQ(client.TopEntries("leaderboard_money", 10).at(0).score, 5001);
}

TEST_F(LocalGamesServicesTest, ScoresReportedJustBeforeTheClientGoesAreSaved) {
    {
        LocalGamesServices leaving{t.engine, {dir / "leaderboard", 0.2, 0.3}};
        leaving.Initialize({});
        leaving.Authenticate({});
        t.Advance(0.2);
        ASSERT_TRUE(leaving.IsAuthenticated());
        // Reports 10, 20 and so on up to 500 without a frame in between, so the client is
        // destroyed with all its answers pending. The scores must be on disk by then, and 500 is
        // the one to find.
        for (std::int64_t score = 1; score <= 50; ++score) leaving.ReportScore(score * 10, "leaderboard_money", {});
        leaving.ReportScore(7, "other", {});
    }  // gone before any report was answered
    LocalGamesServices next{t.engine, {dir / "leaderboard", 0.2, 0.3}};
    std::vector<LeaderboardEntry> top = next.TopEntries("leaderboard_money", 10);
    ASSERT_EQ(top.size(), 1U);
    EXPECT_EQ(top[0].score, 500);
    ASSERT_EQ(next.TopEntries("other", 10).size(), 1U);
    t.Advance(0.1);  // the answers of the client gone reach no one
}

TEST_F(LocalGamesServicesTest, RefusesScoresWhenToldOrSignedOut) {
    // Three separate grounds for refusal follow: not signed in yet, told to refuse while signed
    // in, and signed out again. None of them may leave an entry behind, which the last check
    // confirms.
    EXPECT_EQ(Report(10), false);  // not signed in
    ASSERT_TRUE(SignIn());
    client.RefuseScoreReports(true);
    EXPECT_EQ(Report(10), false);
    client.RefuseScoreReports(false);
    client.SignOut();
    EXPECT_FALSE(client.IsAuthenticated());
    EXPECT_EQ(Report(10), false);
    EXPECT_TRUE(client.TopEntries("leaderboard_money", 10).empty());
}

TEST_F(LocalGamesServicesTest, NoCallbackReachesAClientThatIsGone) {
    bool called = false;
    {
        LocalGamesServices shortLived{t.engine, {dir / "leaderboard", 0.2, 0.3}};
        shortLived.Initialize({});
        // The client is destroyed with this answer still due, and the second advanced below is far
        // past the 0.2 delay. The callback writes to a local of the test, so one that outlived its
        // client would show.
        shortLived.Authenticate([&](bool) { called = true; });
    }
    t.Advance(1.0);
    EXPECT_FALSE(called);
}

TEST_F(LocalGamesServicesTest, KeepsOneDeviceSecretForTheSignedInPlayer) {
    EXPECT_EQ(client.DeviceSecret(), "");
    ASSERT_TRUE(SignIn());
    // Made by the sign-in or on this first request, then kept in the settings, so later calls
    // return the same one. Signing out hides it from callers.
    const std::string secret = client.DeviceSecret();
    EXPECT_TRUE(identity::IsDeviceSecret(secret));
    EXPECT_EQ(client.DeviceSecret(), secret);
    EXPECT_EQ(t.engine.settings().GetString(LocalGamesServices::kDeviceSecretKey), secret);
    client.SignOut();
    EXPECT_EQ(client.DeviceSecret(), "");
}

TEST_F(LocalGamesServicesTest, ARecoveryCodeMakesAnotherDeviceThePlayers) {
    ASSERT_TRUE(SignIn());
    const std::string code = client.RecoveryCode();

    // An engine of its own means settings of its own, which is what makes this client another
    // device although it shares the leaderboard file.
    testing_support::TestEngine other;
    LocalGamesServices device{other.engine, {dir / "leaderboard", 0.2, 0.3}};
    device.Initialize({});
    EXPECT_FALSE(device.Recover("not a code"));
    // A code one character short is refused, and a refused code must leave the device's own player
    // id in place.
    EXPECT_FALSE(device.Recover(code.substr(1)));
    EXPECT_NE(device.PlayerId(), client.PlayerId());
    // Spaces and line ends around the code, as pasting brings, are ignored.
    ASSERT_TRUE(device.Recover(" " + code + "\n"));
    // The secret is given out only to a signed-in player, so the device signs in before the two
    // are compared.
    device.Authenticate({});
    other.Advance(0.2);
    EXPECT_EQ(device.PlayerId(), client.PlayerId());
    EXPECT_EQ(device.DeviceSecret(), client.DeviceSecret());
    // Its first login gives the server a secret of this device's own.
    EXPECT_TRUE(identity::IsDeviceSecret(device.NewDeviceSecret()));
    EXPECT_NE(device.NewDeviceSecret(), client.DeviceSecret());
}

// A new secret waits until the server has taken it; one taken already, its answer lost, is
// never replaced by another the server does not know.
TEST_F(LocalGamesServicesTest, ANewSecretWaitsUntilTheServerTookItAndStaysTheSameMeanwhile) {
    ASSERT_TRUE(SignIn());
    const std::string secret = client.DeviceSecret();
    // Empty means that no new secret waits for the server.
    EXPECT_EQ(client.NewDeviceSecret(), "");
    client.MakeNewDeviceSecret();
    const std::string waiting = client.NewDeviceSecret();
    ASSERT_TRUE(identity::IsDeviceSecret(waiting));
    EXPECT_NE(waiting, secret);
    // Asking again while one waits must not make another: the server may already hold the first.
    client.MakeNewDeviceSecret();
    EXPECT_EQ(client.NewDeviceSecret(), waiting);
    EXPECT_EQ(client.DeviceSecret(), secret);
    // Only the very secret that waits can take the old one's place; any other key leaves both as
    // they are.
    client.KeepNewDeviceSecret(identity::NewKey());  // not the one sent
    EXPECT_EQ(client.DeviceSecret(), secret);
    client.KeepNewDeviceSecret(waiting);
    EXPECT_EQ(client.DeviceSecret(), waiting);
    EXPECT_EQ(client.NewDeviceSecret(), "");
    EXPECT_EQ(t.engine.settings().GetString(LocalGamesServices::kDeviceSecretKey), waiting);
}

TEST_F(LocalGamesServicesTest, ActivationMakesTheInstalledClientTheActiveOne) {
    GamesServicesClient::Install(&client);
    // Installing only names the client; it becomes the active one with Activate.
    EXPECT_EQ(GamesServicesClient::Active(), nullptr);
    GamesServicesClient::Activate();
    EXPECT_EQ(GamesServicesClient::Active(), &client);
    // Takes the pointer back before the fixture destroys the client, since the installed client is
    // shared by the whole process and would outlive the test.
    GamesServicesClient::Install(nullptr);
    EXPECT_EQ(GamesServicesClient::Active(), nullptr);
}

}  // namespace
