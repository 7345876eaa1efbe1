/*
 * Drives one backoff object through scripted times and checks when it lets an attempt start. The
 * tests pass the time in with TryStart and Failed, so nothing sleeps and limits are checked to the
 * millisecond. State carries over from call to call, so the order of the steps matters.
 */
#include "server/ReconnectBackoff.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(ReconnectBackoff, WaitsFiftyMillisecondsAfterAFailureThenTwiceAsLongEachTimeUpToTwoSeconds) {
    enum Step { Try, Fail, Succeed };
    // Each wait runs from the failure before it: failing at 60 after the second attempt waits 100
    // ms, so 159 is refused and 160 allowed. The failure at 3170 would double 1600 to 3200 but is
    // held to 2000, hence 5170.
    struct Case {
        int at;  // ms
        Step step;
        bool allowed;  // for Try
    } steps[] = {
        {0, Try, true},       {0, Try, true},  // connected: any number at once
        {1, Fail, false},     {2, Try, false},      {50, Try, false},     {51, Try, true},
        {52, Try, false},  // one attempt at a time
        {60, Fail, false},    {159, Try, false},    {160, Try, true},     {170, Fail, false},
        {369, Try, false},    {370, Try, true},     {370, Fail, false},   {770, Try, true},
        {770, Fail, false},   {1570, Try, true},    {1570, Fail, false},  {3169, Try, false},
        {3170, Try, true},    {3170, Fail, false},  {5169, Try, false},   {5170, Try, true},  // 2 s at most
        {5171, Succeed, false}, {5171, Try, true},  {5171, Try, true},
        {5172, Fail, false},  {5221, Try, false},   {5222, Try, true},  // 50 ms again
    };
    server::ReconnectBackoff backoff(milliseconds(50), milliseconds(2'000));
    const auto start = server::ReconnectBackoff::Clock::time_point{} + std::chrono::hours(1);
    for (const Case& c : steps) {
        const auto now = start + milliseconds(c.at);
        if (c.step == Try) {
            // An allowed try also takes the single attempt, which is why 52 is refused after 51.
            EXPECT_EQ(backoff.TryStart(now), c.allowed) << "at " << c.at << " ms";
        } else if (c.step == Fail) {
            backoff.Failed(now);
        } else {
            backoff.Succeeded();
        }
    }
}

// Connections lost together fail together; that is one failure, not a wait doubled for each.
TEST(ReconnectBackoff, FailuresOfAttemptsStartedTogetherWaitOnceFromTheLast) {
    server::ReconnectBackoff backoff(milliseconds(50), milliseconds(2'000));
    const auto start = server::ReconnectBackoff::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(backoff.TryStart(start));
    // The last failure is at 3 ms, so the wait ends at 3 + 50 = 53; doubling per failure would
    // give 403.
    for (int i = 0; i < 4; ++i) backoff.Failed(start + milliseconds(i));
    EXPECT_FALSE(backoff.TryStart(start + milliseconds(52)));
    EXPECT_TRUE(backoff.TryStart(start + milliseconds(53)));
}

}  // namespace
