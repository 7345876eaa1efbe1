/*
 * Checks what each chip kind is worth and that a stake written by ChipText comes back unchanged
 * through ReadChipText, whose handling of odd or oversized text is checked too.
 */
#include "rules/Chips.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(Chips, EachKindIsWorthTenTimesTheOneBelowAndNoKindIsWorthNothing) {
    struct Case {
        std::int32_t kind;
        std::int64_t value;
    };
    // The kinds run from 1 to 5; -1, 0 and 6 stand just outside and must give 0.
    const Case cases[] = {{-1, 0},      {0, 0},         {1, 1'000},      {2, 10'000},
                          {3, 100'000}, {4, 1'000'000}, {5, 10'000'000}, {6, 0}};
    for (const Case& c : cases) EXPECT_EQ(rules::ChipValue(c.kind), c.value) << c.kind;
    EXPECT_EQ(rules::kChipKinds, 5);
}

TEST(Chips, AStackTextReadsBackAsItsStakeWhateverItsSize) {
    // The last amount is the largest multiple of 10,000 an int64 holds, since the type's maximum
    // ends in 775'807.
    for (std::int64_t amount : {std::int64_t{0}, std::int64_t{1'000}, std::int64_t{25'340'000}, std::int64_t{210'000'000},
                                std::int64_t{2'700'000'000'000'000}, std::int64_t{9'223'372'036'854'770'000}}) {
        const std::string text = rules::ChipText(amount);
        EXPECT_LE(text.size(), 40U) << amount;
        EXPECT_EQ(rules::ReadChipText(text).amount, amount) << text;
    }
    struct Case {
        const char* text;
        std::int64_t amount;
        std::int64_t largest;  // chips of 10,000,000
    };
    // "5(3)21" reads as 3 x 10'000'000 + 10'000 + 1'000 = 30'011'000. A count too long to hold
    // stops at eighteen nines, and the amount at the int64 maximum.
    const Case cases[] = {
        {"x2?", 10'000, 0},  // what is no chip is skipped
        {"5(3)", 30'000'000, 3},
        {"5(3)21", 30'011'000, 3},
        {"5()", 0, 0},
        {"5(99999999999999999999)", std::numeric_limits<std::int64_t>::max(), 999'999'999'999'999'999},
    };
    for (const Case& c : cases) {
        const rules::ChipCount counted = rules::ReadChipText(c.text);
        EXPECT_EQ(counted.amount, c.amount) << c.text;
        EXPECT_EQ(counted.byKind[5], c.largest) << c.text;
    }
}

}  // namespace
