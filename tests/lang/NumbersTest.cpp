#include "lang/Numbers.h"

#include <gtest/gtest.h>

#include "lang/Language.h"
#include "lang/Text.h"

namespace {

class NumbersTest : public ::testing::Test {
protected:
    void TearDown() override {
        lang::Use("en");
        lang::SetCurrencyMark("$ ");
    }
};

struct Case {
    const char* language;
    const char* grouped;     // 1,234,567
    const char* compact[3];  // 10,000, 16,000 and 10,000,000: a chip, a stake, the largest chip
    const char* percent;     // 97.22%
};

// Digit grouping and the compact forms of chips and stakes as each language has them: the
// ten thousands of Chinese, Japanese and Korean, Thai's words, the K and M of English; ICU
// keeps a number and its unit together with a no-break space but in Thai.
const Case kCases[] = {
    {"en", "1,234,567", {"10K", "16K", "10M"}, "97.22%"},
    {"zh_Hant", "1,234,567", {"1萬", "1.6萬", "1000萬"}, "97.22%"},
    {"zh_Hans", "1,234,567", {"1万", "1.6万", "1000万"}, "97.22%"},
    {"ja", "1,234,567", {"1万", "1.6万", "1000万"}, "97.22%"},
    {"ko", "1,234,567", {"1만", "1.6만", "1000만"}, "97.22%"},
    {"th", "1,234,567", {"1 หมื่น", "1.6 หมื่น", "10 ล้าน"}, "97.22%"},
    {"vi", "1.234.567", {"10\u00a0N", "16\u00a0N", "10\u00a0Tr"}, "97,22%"},
    {"id", "1.234.567", {"10\u00a0rb", "16\u00a0rb", "10\u00a0jt"}, "97,22%"},
    {"es", "1.234.567", {"10\u00a0mil", "16\u00a0mil", "10\u00a0M"}, "97,22\u00a0%"},
    {"pt_BR", "1.234.567", {"10\u00a0mil", "16\u00a0mil", "10\u00a0mi"}, "97,22%"},
};

TEST_F(NumbersTest, ReadAsEachLanguageWritesThem) {
    for (const Case& c : kCases) {
        lang::Use(c.language);
        EXPECT_EQ(lang::FormatNumber(1'234'567), c.grouped) << c.language;
        const std::int64_t amounts[] = {10'000, 16'000, 10'000'000};
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lang::FormatCompact(amounts[i]), c.compact[i]) << c.language;
        EXPECT_EQ(lang::FormatPercent(0.97222, 2), c.percent) << c.language;
    }
}

TEST_F(NumbersTest, EnglishKeepsItsCompactFormsToTheQuadrillions) {
    lang::Use("en");
    EXPECT_EQ(lang::FormatCompact(2'680'000'000'000'000), "2.68Q");
    EXPECT_EQ(lang::FormatCompact(999), "999");
    lang::Use("ko");
    EXPECT_EQ(lang::EnglishCompact(2'680'000'000'000'000), "2.68Q");  // the log's, whatever the language
}

TEST_F(NumbersTest, MoneyFollowsTheLanguageAndTheTablesMark) {
    lang::Use("vi");
    EXPECT_EQ(lang::Money(1'000'000).str(), "$ 1.000.000");
    lang::SetCurrencyMark("₫ ");
    EXPECT_EQ(lang::Money(1'000'000).str(), "₫ 1.000.000");
    EXPECT_EQ(lang::Money(1'000'000).english(), "₫ 1,000,000");
}

}  // namespace
