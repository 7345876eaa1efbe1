// Where widgets sit: points and rectangles in the 1280x720 landscape design space, origin
// at the top left and y growing downwards. The window scales this space to its own size.
#pragma once

namespace ui {

inline constexpr float kDesignWidth = 1280.0f;
inline constexpr float kDesignHeight = 720.0f;

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    // Half-open, so two rectangles that share an edge never both contain a point of it.
    [[nodiscard]] constexpr bool Contains(Point point) const {
        return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height;
    }
    // Whether some area is inside both; sharing an edge is not overlapping.
    [[nodiscard]] constexpr bool Overlaps(const Rect& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height && other.y < y + height;
    }
    [[nodiscard]] constexpr Point Center() const { return {x + width / 2, y + height / 2}; }
    [[nodiscard]] constexpr float right() const { return x + width; }
    [[nodiscard]] constexpr float bottom() const { return y + height; }
    // The same rectangle moved in by margin on every side.
    [[nodiscard]] constexpr Rect Inset(float margin) const {
        return {x + margin, y + margin, width - 2 * margin, height - 2 * margin};
    }
    bool operator==(const Rect&) const = default;
};

}  // namespace ui
