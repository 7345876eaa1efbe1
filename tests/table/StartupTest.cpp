/*
 * Runs the table scene on a test engine against a fake HTTP sender and checks how start-up copes
 * when its first request, "genealogy", gets no usable answer. Each test steps frames until that
 * request goes out, then leaves it unanswered, ends it or answers it. The results are read from
 * the number of requests sent and from the loading panel's status line.
 */
#include <gtest/gtest.h>

#include "app/TableScene.h"
#include "protocol/NetworkManager.h"
#include "services/Loading.h"
#include "support/FakeHttpSender.h"
#include "support/TestEngine.h"
#include "table/KobalLocalDB.h"
#include "table/KobalSystem.h"
#include "ui/Label.h"

namespace {

using testing_support::FakeHttpSender;

struct StartupTest : ::testing::Test {
    testing_support::TestEngine t;
    FakeHttpSender sender;
    KobalSystem* table = nullptr;

    void SetUp() override {
        KobalLocalDB::Instance()->Clear();
        RegisterTableScene(t.engine);
        t.engine.LoadScene(kTableScene);
        NetworkManager* network = NetworkManager::Instance();
        network->local_url = "http://127.0.0.1:9/sicbo";
        // Must be in place before the first frame, because the first request goes out during it.
        network->SetHttpSender(&sender);
        table = KobalSystem::Instance();
        // The waits expected below are this time-out plus the retry delay, so the two must change
        // together.
        table->answerTimeoutSeconds = 15;
    }
    // Answered and timed-out requests stay in the count, so tests compare it with an earlier
    // value.
    std::size_t Genealogies() const { return sender.Sent(R"("cmd":"genealogy")").size(); }
};

TEST_F(StartupTest, UnansweredStartIsAskedAgainWithAGrowingDelayOneAtATime) {
    t.Frames(1);
    ASSERT_EQ(Genealogies(), 1U);
    // The delay doubles up to a cap of 30 s; the second 30 shows that it stays there. The first
    // round thus lasts 15 + 1 = 16 s and the last 15 + 30 = 45 s.
    for (double delay : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
        SCOPED_TRACE(delay);
        const std::size_t before = Genealogies();
        const double sentAt = t.engine.time().realtimeSinceStartup();
        // The 60 s limit exceeds the longest round, 45 s, and ends the loop if no retry comes.
        while (Genealogies() == before && t.engine.time().realtimeSinceStartup() < sentAt + 60) {
            t.Frames(1);
            EXPECT_TRUE(table->_loading->gameObject().activeSelf());
        }
        // The time-out, then the delay; never two requests at once.
        EXPECT_NEAR(t.engine.time().realtimeSinceStartup() - sentAt, 15 + delay, 1.5 / 60);
        EXPECT_EQ(Genealogies(), before + 1);
        EXPECT_TRUE(table->_loading->_status->gameObject().activeSelf());
    }
    EXPECT_EQ(table->_loading->_status->text(), "Cannot reach the game server. Trying again in 30 s.");

    // An answer at last: start-up goes on and the status line goes.
    FakeHttpSender::Answer(*sender.Sent(R"("cmd":"genealogy")").back(),
                           R"({"cmd":"genealogy","data":{"game_genealogy":[1,1],"client_build_version":"1.0.0"}})");
    t.Frames(1);
    EXPECT_FALSE(table->_loading->_status->gameObject().activeSelf());
}

// A server whose certificate is not trusted is told apart from one that is not there.
TEST_F(StartupTest, SaysWhenTheServersCertificateIsNotTrusted) {
    struct Case {
        platform::HttpRequestState ended;
        const char* status;
    } cases[] = {
        {platform::HttpRequestState::Untrusted, "The game server's certificate is not trusted. Trying again in 1 s."},
        {platform::HttpRequestState::Error, "Cannot reach the game server. Trying again in 2 s."},
    };
    t.Frames(1);
    // Order matters: the delay keeps growing across different kinds of failure, so the second case
    // expects 2 s.
    for (const Case& c : cases) {
        sender.Sent(R"("cmd":"genealogy")").back()->Complete(c.ended, nullptr, "SSL certificate problem");
        t.Frames(1);
        EXPECT_EQ(table->_loading->_status->text(), c.status);
        // Outlasts either delay, so back() finds a new request next round, yet stays well under
        // the 15 s time-out.
        t.Advance(2.5);
    }
}

TEST_F(StartupTest, AnswerWithoutAVersionIsAskedForAgain) {
    t.Frames(1);
    FakeHttpSender::Answer(*sender.Sent(R"("cmd":"genealogy")").back(),
                           R"({"cmd":"genealogy","data":{"game_genealogy":[1,1]}})");
    t.Frames(1);
    EXPECT_TRUE(table->_loading->_status->gameObject().activeSelf());
    t.Advance(1.0);
    EXPECT_EQ(Genealogies(), 2U);
}

}  // namespace
