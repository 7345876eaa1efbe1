#include "board/GameTypeName.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 53> kNames{
    "big",             "small",           "odd",             "even",            "anyTriple",
    "triple_1",        "triple_2",        "triple_3",        "triple_4",        "triple_5",
    "triple_6",        "pair_1",          "pair_2",          "pair_3",          "pair_4",
    "pair_5",          "pair_6",          "domino_12",       "domino_13",       "domino_14",
    "domino_15",       "domino_16",       "domino_23",       "domino_24",       "domino_25",
    "domino_26",       "domino_34",       "domino_35",       "domino_36",       "domino_45",
    "domino_46",       "domino_56",       "total_number_4",  "total_number_5",  "total_number_6",
    "total_number_7",  "total_number_8",  "total_number_9",  "total_number_10", "total_number_11",
    "total_number_12", "total_number_13", "total_number_14", "total_number_15", "total_number_16",
    "total_number_17", "single_1",        "single_2",        "single_3",        "single_4",
    "single_5",        "single_6",        "Max",
};

}  // namespace

std::string_view GameTypeName(std::int32_t gameType) {
    if (gameType < 0 || gameType >= static_cast<std::int32_t>(kNames.size())) return {};
    return kNames[static_cast<std::size_t>(gameType)];
}
