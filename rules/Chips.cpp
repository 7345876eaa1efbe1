/*
 * Converts between a stake and the text of its chip stack. Writing takes chips greedily from the
 * largest kind down; reading adds the chips up again, accepts the bracketed count for any kind and
 * holds the amount at the 64-bit maximum instead of overflowing.
 */
#include "rules/Chips.h"

#include <limits>

namespace rules {

std::string ChipText(std::int64_t amount) {
    std::string text;
    std::int64_t rest = amount;
    // Zero and negative amounts give an empty text. Since each kind is worth ten of the one below,
    // greedy is also fewest: 23,000 becomes "22111".
    for (std::int32_t kind = kChipKinds; kind >= 1 && rest > 0; --kind) {
        const std::int64_t count = rest / ChipValue(kind);
        rest %= ChipValue(kind);
        const char chip = static_cast<char>('0' + kind);
        // Only kind 5 can get here, as a remainder leaves at most 9 of any smaller kind:
        // 210,000,000 becomes "5(21)".
        if (count > kMostLargestChips) {
            text += chip;
            text += '(';
            text += std::to_string(count);
            text += ')';
        } else {
            text.append(static_cast<std::size_t>(count), chip);
        }
    }
    return text;
}

ChipCount ReadChipText(std::string_view text) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    ChipCount chips;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '1' || c > '0' + kChipKinds) continue;
        const std::int32_t kind = c - '0';
        std::int64_t count = 1;
        if (i + 1 < text.size() && text[i + 1] == '(') {
            count = 0;
            for (i += 2; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                // A count past what any stake holds stops growing; the amount is held at the top.
                if (count < (kMost - 9) / 10) count = count * 10 + (text[i] - '0');
            }
            if (i >= text.size() || text[i] != ')') --i;  // unclosed: read on from where the digits end
        }
        chips.byKind[static_cast<std::size_t>(kind)] += count;
        const std::int64_t value = ChipValue(kind);
        // Dividing the room left by the chip's value tests for overflow before the multiplication
        // could cause it.
        chips.amount = count > (kMost - chips.amount) / value ? kMost : chips.amount + count * value;
    }
    return chips;
}

}  // namespace rules
