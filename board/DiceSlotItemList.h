// The betting board: the 52 bet spots in bet-type order, and the rule that says which bet
// types a roll of three dice wins.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"

class DiceSlotItemList : public engine::Component {
public:
    // Dice numbers to bet types. Arguments are not checked: a total from 4 to 17, a face
    // from 1 to 6, and for a combination the smaller face first.
    [[nodiscard]] static std::int32_t GetBetType_TotalNumber(std::int64_t number) {
        return static_cast<std::int32_t>(number + 28);
    }
    [[nodiscard]] static std::int32_t GetBetType_Triple(std::int64_t number) {
        return static_cast<std::int32_t>(number + 4);
    }
    [[nodiscard]] static std::int32_t GetBetType_Pair(std::int64_t number) {
        return static_cast<std::int32_t>(number + 10);
    }
    [[nodiscard]] static std::int32_t GetBetType_Single(std::int64_t number) {
        return static_cast<std::int32_t>(number + 45);
    }
    // -1 when number_0 is not a face from 1 to 5.
    [[nodiscard]] static std::int32_t GetBetType_Domino(std::int64_t number_0, std::int64_t number_1);

    // Adds 1 to result[t] for every bet type t that the roll wins. A roll whose three faces
    // differ is left sorted ascending. A roll of fewer than three dice counts nothing.
    static void Result(std::vector<std::int64_t>& dice, std::vector<std::int64_t>& result);
};
