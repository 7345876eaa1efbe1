#include "rules/Chips.h"

#include <gtest/gtest.h>

namespace {

TEST(Chips, EachKindIsWorthTenTimesTheOneBelowAndNoKindIsWorthNothing) {
    struct Case {
        std::int32_t kind;
        std::int64_t value;
    };
    const Case cases[] = {{-1, 0},      {0, 0},         {1, 1'000},      {2, 10'000},
                          {3, 100'000}, {4, 1'000'000}, {5, 10'000'000}, {6, 0}};
    for (const Case& c : cases) EXPECT_EQ(rules::ChipValue(c.kind), c.value) << c.kind;
    EXPECT_EQ(rules::kChipKinds, 5);
}

}  // namespace
