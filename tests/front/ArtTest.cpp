/*
 * Checks the short form of amounts, cut to a few figures and a unit letter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/front/Art.h"

namespace {

TEST(Art, ShortAmountsKeepThreeFiguresAndNeverRoundUp) {
    struct Case {
        std::int64_t amount;
        const char* text;
    };
    // Digits are cut, not rounded: 1'999'000 is 1.999M and gives 1.99M, while 2'009'000'000 is cut
    // to 2.00B and loses its zeros. Q is the largest unit here, so the last amount keeps four
    // figures.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1'000, "1K"},
        {1'500, "1.5K"},
        {999'000, "999K"},
        {1'000'000, "1M"},
        {25'340'000, "25.3M"},
        {250'000'000, "250M"},
        {1'999'000, "1.99M"},
        {2'009'000'000, "2B"},
        {1'234'567'000, "1.23B"},
        {10'000'000'000, "10B"},
        {999'990'000'000, "999B"},
        {1'500'000'000'000, "1.5T"},
        {2'684'354'560'000'000, "2.68Q"},  // 10M doubled 28 times
        {9'223'372'036'854'775'000, "9223Q"},
    };
    for (const Case& c : cases) EXPECT_EQ(front::ShortAmountText(c.amount), c.text) << c.amount;
}

}  // namespace
