/*
 * Checks how MultiKeyDictionary treats a first key it has not seen: operator[] adds an empty inner
 * dictionary and later reads return that same one, while the two-key ContainsKey adds nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/MultiKeyDictionary.h"

namespace {

TEST(MultiKeyDictionary, ReadingAnUnknownFirstKeyAddsAnEmptyInnerDictionary) {
    MultiKeyDictionary<std::string, int, double> d;
    EXPECT_FALSE(d.ContainsKey("a", 1));
    EXPECT_EQ(d.size(), 0U);  // the two-key test does not insert
    auto& inner = d["a"];
    EXPECT_TRUE(inner.empty());
    EXPECT_EQ(d.size(), 1U);
    inner[1] = 2.5;
    EXPECT_EQ(&d["a"], &inner);
    EXPECT_TRUE(d.ContainsKey("a", 1));
    EXPECT_FALSE(d.ContainsKey("a", 2));
    EXPECT_TRUE(d.ContainsKey("a"));
    EXPECT_EQ(d.size(), 1U);
}

}  // namespace
