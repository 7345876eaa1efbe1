/*
 * Pins down the table of betting spots: the index, name, kind, faces, odds and captions of each.
 * The expected rows are built group by group in board order, and a row's position must equal the
 * spot's type, since lists of bets are indexed by it. Further tests fix single positions by
 * number, the lookups for names and types outside the table, and the texts shown to a player. A
 * spot added or moved shifts those after it, so several of these tests fail together.
 */
#include "rules/BetTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rules::Kind;

// A field that does not apply is 0: `faces` for bets on no particular die, the second face for all
// but a domino, `total` for all but the totals.
struct Row {
    std::string name;
    Kind kind;
    std::array<int, 2> faces;
    int total;
};

// The spots group by group as the board lays them out, written without the index rules.
std::vector<Row> RowsByGroup() {
    // The five bets without a face or a number take indices 0 to 4.
    std::vector<Row> rows{{"big", Kind::Big, {0, 0}, 0},
                          {"small", Kind::Small, {0, 0}, 0},
                          {"odd", Kind::Odd, {0, 0}, 0},
                          {"even", Kind::Even, {0, 0}, 0},
                          {"anyTriple", Kind::AnyTriple, {0, 0}, 0}};
    // Triples take 5 to 10 and the pairs after them 11 to 16, so a face's index is the group's
    // first plus the face less one: triple 3 is 5 + 2 = 7.
    for (int face = 1; face <= 6; ++face)
        rows.push_back({"triple_" + std::to_string(face), Kind::Triple, {face, 0}, 0});
    for (int face = 1; face <= 6; ++face)
        rows.push_back({"pair_" + std::to_string(face), Kind::Pair, {face, 0}, 0});
    // Two different faces, the lower first, so each combination appears once: 5 + 4 + 3 + 2 + 1 =
    // 15 spots, at 17 to 31.
    for (int low = 1; low <= 5; ++low) {
        for (int high = low + 1; high <= 6; ++high) {
            rows.push_back({"domino_" + std::to_string(low) + std::to_string(high),
                            Kind::Domino,
                            {low, high},
                            0});
        }
    }
    // Totals 3 and 18 have no spot, as only a triple makes them. The fourteen others take 32 to
    // 45.
    for (int total = 4; total <= 17; ++total) {
        rows.push_back({"total_number_" + std::to_string(total), Kind::Total, {0, 0}, total});
    }
    // The last six, 46 to 51, which brings the table to 52.
    for (int face = 1; face <= 6; ++face)
        rows.push_back({"single_" + std::to_string(face), Kind::Single, {face, 0}, 0});
    return rows;
}

