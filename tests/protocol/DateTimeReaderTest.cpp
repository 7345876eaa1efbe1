/*
 * Pins the date forms that protocol::ReadDateTime accepts and the near misses it must refuse.
 * Accepted texts are compared with values that At builds from calendar parts; refused ones must
 * give an empty optional, never a partly read date.
 */
#include "protocol/DateTimeReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono;

// Builds on local_days, so the value is a wall-clock time without a zone. Out-of-range parts are
// not checked here; the rows must pass real dates.
engine::DateTime At(int y, unsigned mo, unsigned d, int h, int mi, int s, int us = 0) {
    return engine::DateTime{local_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s} +
           microseconds{us};
}

struct Accepted {
    const char* text;
    engine::DateTime expected;
};

// A trailing Z changes nothing in the value. Fractions scale to microseconds, so .5 is 500000, and
// a seventh digit is cut off, not rounded: .1234567 gives 123456. One-digit months and days pass
// in the slash form.
const Accepted kAccepted[] = {
    {"2026-12-22 22:50:05", At(2026, 12, 22, 22, 50, 5)},
    {"2024-02-29 00:00:00", At(2024, 2, 29, 0, 0, 0)},
    {"0001-01-01 00:00:00", At(1, 1, 1, 0, 0, 0)},
    {"9999-12-31 23:59:59", At(9999, 12, 31, 23, 59, 59)},
    {"2026-12-22T22:50:05", At(2026, 12, 22, 22, 50, 5)},
    {"2026-12-22T22:50:05Z", At(2026, 12, 22, 22, 50, 5)},
    {"2026-12-22T22:50:05.5", At(2026, 12, 22, 22, 50, 5, 500000)},
    {"2026-12-22T22:50:05.1234567Z", At(2026, 12, 22, 22, 50, 5, 123456)},
    {"12/22/2026 22:50:05", At(2026, 12, 22, 22, 50, 5)},
    {"1/2/2026 03:04:05", At(2026, 1, 2, 3, 4, 5)},
};

TEST(ReadDateTime, AcceptsTheServerFormIsoAndMonthDayYear) {
    for (const Accepted& row : kAccepted) {
        auto date = protocol::ReadDateTime(row.text);
        ASSERT_TRUE(date.has_value()) << row.text;
        EXPECT_EQ(*date, row.expected) << row.text;
    }
}

TEST(ReadDateTime, RefusesEverythingElse) {
    // A Z or a fraction goes only with the T form, and a fraction has one to seven digits. 2026 is
    // no leap year, so its 29 February is refused, as are hour 24 and second 60. Blanks around the
    // text are not trimmed.
    const char* refused[] = {
        "",
        "2026-12-22",
        "22:50:05",
        "2026-12-22 22:50",
        "2026-12-22  22:50:05",
        " 2026-12-22 22:50:05",
        "2026-12-22 22:50:05 ",
        "2026-12-22 22:50:05Z",
        "2026-12-22 22:50:05.5",
        "2026-12-22T22:50:05.",
        "2026-12-22T22:50:05.12345678",
        "2026-12-22T22:50:05+01:00",
        "2026-12-22 10:50:05 PM",
        "2026-02-29 00:00:00",
        "2026-04-31 00:00:00",
        "2026-13-01 00:00:00",
        "0000-01-01 00:00:00",
        "2026-12-22 24:00:00",
        "2026-12-22 23:60:00",
        "2026-12-22 23:59:60",
        "2026-1-22 22:50:05",
        "22/12/2026 22:50:05",
        "12/22/26 22:50:05",
        "12/22/2026 2:50:05",
        "12-22-2026 22:50:05",
        "Tue, 22 Dec 2026 22:50:05 GMT",
    };
    for (const char* text : refused) EXPECT_FALSE(protocol::ReadDateTime(text).has_value()) << '"' << text << '"';
}

}  // namespace
