/*
 * Checks how numbers and money are written under a culture, which is built from a group separator,
 * a string of group sizes and a decimal separator. Most cases call a culture directly; MoneyText
 * instead reads the current one, which is shared state that a test has to put back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/Culture.h"

namespace {

using platform::Culture;

TEST(Culture, N0GroupsDigitsByTheCulture) {
    struct Case {
        Culture culture;
        std::int64_t value;
        const char* text;
    };
    // Each byte of the second argument is a group size, counted from the right, and the last one
    // repeats. With sizes 3 and 2, 123456789 splits into 789, then 56, 34 and 12.
    const Culture dots(".", "\3", ",");
    const Culture indian(",", "\3\2", ".");
    const Culture none("", "", ".");
    const Case cases[] = {
        {Culture::Invariant(), 0, "0"},
        {Culture::Invariant(), 999, "999"},
        {Culture::Invariant(), 1000, "1,000"},
        {Culture::Invariant(), 1234567, "1,234,567"},
        {Culture::Invariant(), -1234567, "-1,234,567"},
        {Culture::Invariant(), std::numeric_limits<std::int64_t>::max(),
         "9,223,372,036,854,775,807"},
        {Culture::Invariant(), std::numeric_limits<std::int64_t>::min(),
         "-9,223,372,036,854,775,808"},
        {dots, 1234567, "1.234.567"},
        {indian, 123456789, "12,34,56,789"},
        {none, 1234567, "1234567"},
    };
    // The smallest int64 has no positive counterpart, so its digits cannot be had by simply
    // negating the value.
    for (const Case& c : cases) EXPECT_EQ(c.culture.FormatN0(c.value), c.text) << c.value;
}

TEST(Culture, CAndPosixLocalesReadTheInvariantWay) {
    for (const char* name : {"C", "POSIX", "C.UTF-8", "", "xx_NOWHERE.UTF-8"}) {
        EXPECT_EQ(Culture::FromLocaleName(name).FormatN0(1234567), "1,234,567") << name;
    }
}

TEST(Culture, MoneyTextIsDollarSpaceAndN0) {
    Culture::SetCurrent(Culture::Invariant());
    EXPECT_EQ(platform::MoneyText(1234567), "$ 1,234,567");
    EXPECT_EQ(platform::MoneyText(0), "$ 0");
    Culture::SetCurrent(Culture(".", "\3", ","));
    EXPECT_EQ(platform::MoneyText(1234567), "$ 1.234.567");
    // Restores the shared culture, or later tests in this process would write dots.
    Culture::SetCurrent(Culture::Invariant());
}

TEST(Culture, SingleShowsAtMostSevenSignificantDigits) {
    struct Case {
        float value;
        const char* text;
    };
    // 0.711f * 100.0f is not exactly 71.1 in single precision, and the seventh digit shows it.
    // 12345678 has eight digits before the point, one too many, so it is rounded and takes an
    // exponent. Negative zero loses its sign.
    const Case cases[] = {
        {0.711f * 100.0f, "71.10001"},
        {0.252f * 100.0f, "25.2"},
        {0.57f * 100.0f, "57"},
        {100.0f, "100"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {0.00001f, "1E-05"},
        {12345678.0f, "1.234568E+07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Culture::Invariant().FormatSingle(c.value), c.text) << c.text;
    EXPECT_EQ(Culture(".", "\3", ",").FormatSingle(25.2f), "25,2");
}

TEST(Culture, PlainNumbersHaveNoGrouping) {
    EXPECT_EQ(Culture::FormatPlain(1234567), "1234567");
    EXPECT_EQ(Culture::FormatPlain(-5), "-5");
}

}  // namespace
