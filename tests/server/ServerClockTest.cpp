#include "server/ServerClock.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerClock, WritesUtcAsYearMonthDayAndTwentyFourHourTime) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01 00:00:00"},
        {951'782'400, "2000-02-29 00:00:00"},
        {1'798'000'000, "2026-12-23 04:26:40"},
        {1'798'761'599, "2026-12-31 23:59:59"},
        {-1, "1969-12-31 23:59:59"},
    };
    for (const Case& c : cases) EXPECT_EQ(server::FormatUtc(c.seconds), c.text) << c.seconds;
}

}  // namespace
