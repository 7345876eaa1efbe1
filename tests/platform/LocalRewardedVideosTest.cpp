#include <gtest/gtest.h>

#include "platform/LocalRewardedVideos.h"
#include "support/TestEngine.h"

namespace {

// Keeps the closing callback instead of running it, so the test decides when and how the view
// ends.
struct FakePresenter : LocalRewardedVideos::Presenter {
    double seconds = 0;
    std::function<void(bool)> closed;
    void Present(double length, std::function<void(bool)> done) override {
        seconds = length;
        closed = std::move(done);
    }
};

struct LocalRewardedVideosTest : ::testing::Test {
    testing_support::TestEngine t;
    // Half a second from initialisation to ready, and a video of 5 seconds.
    LocalRewardedVideos videos{t.engine, {0.5, 5}};
    std::vector<ShowResult> results;

    void Ready() {
        videos.Initialize("1234567");
        t.Advance(0.5);
        ASSERT_TRUE(videos.IsReady("rewardedVideo"));
    }
    void Show() {
        videos.Show("rewardedVideo", [this](ShowResult r) { results.push_back(r); });
    }
};

TEST_F(LocalRewardedVideosTest, ReadyOnlyAfterInitialisationAndNotWhileShowing) {
    EXPECT_FALSE(videos.IsReady("rewardedVideo"));
    videos.Initialize("1234567");
    EXPECT_FALSE(videos.IsReady("rewardedVideo"));
    t.Advance(0.5);
    EXPECT_TRUE(videos.IsReady("rewardedVideo"));
    Show();
    EXPECT_FALSE(videos.IsReady("rewardedVideo"));
}

TEST_F(LocalRewardedVideosTest, WithoutGameIdentifierNothingIsEverReady) {
    videos.Initialize("");
    t.Advance(2);
    EXPECT_FALSE(videos.IsReady("rewardedVideo"));
    // Showing a video that is not ready still answers, with a failure on the next frame, so the
    // caller is not left waiting.
    Show();
    t.Frames(1);
    EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Failed});
}

TEST_F(LocalRewardedVideosTest, ScriptedResultsComeInOrderThenFinishedViews) {
    Ready();
    videos.ScriptResults({ShowResult::Skipped, ShowResult::Failed});
    Show();
    t.Frames(2);
    Show();
    t.Frames(2);
    Show();
    // 4.9 seconds is just short of the length, and the further 0.2 makes 5.1. The scripted results
    // above needed no such time.
    t.Advance(4.9);
    EXPECT_EQ(results.size(), 2U);  // a finished view takes the video's length
    t.Advance(0.2);
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Skipped, ShowResult::Failed, ShowResult::Finished}));
}

TEST_F(LocalRewardedVideosTest, PresenterDecidesBetweenSkippedAndFinished) {
    FakePresenter presenter;
    videos.SetPresenter(&presenter);
    Ready();
    Show();
    EXPECT_EQ(presenter.seconds, 5);
    // False means closed early and gives Skipped; true gives Finished.
    presenter.closed(false);
    EXPECT_TRUE(results.empty());  // on a later frame
    t.Frames(1);
    Show();
    presenter.closed(true);
    t.Frames(1);
    EXPECT_EQ(results, (std::vector<ShowResult>{ShowResult::Skipped, ShowResult::Finished}));
}

}  // namespace
