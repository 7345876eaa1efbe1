// The table's art, painted by the program at the size it is shown: the felt, spot outlines,
// win marks, chips face-on and in a stack, dice faces with pips, panels, buttons, switches.
// Names are the ones the scene gives its sprites and buttons; an unknown name paints a
// plain rounded panel. tint multiplies the colours; opacity is left to the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/front/Raster.h"

namespace front {

// The colour of a chip kind, 1 (1,000) to 5 (10,000,000).
[[nodiscard]] Rgba ChipColor(int kind);
// What a chip of a kind says on its face: "1K" to "10M".
[[nodiscard]] std::string_view ChipValueText(int kind);
// An amount of chips in short, never above it: "250M", "25.3M", "1.23B", "999K".
[[nodiscard]] std::string ShortAmountText(std::int64_t amount);

inline constexpr Rgba kPipColor{0.1f, 0.1f, 0.13f, 1};
inline constexpr Rgba kRedPipColor{0.82f, 0.08f, 0.1f, 1};
inline constexpr Rgba kDieColor{0.97f, 0.96f, 0.93f, 1};

// Art names beyond the scene's: "stack1" to "stack5" (a chip seen from the side, for chip
// stacks), "die0" to "die6" (a die face; 0 is blank), "track" (a progress bar's groove).
// scale is output pixels per design unit, so lines keep their weight when scaled.
[[nodiscard]] Raster PaintArt(std::string_view art, int width, int height, float scale, Rgba tint);

// For a chip stack: the height of a side chip's image for its width, and of its top face.
[[nodiscard]] inline float StackChipHeight(float width) {
    return width * 0.64f;
}
[[nodiscard]] inline float StackChipFace(float width) {
    return width * 0.5f;
}

}  // namespace front
