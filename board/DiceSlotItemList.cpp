#include "board/DiceSlotItemList.h"

#include <algorithm>

#include "table/Constants.h"

std::int32_t DiceSlotItemList::GetBetType_Domino(std::int64_t number_0, std::int64_t number_1) {
    std::int64_t offset = 0;
    switch (number_0) {
        case 1: offset = 15; break;
        case 2: offset = 19; break;
        case 3: offset = 22; break;
        case 4: offset = 24; break;
        case 5: offset = 25; break;
        default: return -1;
    }
    return static_cast<std::int32_t>(number_1 + offset);
}

namespace {

void Count(std::vector<std::int64_t>& result, std::int64_t betType) {
    if (betType >= 0 && betType < static_cast<std::int64_t>(result.size())) {
        ++result[static_cast<std::size_t>(betType)];
    }
}

}  // namespace

void DiceSlotItemList::Result(std::vector<std::int64_t>& dice, std::vector<std::int64_t>& result) {
    if (dice.size() < 3) return;
    const std::int64_t d1 = dice[0], d2 = dice[1], d3 = dice[2];
    const std::int64_t sum = d1 + d2 + d3;

    if (sum >= 4 && sum <= 17) Count(result, GetBetType_TotalNumber(sum));

    if (d1 == d2 && d2 == d3) {
        Count(result, Constants::anyTriple);
        Count(result, GetBetType_Triple(d1));
        Count(result, GetBetType_Single(d1));
        return;
    }

    Count(result, sum < 11 ? Constants::small : Constants::big);
    Count(result, sum % 2 == 0 ? Constants::even : Constants::odd);

    auto countPair = [&](std::int64_t pair, std::int64_t other) {
        Count(result, GetBetType_Pair(pair));
        Count(result, GetBetType_Domino(std::min(pair, other), std::max(pair, other)));
        Count(result, GetBetType_Single(pair));
        Count(result, GetBetType_Single(other));
    };
    if (d1 == d2) return countPair(d1, d3);
    if (d1 == d3) return countPair(d1, d2);
    if (d2 == d3) return countPair(d2, d1);

    // Only the three dice are sorted; anything the server appends to a roll stays put.
    std::sort(dice.begin(), dice.begin() + 3);
    const std::int64_t a = dice[0], b = dice[1], c = dice[2];
    Count(result, GetBetType_Domino(a, b));
    Count(result, GetBetType_Domino(a, c));
    Count(result, GetBetType_Domino(b, c));
    Count(result, GetBetType_Single(a));
    Count(result, GetBetType_Single(b));
    Count(result, GetBetType_Single(c));
}
