// Colours read from a drawn frame (0xAARRGGBB pixels, row by row) in regions of the
// 1280x720 design space: means and counts, never a golden image.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/Geometry.h"

namespace testing_support {

// Channels run from 0 to 1. Brightness is their plain mean, with no weighting for the eye.
struct Rgb {
    float r = 0, g = 0, b = 0;
    [[nodiscard]] float brightness() const { return (r + g + b) / 3; }
};

// Alpha is dropped: 0xFFFF8000 gives r = 1, g = 128 / 255 (about 0.5) and b = 0.
inline Rgb ToRgb(std::uint32_t pixel) {
    return {static_cast<float>((pixel >> 16) & 0xFF) / 255,
            static_cast<float>((pixel >> 8) & 0xFF) / 255, static_cast<float>(pixel & 0xFF) / 255};
}

class Pixels {
public:
    Pixels() = default;
    // The vector must hold width * height pixels; the reads below index it by row and column
    // without checking its size.
    Pixels(int width, int height, std::vector<std::uint32_t> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] bool empty() const { return pixels_.empty(); }
    [[nodiscard]] const std::vector<std::uint32_t>& raw() const { return pixels_; }

    // Coordinates serve as pixel indices without scaling and are cut to whole pixels. The point
    // must lie inside the frame, since nothing is clipped here.
    [[nodiscard]] Rgb At(float x, float y) const {
        return ToRgb(pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                             static_cast<std::size_t>(x)]);
    }
    [[nodiscard]] Rgb Mean(const ui::Rect& rect) const {
        Rgb sum;
        int count = 0;
        ForEach(rect, [&](Rgb c) {
            sum.r += c.r;
            sum.g += c.g;
            sum.b += c.b;
            ++count;
        });
        // A region wholly outside the frame, or thinner than a pixel, may visit nothing; black is
        // returned instead of dividing by zero.
        if (count == 0) return {};
        const auto n = static_cast<float>(count);
        return {sum.r / n, sum.g / n, sum.b / n};
    }
    [[nodiscard]] int Count(const ui::Rect& rect, const std::function<bool(Rgb)>& match) const {
        int count = 0;
        ForEach(rect, [&](Rgb c) { count += match(c) ? 1 : 0; });
        return count;
    }

private:
    // Clips the region to the frame, so a rectangle may hang over an edge. Edges are cut to whole
    // pixels and the right and bottom ones are left out: x = 10.6 with right = 13.2 visits columns
    // 10, 11 and 12.
    void ForEach(const ui::Rect& rect, const std::function<void(Rgb)>& visit) const {
        for (int y = std::max(0, static_cast<int>(rect.y));
             y < static_cast<int>(rect.bottom()) && y < height_; ++y) {
            for (int x = std::max(0, static_cast<int>(rect.x));
                 x < static_cast<int>(rect.right()) && x < width_; ++x) {
                visit(ToRgb(pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                    static_cast<std::size_t>(x)]));
            }
        }
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
};

}  // namespace testing_support
