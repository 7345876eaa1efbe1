// Colours of widgets: red, green, blue and opacity, each from 0 to 1.
#pragma once

namespace ui {

struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    bool operator==(const Color&) const = default;
};

namespace colors {
inline constexpr Color White{1, 1, 1, 1};
inline constexpr Color Gray{0.5f, 0.5f, 0.5f, 1};
inline constexpr Color Red{1, 0, 0, 1};
inline constexpr Color Black{0, 0, 0, 1};
inline constexpr Color Clear{0, 0, 0, 0};
}  // namespace colors

}  // namespace ui
