/*
 * Drives the GooglePlay component against a LocalGamesServices client on a test engine and checks
 * the log lines, flags and label text it leaves behind. The fixture installs the client before it
 * creates the component, runs one frame so that start-up is over, then clears the log, so a test
 * sees only the lines it causes. Tests call AutoLogin, SaveScore or LogOut and then move engine
 * time on, because the client's answers arrive later, not inside the call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "platform/LocalGamesServices.h"
#include "services/GooglePlay.h"
#include "support/TestEngine.h"
#include "table/KobalLocalDB.h"
#include "ui/Label.h"

namespace {

namespace fs = std::filesystem;

// Log lines carry this colour markup while the label holds the bare text, so checks on logs
// compare without it.
std::string Line(const std::string& text) {
    return "<color=lime>[GooglePlay]</color><color=teal> " + text + "</color>";
}

// Declaration order matters: client is built from t.engine and dir, so both must stand before it.
// The process id and test name in dir keep tests that run at the same time out of each other's
// leaderboard.
struct GooglePlayTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("sicbo-googleplay-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    testing_support::TestEngine t;
    LocalGamesServices client{t.engine, {dir / "leaderboard", 0.2, 0.3}};
    GooglePlay* play = nullptr;
    ui::Label* logs = nullptr;

    void SetUp() override {
        t.settings.SetString(LocalGamesServices::kDisplayNameKey, "Lee");
        GamesServicesClient::Install(&client);
        engine::GameObject& object = t.engine.CreateObject("GooglePlay");
        play = &object.AddComponent<GooglePlay>();
        // The balance is read when a report is made, not here, so later balance changes reach it.
        play->scoreToReport = [] { return KobalLocalDB::Instance()->TotalBalance(); };
        logs = &t.engine.CreateObject("logs", &object).AddComponent<ui::Label>();
        play->_logs = engine::MakeHandle(logs);
        t.Frames(1);  // Start: activation
        t.log.Clear();
    }
    void TearDown() override {
        // The installed pointer refers to a fixture member, so it is taken back before that member
        // dies.
        GamesServicesClient::Install(nullptr);
        fs::remove_all(dir);
    }
    // Only the wrapper's own lines; the client writes debug lines of its own between them.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const std::string& text : t.log.texts()) {
            // rfind with position 0 can match only at the start of the text, which makes it a
            // prefix test.
            if (text.rfind("<color=lime>[GooglePlay]", 0) == 0) lines.push_back(text);
        }
        return lines;
    }
};

TEST_F(GooglePlayTest, ActivatesTheInstalledClientWhenItStarts) {
    EXPECT_EQ(GamesServicesClient::Active(), &client);
    EXPECT_EQ(GooglePlay::Instance(), play);
}

TEST_F(GooglePlayTest, SignInLogsItsStepsInOrderAndWaitsForThePicture) {
    play->AutoLogin();
    play->AutoLogin();  // one request is under way: nothing more
    EXPECT_EQ(Lines(), std::vector<std::string>{Line("Authentication...")});
    t.Advance(0.2);
    EXPECT_TRUE(play->isLogin);
    // Signed in, yet still waiting: the picture is outstanding, and the wait covers it too.
    EXPECT_TRUE(play->waitingForAuth());
    EXPECT_EQ(Lines(), (std::vector<std::string>{Line("Authentication..."), Line("Loading..."), Line("WelcomeLee"),
                                                 Line("UserPicture Downloading...")}));
    t.Advance(0.5);
    EXPECT_EQ(Lines().back(), Line("UserPicture Download Complete..."));
    EXPECT_EQ(logs->text(), "UserPicture Download Complete...");
    play->AutoLogin();
    EXPECT_EQ(Lines().back(), Line("UserPicture Download Complete..."));  // signed in: nothing
}

TEST_F(GooglePlayTest, FailedSignInsAreRetriedAtOnceWithoutEnd) {
    client.FailNextSignIns(3);
    play->AutoLogin();
    // Each attempt takes 0.2 s, so 0.6 s holds three failures, and the fourth request is already
    // out: 1 + 3 * 3 = 10 lines.
    t.Advance(0.6);
    std::vector<std::string> expected{Line("Authentication...")};
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), {Line("Loading..."), Line("Login Fail"), Line("Authentication...")});
    }
    EXPECT_EQ(Lines(), expected);
    EXPECT_FALSE(play->isLogin);
    EXPECT_TRUE(play->waitingForAuth());
    t.Advance(0.2);
    EXPECT_TRUE(play->isLogin);
}

TEST_F(GooglePlayTest, AlreadySignedInPlayerIsTakenWithoutARequest) {
    // Signs in through the client directly, so the component has no part in it and later finds the
    // player present. It then logs the bare name, with no welcome and no picture step.
    client.Authenticate(nullptr);
    t.Advance(0.2);
    t.log.Clear();
    play->AutoLogin();
    EXPECT_TRUE(play->isLogin);
    EXPECT_FALSE(play->waitingForAuth());
    EXPECT_EQ(Lines(), std::vector<std::string>{Line("Lee")});
    EXPECT_EQ(logs->text(), "Lee");
}

TEST_F(GooglePlayTest, ReportsTheBalanceWhateverItIsAndLogsTheAnswer) {
    play->AutoLogin();
    t.Advance(0.2);
    KobalLocalDB::Instance()->TakeServerBalance(7000);
    play->SaveScore();
    t.Frames(1);
    EXPECT_EQ(Lines().back(), Line("ReportScore Sucess"));
    KobalLocalDB::Instance()->TakeServerBalance(2000);  // a lost round still reports
    play->SaveScore();
    t.Frames(1);
    // The later report of 2000 was accepted but does not replace the best score of 7000.
    EXPECT_EQ(client.TopEntries(play->leaderboard_money, 1).at(0).score, 7000);
    client.RefuseScoreReports(true);
    play->SaveScore();
    t.Frames(1);
    EXPECT_EQ(Lines().back(), Line("ReportScore Fail"));
}

TEST_F(GooglePlayTest, LogOutSignsOutButLeavesTheFlag) {
    play->AutoLogin();
    t.Advance(0.2);
    play->LogOut();
    EXPECT_EQ(Lines().back(), Line("LogOut..."));
    // isLogin tells that a sign-in took place; after LogOut only the client knows the current
    // state.
    EXPECT_TRUE(play->isLogin);
    EXPECT_FALSE(client.IsAuthenticated());
}

}  // namespace
