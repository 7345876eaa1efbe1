/*
 * Parses gettext plural headers into rules, asks each rule which form a count takes, and checks
 * that a malformed header gives no rule at all.
 */
#include "lang/PluralRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* header;
    std::vector<std::pair<std::uint64_t, int>> forms;  // n and the form it takes
};

// The rules of the game's languages, and harder ones a later catalog may bring.
const Case kCases[] = {
    {"nplurals=1; plural=0;", {{0, 0}, {1, 0}, {2, 0}, {1000, 0}}},
    {"nplurals=2; plural=(n != 1);", {{0, 1}, {1, 0}, {2, 1}, {11, 1}}},
    {"nplurals=2; plural=(n > 1);", {{0, 0}, {1, 0}, {2, 1}}},
    {"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || "
     "n%100>=20) ? 1 : 2);\n",
     {{1, 0}, {21, 0}, {11, 2}, {2, 1}, {24, 1}, {12, 2}, {5, 2}, {111, 2}}},
    {"nplurals=6; plural=n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5;",
     {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {10, 3}, {11, 4}, {99, 4}, {100, 5}, {102, 5}}},
    {"nplurals=2; plural=!(n == 1);", {{1, 0}, {5, 1}}},
    // An index past the forms reads as the first.
    {"nplurals=2; plural=n;", {{0, 0}, {1, 1}, {7, 0}}},
};

TEST(PluralRule, GivesEachCountItsForm) {
    for (const Case& c : kCases) {
        std::optional<lang::PluralRule> rule = lang::PluralRule::FromHeader(c.header);
        ASSERT_TRUE(rule) << c.header;
        // In the three-form rule, 12 ends in 2 but 12%100 is neither below 10 nor at least 20, so
        // it takes form 2, while 24 passes both tests and takes form 1.
        for (auto [n, form] : c.forms) EXPECT_EQ(rule->FormFor(n), form) << c.header << " n=" << n;
    }
}

TEST(PluralRule, RefusesWhatIsNoExpression) {
    // These lack, in order, a closing parenthesis, the expression, the number of forms, at least
    // one form, the second branch of the condition, an operator between two values, and a variable
    // the rule knows.
    for (const char* header : {"nplurals=2; plural=(n != 1;", "nplurals=2;", "plural=n;", "nplurals=0; plural=0;",
                               "nplurals=2; plural=n ? 1;", "nplurals=2; plural=n 1;", "nplurals=2; plural=x;"}) {
        EXPECT_FALSE(lang::PluralRule::FromHeader(header)) << header;
    }
    // The parentheses balance, yet the header is refused: nesting has a limit below 200, which
    // bounds how deep a catalog can take the parser.
    std::string deep = "nplurals=2; plural=" + std::string(200, '(') + "n" + std::string(200, ')') + ";";
    EXPECT_FALSE(lang::PluralRule::FromHeader(deep));
}

}  // namespace