TEST(BetTable, EverySpotHasItsIndexNameKindAndFaces) {
    const std::vector<Row> rows = RowsByGroup();
    // Stops here on a difference in size, as the loop below uses one index for both lists.
    ASSERT_EQ(rows.size(), rules::Spots().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const rules::Spot& spot = rules::Spots()[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(spot.type, static_cast<int>(i));
        EXPECT_EQ(spot.name, rows[i].name);
        EXPECT_EQ(spot.kind, rows[i].kind);
        EXPECT_EQ(spot.faces, rows[i].faces);
        EXPECT_EQ(spot.total, rows[i].total);
        // Addresses are compared, not contents: the lookups by type and by name must both lead to
        // the table's own entry, not to an equal copy.
        EXPECT_EQ(&rules::SpotOf(spot.type), &spot);
        EXPECT_EQ(rules::SpotNamed(spot.name), &spot);
        EXPECT_EQ(rules::NameOf(spot.type), spot.name);
    }
}

TEST(BetTable, TypesSitWhereEveryListOfTheWirePutsThem) {
    struct Case {
        std::string_view name;
        int type;
    };
    // Mostly the first and last spot of a group, where a shift would show. Inside the dominoes, 34
    // sits at 26: 17, plus five that start with 1, plus four that start with 2.
    const Case cases[] = {{"big", 0},
                          {"even", 3},
                          {"anyTriple", 4},
                          {"triple_1", 5},
                          {"triple_6", 10},
                          {"pair_1", 11},
                          {"pair_6", 16},
                          {"domino_12", 17},
                          {"domino_16", 21},
                          {"domino_23", 22},
                          {"domino_34", 26},
                          {"domino_45", 29},
                          {"domino_56", 31},
                          {"total_number_4", 32},
                          {"total_number_10", 38},
                          {"total_number_17", 45},
                          {"single_1", 46},
                          {"single_6", 51}};
    for (const Case& c : cases) {
        const rules::Spot* spot = rules::SpotNamed(c.name);
        // Ends the test on an unknown name, which the next line would otherwise dereference.
        ASSERT_NE(spot, nullptr) << c.name;
        EXPECT_EQ(spot->type, c.type) << c.name;
    }
    EXPECT_EQ(rules::kBetTypeCount, 52U);
    // One past the last spot, so it serves as a count and is no bet itself.
    EXPECT_EQ(rules::Max, 52);
}

TEST(BetTable, NothingOutsideTheTableHasASpot) {
    // Names must match exactly: the case counts, and a domino is named with its lower face first.
    // "Max" is refused here although NameOf gives that text for the value after the last spot.
    for (std::string_view name :
         {"", "Max", "huge", "domino_21", "total_number_3", "Big", "single_7"}) {
        EXPECT_EQ(rules::SpotNamed(name), nullptr) << name;
    }
    EXPECT_EQ(rules::NameOf(rules::Max), "Max");
    EXPECT_EQ(rules::NameOf(-1), "");
    // Max is 52, so 53 is the first value beyond it, and like a negative one it gets an empty
    // name.
    EXPECT_EQ(rules::NameOf(53), "");
    // Two equal faces are a pair, not a domino, and 0 is no face of a die; both give -1 instead of
    // an index.
    EXPECT_EQ(rules::DominoOf(6, 6), -1);
    EXPECT_EQ(rules::DominoOf(0, 2), -1);
}

TEST(BetTable, PaysMacauOddsOnEverySpot) {
    // Indexed by the total less 4: a total of 9 reads entry 5, which pays 6. The list reads the
    // same from both ends, as 4 is as likely as 17.
    const std::int64_t totals[] = {50, 18, 14, 12, 8, 6, 6, 6, 6, 8, 12, 14, 18, 50};  // 4 to 17
    for (const rules::Spot& spot : rules::Spots()) {
        // Starts at 0, which no spot pays, so a kind without a case below would fail the
        // comparison.
        std::int64_t pay = 0;
        switch (spot.kind) {
            case Kind::Big:
            case Kind::Small:
            case Kind::Odd:
            case Kind::Even:
            // The pay for one matching die; the caption of the singles says that it counts per
            // die.
            case Kind::Single:
                pay = 1;
                break;
            case Kind::AnyTriple:
                pay = 24;
                break;
            case Kind::Triple:
                pay = 150;
                break;
            case Kind::Pair:
                pay = 8;
                break;
            case Kind::Domino:
                pay = 5;
                break;
            case Kind::Total:
                pay = totals[spot.total - 4];
                break;
        }
        EXPECT_EQ(spot.pay, pay) << spot.name;
    }
}

TEST(BetTable, CaptionsSayWhatEachSpotIs) {
    struct Case {
        int type;
        std::string_view title, label, detail;
    };
    // One or two spots of each kind. An empty text is expected as such: a domino has its faces as
    // title and nothing more.
    const Case cases[] = {
        {rules::big, "BIG", "11 - 17", "LOSE IF ANY TRIPLE"},
        {rules::small, "SMALL", "4 - 10", "LOSE IF ANY TRIPLE"},
        {rules::odd, "ODD", "TOTAL", "NO TRIPLE"},
        {rules::anyTriple, "ANY TRIPLE", "ALL THREE ALIKE", ""},
        {rules::triple_3, "333", "TRIPLE", ""},
        {rules::pair_5, "55", "PAIR", "LOSE IF TRIPLE"},  // exactly two dice: its triple loses
        {rules::domino_46, "46", "", ""},
        {rules::total_number_9, "9", "TOTAL", ""},
        {rules::total_number_17, "17", "TOTAL", ""},
        {rules::single_2, "2", "SINGLE", "PAYS PER DIE"},
    };
    for (const Case& c : cases) {
        const rules::Caption& caption = rules::SpotOf(c.type).caption;
        EXPECT_EQ(caption.title, c.title) << c.type;
        EXPECT_EQ(caption.label, c.label) << c.type;
        EXPECT_EQ(caption.detail, c.detail) << c.type;
    }
}

TEST(BetTable, PlainNamesReadAsThePlayerSeesTheSpot) {
    struct Case {
        int type;
        const char* name;
    };
    const Case cases[] = {
        {rules::big, "Big"},           {rules::even, "Even"},
        {rules::anyTriple, "Any triple"}, {rules::triple_4, "Triple 4-4-4"},
        {rules::pair_2, "Pair 2-2"},   {rules::domino_12, "Combination 1-2"},
        {rules::domino_56, "Combination 5-6"}, {rules::total_number_10, "Total 10"},
        {rules::single_3, "Single 3"},
    };
    // Spots with faces spell them out with dashes, so triple_4 reads "Triple 4-4-4" and domino_12
    // "Combination 1-2", while a total or a single shows its one number.
    for (const Case& c : cases) EXPECT_EQ(rules::PlainName(rules::SpotOf(c.type)), c.name) << c.type;
}

}  // namespace
