/*
 * Checks that the separators and group sizes taken from a browser's number format become a culture
 * that writes numbers the same way, and that unusable parts fall back to a working default.
 */
#include <gtest/gtest.h>

#include "platform/web/NumberParts.h"

namespace {

using platform::web::CultureFromParts;

// The parts as the browser's Intl.NumberFormat writes 1234567890123.5 in each language.
TEST(NumberParts, MakeTheCultureTheBrowsersLanguageWrites) {
    struct Case {
        const char* language;
        const char* group;
        const char* sizes;
        const char* decimal;
        const char* n0;
        const char* single;
    };
    // Sizes run from the right and omit the leading group. For 3,2,2,2,2 the number 1234567890
    // splits into 890, 67, 45, 23 and 1. A size that is no digit, or zero, leaves groups of three,
    // and a missing decimal separator becomes a point.
    const Case cases[] = {
        {"en-US", ",", "3,3,3,3", ".", "1,234,567,890", "2.5"},
        {"de-DE", ".", "3,3,3,3", ",", "1.234.567.890", "2,5"},
        {"fr-FR", "\u202f", "3,3,3,3", ",", "1\u202f234\u202f567\u202f890", "2,5"},
        {"en-IN", ",", "3,2,2,2,2", ".", "1,23,45,67,890", "2.5"},
        {"no grouping", "", "", ".", "1234567890", "2.5"},
        {"no decimal separator", ",", "3", "", "1,234,567,890", "2.5"},
        {"a size that is no digit", ",", "3,x", ".", "1,234,567,890", "2.5"},
        {"a size of none", ",", "0", ".", "1,234,567,890", "2.5"},
    };
    for (const Case& c : cases) {
        const platform::Culture culture = CultureFromParts(c.group, c.sizes, c.decimal);
        EXPECT_EQ(culture.FormatN0(1234567890), c.n0) << c.language;
        EXPECT_EQ(culture.FormatSingle(2.5f), c.single) << c.language;
    }
}

}  // namespace
