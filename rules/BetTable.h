// The table of bet spots: for each of the 52 bet types its name on the wire and on the
// command line, its kind, the faces or total it names, the caption its spot shows and what
// the house pays on it. The client's board and the server's settlement both read it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rules/BetType.h"

namespace rules {

inline constexpr std::size_t kBetTypeCount = Max;

enum class Kind { Big, Small, Odd, Even, AnyTriple, Triple, Pair, Domino, Total, Single };

struct Caption {
    std::string_view title;  // dice faces for the kinds that name faces
    std::string_view label;
    std::string_view detail;
};

struct Spot {
    eGameType type;
    std::string_view name;
    Kind kind;
    std::array<int, 2> faces;  // the faces the bet names, smaller first; 0 where none
    int total;                 // for a total, the sum it names; 0 otherwise
    Caption caption;
    std::int64_t pay;  // "to one": a winning stake s returns s + s x pay per win
};

// In bet-type order: entry i is the spot of type i.
[[nodiscard]] const std::array<Spot, kBetTypeCount>& Spots();

// The spot of a type from 0 to 51.
[[nodiscard]] const Spot& SpotOf(std::int32_t type);

// The spot spelt so ("big", "domino_12"), or none.
[[nodiscard]] const Spot* SpotNamed(std::string_view name);

// The name of a type; "Max" for 52 and "" for anything outside 0 to 52.
[[nodiscard]] std::string_view NameOf(std::int32_t type);

// A spot as a player reads it, for reports: "Big", "Any triple", "Triple 4-4-4", "Pair 2-2",
// "Combination 1-2", "Total 10", "Single 3".
[[nodiscard]] std::string PlainName(const Spot& spot);

}  // namespace rules
