/*
 * Checks that GameRecord keeps its rolls in the order added, whether they come whole, absent or
 * number by number, and that an absent roll stays distinct from an empty one.
 */
#include "protocol/GameRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Copies the rolls into owning vectors, so that the iterator's view of them can be compared with
// plain literals.
std::vector<std::optional<std::vector<std::int64_t>>> Rolls(const GameRecord& record) {
    std::vector<std::optional<std::vector<std::int64_t>>> out;
    for (std::optional<GameRecord::Roll> roll : record) {
        if (roll) {
            out.emplace_back(std::vector<std::int64_t>(roll->begin(), roll->end()));
        } else {
            out.emplace_back(std::nullopt);
        }
    }
    return out;
}

TEST(GameRecord, KeepsRollsInOrderWithAbsentOnesInPlace) {
    GameRecord record;
    record.Add(std::vector<std::int64_t>{1, 2, 3});
    record.AddAbsent();
    // A roll can be filled in place, and EndRoll must close it before the next is added.
    record.BeginRoll().push_back(6);
    record.EndRoll();
    record.Add(std::vector<std::int64_t>{});
    EXPECT_EQ(record.size(), 4u);
    EXPECT_EQ(Rolls(record), (std::vector<std::optional<std::vector<std::int64_t>>>{
                                 std::vector<std::int64_t>{1, 2, 3}, std::nullopt, std::vector<std::int64_t>{6},
                                 std::vector<std::int64_t>{}}));
    EXPECT_EQ(record, (GameRecord{std::vector<std::int64_t>{1, 2, 3}, std::nullopt, std::vector<std::int64_t>{6},
                                  std::vector<std::int64_t>{}}));
    EXPECT_NE(record, GameRecord{});
}

}  // namespace
