#include <gtest/gtest.h>

#include <vector>

#include "board/BetReturns.h"
#include "server/PayTable.h"
#include "table/Constants.h"

namespace {

std::vector<std::int64_t> ServerPayTable() {
    const server::Multipliers& table = server::MacauPayTable();
    return {table.begin(), table.end()};
}

// The returns against the server's own settlement of a stake of 1 on every type, roll by roll.
TEST(BetReturns, MatchTheServersSettlementOverAllRolls) {
    server::BetList ones;
    ones.fill(1);
    std::array<std::int64_t, server::kBetTypeCount> paid{};
    for (int a = 1; a <= 6; ++a) {
        for (int b = 1; b <= 6; ++b) {
            for (int c = 1; c <= 6; ++c) {
                server::Settlement settled = server::Settle(ones, {a, b, c}, server::MacauPayTable());
                for (std::size_t type = 0; type < paid.size(); ++type) paid[type] += settled.winnings[type];
            }
        }
    }
    std::vector<double> returns = ExactReturns(ServerPayTable());
    ASSERT_EQ(returns.size(), server::kBetTypeCount);
    for (std::size_t type = 0; type < paid.size(); ++type) {
        EXPECT_DOUBLE_EQ(returns[type], static_cast<double>(paid[type]) / 216) << "type " << type;
    }
}

// Counted by hand from the pay table in the README.
TEST(BetReturns, AreTheKnownFiguresOfThePayTable) {
    struct Case {
        int type;
        double winningRolls;  // weighted by what each pays back on a stake of 1
    };
    const Case cases[] = {
        {Constants::big, 105 * 2},                     // 105 rolls of 11 to 17 without a triple
        {Constants::even, 105 * 2},
        {Constants::anyTriple, 6 * 25},
        {Constants::triple_6, 1 * 151},
        {Constants::pair_2, 15 * 9},  // two dice of the face and one of another; a triple does not win it
        {Constants::domino_35, 30 * 6},
        {Constants::total_number_4, 3 * 51},
        {Constants::total_number_10, 27 * 7},
        {Constants::single_4, 75 * 2 + 15 * 3 + 1 * 4},  // one, two or three dice showing it
    };
    std::vector<double> returns = ExactReturns(ServerPayTable());
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(returns[static_cast<std::size_t>(c.type)], c.winningRolls / 216) << c.type;
}

}  // namespace
