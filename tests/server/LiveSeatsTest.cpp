// The seats of a table on two real event loops, run by hand: each loop gets one task a push,
// a roll's results go out on every loop before any seat is sent the table after it, and the
// pushes reach every seat in the order the table made them.
#include "server/LiveSeats.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <string>
#include <vector>

#include "server/LiveTable.h"

namespace {

using server::LiveOutcome;
using server::LiveSeats;
using server::LiveView;

// Writes what it is shown into one list of texts, so that the order between results, tables and
// totals can be compared as well as their content.
class RecordingSeat final : public server::LiveSeat {
public:
    explicit RecordingSeat(boost::asio::io_context& loop) : loop_(loop) {}

    // The address of the io_context serves as the loop's identity: a and b give the same one, c
    // another.
    [[nodiscard]] const void* loop() const override { return &loop_; }
    // post() never runs the work inside the call, so nothing reaches `seen` until the test polls
    // the loop.
    void OnLoop(std::function<void()> work) const override { boost::asio::post(loop_, std::move(work)); }
    void ShowResult(const LiveOutcome& outcome) override { seen.push_back("result " + std::to_string(outcome.round)); }
    void ShowTable(const std::shared_ptr<const LiveView>& view) override {
        seen.push_back("table " + std::to_string(view->round));
    }
    void ShowTotals(const std::shared_ptr<const std::string>& message) override { seen.push_back("totals " + *message); }

    // Needs no lock: the loops are polled on the test's own thread.
    std::vector<std::string> seen;

private:
    boost::asio::io_context& loop_;
};

std::shared_ptr<const LiveView> ViewAt(std::int64_t round) {
    auto view = std::make_shared<LiveView>();
    view->round = round;
    return view;
}

std::shared_ptr<const LiveOutcome> OutcomeOf(std::int64_t round) {
    auto outcome = std::make_shared<LiveOutcome>();
    outcome->round = round;
    return outcome;
}

struct LiveSeatsOnTwoLoops : testing::Test {
    // Declared first and so destroyed last: the work guards and the seats refer to these loops.
    boost::asio::io_context one, two;
    // As a server's loops are: never out of work, so a poll that finds none leaves them going.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keepOne{one.get_executor()},
        keepTwo{two.get_executor()};
    LiveSeats seats;
    std::shared_ptr<RecordingSeat> a = std::make_shared<RecordingSeat>(one), b = std::make_shared<RecordingSeat>(one),
                                   c = std::make_shared<RecordingSeat>(two);

    void SetUp() override {
        for (const auto& seat : {a, b, c}) seats.Add(seat);
    }
    // Runs what each loop has waiting, until neither has anything.
    void RunBoth() {
        // The sum makes both loops poll on each pass, where || would skip the second. Work on one
        // loop may post to the other, so only a pass in which neither ran anything ends it.
        while (one.poll() + two.poll() > 0) {
        }
    }
};

TEST_F(LiveSeatsOnTwoLoops, HandsEachLoopOneTaskForAllItsSeats) {
    // A null outcome makes this a plain table push, with no results to wait for.
    seats.Show(ViewAt(4), nullptr);
    // A single task serves both a and b; the poll further down finds nothing left on this loop.
    EXPECT_EQ(one.poll_one(), 1u);
    EXPECT_EQ(a->seen, std::vector<std::string>{"table 4"});
    EXPECT_EQ(b->seen, std::vector<std::string>{"table 4"});
    EXPECT_TRUE(c->seen.empty());
    EXPECT_EQ(one.poll(), 0u);
    EXPECT_EQ(two.poll(), 1u);
    EXPECT_EQ(c->seen, std::vector<std::string>{"table 4"});
}

TEST_F(LiveSeatsOnTwoLoops, SendsTheTableAfterTheRollOnlyOnceEveryLoopHasSentItsResults) {
    seats.Show(ViewAt(7), OutcomeOf(7));
    one.poll();
    EXPECT_EQ(a->seen, std::vector<std::string>{"result 7"});
    // Polling again must change nothing: the table is held back until loop two has run its
    // results.
    one.poll();
    EXPECT_EQ(a->seen, std::vector<std::string>{"result 7"}) << "the other loop has not sent its results yet";
    // With the last results out, the table may go to both loops; the further polls run it wherever
    // it was posted.
    two.poll();
    one.poll();
    two.poll();
    const std::vector<std::string> expected{"result 7", "table 7"};
    for (const auto& seat : {a, b, c}) EXPECT_EQ(seat->seen, expected);
}

TEST_F(LiveSeatsOnTwoLoops, KeepsThePushesInTheOrderTheTableMadeThemBehindARoll) {
    // All five pushes are made before any loop runs, so the later ones must queue behind the first
    // roll instead of overtaking its held table.
    seats.Show(ViewAt(7), OutcomeOf(7));
    seats.Show(ViewAt(8), nullptr);
    seats.ShowTotals(std::make_shared<const std::string>("8"));
    seats.Show(ViewAt(8), OutcomeOf(8));
    seats.Show(ViewAt(9), nullptr);
    RunBoth();
    // Five pushes give seven entries, as each of the two rolls shows a result and then a table.
    const std::vector<std::string> expected{"result 7", "table 7", "table 8", "totals 8", "result 8", "table 8", "table 9"};
    for (const auto& seat : {a, b, c}) EXPECT_EQ(seat->seen, expected);
}

TEST_F(LiveSeatsOnTwoLoops, ShowsASeatThatLeftNothingAndGoesOnWhenNoSeatIsLeft) {
    seats.Remove(c.get());
    // Removing a seat twice must be harmless: the size stays 2.
    seats.Remove(c.get());
    EXPECT_EQ(seats.size(), 2u);
    seats.Show(ViewAt(3), OutcomeOf(3));
    RunBoth();
    EXPECT_TRUE(c->seen.empty());
    EXPECT_EQ(a->seen, (std::vector<std::string>{"result 3", "table 3"}));
    seats.Remove(a.get());
    seats.Remove(b.get());
    // A roll pushed to no seats has no loop to report its results sent. If it were waited for all
    // the same, the table of round 5 would never come out.
    seats.Show(ViewAt(4), OutcomeOf(4));
    seats.Add(c);
    seats.Show(ViewAt(5), nullptr);
    RunBoth();
    EXPECT_EQ(seats.size(), 1u);
    EXPECT_EQ(a->seen.size(), 2u);
    // c joined after round 4 was pushed, so it sees round 5 alone.
    EXPECT_EQ(c->seen, std::vector<std::string>{"table 5"});
}

}  // namespace
