/*
 * Holds the constant table of bet spots and answers lookups by type, by name or as readable text.
 * The table is built at compile time, and a check run by the compiler works out each row's type
 * from its kind, faces and total and compares it with the row's position. That lets the lookups by
 * type index the rows directly, while the lookup by name has to search them. Nothing here changes
 * at run time, so the references, pointers and name views handed out stay valid and need no lock.
 */
#include "rules/BetTable.h"

#include <algorithm>

namespace rules {

namespace {

// A caption the board shows translated (lang::TrIn with this context); the server and the
// reports read the English. scripts/make-pot.sh takes the texts into the catalogs' template.
#define SICBO_CAPTION(context, text) text

// A new row goes where its type falls, not simply at the end. The check below covers type, kind,
// faces and total; name, caption and pay are compared with nothing. Pay comes on top of the stake:
// 1,000 on total_number_4 at 50 returns 1,000 + 50,000 = 51,000. TOTAL has a context of its own on
// odd and even, so it can be translated differently there than on the sums.
constexpr std::array<Spot, kBetTypeCount> kSpots{{
    {big, "big", Kind::Big, {0, 0}, 0, {SICBO_CAPTION("spot", "BIG"), "11 - 17", SICBO_CAPTION("spot", "LOSE IF ANY TRIPLE")}, 1},
    {small, "small", Kind::Small, {0, 0}, 0, {SICBO_CAPTION("spot", "SMALL"), "4 - 10", SICBO_CAPTION("spot", "LOSE IF ANY TRIPLE")}, 1},
    {odd, "odd", Kind::Odd, {0, 0}, 0, {SICBO_CAPTION("spot", "ODD"), SICBO_CAPTION("odd or even", "TOTAL"), SICBO_CAPTION("spot", "NO TRIPLE")}, 1},
    {even, "even", Kind::Even, {0, 0}, 0, {SICBO_CAPTION("spot", "EVEN"), SICBO_CAPTION("odd or even", "TOTAL"), SICBO_CAPTION("spot", "NO TRIPLE")}, 1},
    {anyTriple, "anyTriple", Kind::AnyTriple, {0, 0}, 0, {SICBO_CAPTION("spot", "ANY TRIPLE"), SICBO_CAPTION("spot", "ALL THREE ALIKE"), ""}, 24},
    {triple_1, "triple_1", Kind::Triple, {1, 0}, 0, {"111", SICBO_CAPTION("spot", "TRIPLE"), ""}, 150},
    {triple_2, "triple_2", Kind::Triple, {2, 0}, 0, {"222", SICBO_CAPTION("spot", "TRIPLE"), ""}, 150},
    {triple_3, "triple_3", Kind::Triple, {3, 0}, 0, {"333", SICBO_CAPTION("spot", "TRIPLE"), ""}, 150},
    {triple_4, "triple_4", Kind::Triple, {4, 0}, 0, {"444", SICBO_CAPTION("spot", "TRIPLE"), ""}, 150},
    {triple_5, "triple_5", Kind::Triple, {5, 0}, 0, {"555", SICBO_CAPTION("spot", "TRIPLE"), ""}, 150},
    {triple_6, "triple_6", Kind::Triple, {6, 0}, 0, {"666", SICBO_CAPTION("spot", "TRIPLE"), ""}, 150},
    {pair_1, "pair_1", Kind::Pair, {1, 0}, 0, {"11", SICBO_CAPTION("spot", "PAIR"), SICBO_CAPTION("spot", "LOSE IF TRIPLE")}, 8},
    {pair_2, "pair_2", Kind::Pair, {2, 0}, 0, {"22", SICBO_CAPTION("spot", "PAIR"), SICBO_CAPTION("spot", "LOSE IF TRIPLE")}, 8},
    {pair_3, "pair_3", Kind::Pair, {3, 0}, 0, {"33", SICBO_CAPTION("spot", "PAIR"), SICBO_CAPTION("spot", "LOSE IF TRIPLE")}, 8},
    {pair_4, "pair_4", Kind::Pair, {4, 0}, 0, {"44", SICBO_CAPTION("spot", "PAIR"), SICBO_CAPTION("spot", "LOSE IF TRIPLE")}, 8},
    {pair_5, "pair_5", Kind::Pair, {5, 0}, 0, {"55", SICBO_CAPTION("spot", "PAIR"), SICBO_CAPTION("spot", "LOSE IF TRIPLE")}, 8},
    {pair_6, "pair_6", Kind::Pair, {6, 0}, 0, {"66", SICBO_CAPTION("spot", "PAIR"), SICBO_CAPTION("spot", "LOSE IF TRIPLE")}, 8},
    {domino_12, "domino_12", Kind::Domino, {1, 2}, 0, {"12", "", ""}, 5},
    {domino_13, "domino_13", Kind::Domino, {1, 3}, 0, {"13", "", ""}, 5},
    {domino_14, "domino_14", Kind::Domino, {1, 4}, 0, {"14", "", ""}, 5},
    {domino_15, "domino_15", Kind::Domino, {1, 5}, 0, {"15", "", ""}, 5},
    {domino_16, "domino_16", Kind::Domino, {1, 6}, 0, {"16", "", ""}, 5},
    {domino_23, "domino_23", Kind::Domino, {2, 3}, 0, {"23", "", ""}, 5},
    {domino_24, "domino_24", Kind::Domino, {2, 4}, 0, {"24", "", ""}, 5},
    {domino_25, "domino_25", Kind::Domino, {2, 5}, 0, {"25", "", ""}, 5},
    {domino_26, "domino_26", Kind::Domino, {2, 6}, 0, {"26", "", ""}, 5},
    {domino_34, "domino_34", Kind::Domino, {3, 4}, 0, {"34", "", ""}, 5},
    {domino_35, "domino_35", Kind::Domino, {3, 5}, 0, {"35", "", ""}, 5},
    {domino_36, "domino_36", Kind::Domino, {3, 6}, 0, {"36", "", ""}, 5},
    {domino_45, "domino_45", Kind::Domino, {4, 5}, 0, {"45", "", ""}, 5},
    {domino_46, "domino_46", Kind::Domino, {4, 6}, 0, {"46", "", ""}, 5},
    {domino_56, "domino_56", Kind::Domino, {5, 6}, 0, {"56", "", ""}, 5},
    {total_number_4, "total_number_4", Kind::Total, {0, 0}, 4, {"4", SICBO_CAPTION("spot", "TOTAL"), ""}, 50},
    {total_number_5, "total_number_5", Kind::Total, {0, 0}, 5, {"5", SICBO_CAPTION("spot", "TOTAL"), ""}, 18},
    {total_number_6, "total_number_6", Kind::Total, {0, 0}, 6, {"6", SICBO_CAPTION("spot", "TOTAL"), ""}, 14},
    {total_number_7, "total_number_7", Kind::Total, {0, 0}, 7, {"7", SICBO_CAPTION("spot", "TOTAL"), ""}, 12},
    {total_number_8, "total_number_8", Kind::Total, {0, 0}, 8, {"8", SICBO_CAPTION("spot", "TOTAL"), ""}, 8},
    {total_number_9, "total_number_9", Kind::Total, {0, 0}, 9, {"9", SICBO_CAPTION("spot", "TOTAL"), ""}, 6},
    {total_number_10, "total_number_10", Kind::Total, {0, 0}, 10, {"10", SICBO_CAPTION("spot", "TOTAL"), ""}, 6},
    {total_number_11, "total_number_11", Kind::Total, {0, 0}, 11, {"11", SICBO_CAPTION("spot", "TOTAL"), ""}, 6},
    {total_number_12, "total_number_12", Kind::Total, {0, 0}, 12, {"12", SICBO_CAPTION("spot", "TOTAL"), ""}, 6},
    {total_number_13, "total_number_13", Kind::Total, {0, 0}, 13, {"13", SICBO_CAPTION("spot", "TOTAL"), ""}, 8},
    {total_number_14, "total_number_14", Kind::Total, {0, 0}, 14, {"14", SICBO_CAPTION("spot", "TOTAL"), ""}, 12},
    {total_number_15, "total_number_15", Kind::Total, {0, 0}, 15, {"15", SICBO_CAPTION("spot", "TOTAL"), ""}, 14},
    {total_number_16, "total_number_16", Kind::Total, {0, 0}, 16, {"16", SICBO_CAPTION("spot", "TOTAL"), ""}, 18},
    {total_number_17, "total_number_17", Kind::Total, {0, 0}, 17, {"17", SICBO_CAPTION("spot", "TOTAL"), ""}, 50},
    {single_1, "single_1", Kind::Single, {1, 0}, 0, {"1", SICBO_CAPTION("spot", "SINGLE"), SICBO_CAPTION("spot", "PAYS PER DIE")}, 1},
    {single_2, "single_2", Kind::Single, {2, 0}, 0, {"2", SICBO_CAPTION("spot", "SINGLE"), SICBO_CAPTION("spot", "PAYS PER DIE")}, 1},
    {single_3, "single_3", Kind::Single, {3, 0}, 0, {"3", SICBO_CAPTION("spot", "SINGLE"), SICBO_CAPTION("spot", "PAYS PER DIE")}, 1},
    {single_4, "single_4", Kind::Single, {4, 0}, 0, {"4", SICBO_CAPTION("spot", "SINGLE"), SICBO_CAPTION("spot", "PAYS PER DIE")}, 1},
    {single_5, "single_5", Kind::Single, {5, 0}, 0, {"5", SICBO_CAPTION("spot", "SINGLE"), SICBO_CAPTION("spot", "PAYS PER DIE")}, 1},
    {single_6, "single_6", Kind::Single, {6, 0}, 0, {"6", SICBO_CAPTION("spot", "SINGLE"), SICBO_CAPTION("spot", "PAYS PER DIE")}, 1},
}};

// The type that the index rules give for what a row names.
constexpr std::int32_t TypeByTheIndexRules(const Spot& spot) {
    // Kinds that name one face keep it in low and have 0 in high.
    const auto [low, high] = spot.faces;
    switch (spot.kind) {
        case Kind::Big:
            return big;
        case Kind::Small:
            return small;
        case Kind::Odd:
            return odd;
        case Kind::Even:
            return even;
        case Kind::AnyTriple:
            return anyTriple;
        case Kind::Triple:
            return TripleOf(low);
        case Kind::Pair:
            return PairOf(low);
        case Kind::Domino:
            // DominoOf checks the smaller face alone, so the order is tested here: faces {2, 1}
            // would otherwise give 1 + 19 = 20, the type of domino_15. In the right order, {2, 3}
            // gives 3 + 19 = 22, domino_23.
            return low < high ? DominoOf(low, high) : -1;
        case Kind::Total:
            return TotalOf(spot.total);
        case Kind::Single:
            return SingleOf(low);
    }
    // Reached only by a value that is none of the enumerators; no row has type -1, so the check
    // fails. Without a default case, compilers that warn about unhandled enumerators point here
    // when a kind is added.
    return -1;
}

// Each row sits at its own type, and names what the index rules turn into that type.
constexpr bool RowsFollowTheIndexRules() {
    for (std::size_t i = 0; i < kSpots.size(); ++i) {
        const std::int32_t type = kSpots[i].type;
        // The first test catches a row in the wrong place, the second a row in the right place
        // that names the wrong thing: pair_3 with face 4 would give 4 + 10 = 14 instead of 13.
        if (type != static_cast<std::int32_t>(i) || TypeByTheIndexRules(kSpots[i]) != type) return false;
    }
    return true;
}
// A mismatch stops the build, whether it comes from a row, from the enum's values or from the
// index rules.
static_assert(RowsFollowTheIndexRules());

}  // namespace

const std::array<Spot, kBetTypeCount>& Spots() { return kSpots; }

// A negative type turns into a huge index in the cast, so at() throws std::out_of_range for -1
// just as it does for 52.
const Spot& SpotOf(std::int32_t type) { return kSpots.at(static_cast<std::size_t>(type)); }

// The match is exact, case included, and the pointer leads into the table, so the caller must not
// free it. "Max" gives null, although NameOf returns that name for 52.
const Spot* SpotNamed(std::string_view name) {
    const auto* found =
        std::find_if(kSpots.begin(), kSpots.end(), [&](const Spot& spot) { return spot.name == name; });
    return found != kSpots.end() ? found : nullptr;
}

std::string_view NameOf(std::int32_t type) {
    // Must come before the indexing: the range test below lets 52 through, and the table ends at
    // 51.
    if (type == Max) return "Max";
    if (type < 0 || type > Max) return {};
    return kSpots[static_cast<std::size_t>(type)].name;
}

std::string PlainName(const Spot& spot) {
    // Kinds without faces get "0" here, and their cases leave it unused.
    const std::string a = std::to_string(spot.faces[0]), b = std::to_string(spot.faces[1]);
    switch (spot.kind) {
        case Kind::Big:
            return "Big";
        case Kind::Small:
            return "Small";
        case Kind::Odd:
            return "Odd";
        case Kind::Even:
            return "Even";
        case Kind::AnyTriple:
            return "Any triple";
        case Kind::Triple:
            return "Triple " + a + "-" + a + "-" + a;
        case Kind::Pair:
            return "Pair " + a + "-" + a;
        case Kind::Domino:
            return "Combination " + a + "-" + b;
        case Kind::Total:
            return "Total " + std::to_string(spot.total);
        case Kind::Single:
            return "Single " + a;
    }
    // A kind without a case of its own falls back to its wire name.
    return std::string(spot.name);
}

}  // namespace rules
