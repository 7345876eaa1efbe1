// A small software canvas on which the game's art is painted once, at the size it is
// shown, before it becomes a texture. Shapes are given by signed distances in pixels
// (negative inside), so every edge is smoothed over one pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/Color.h"

namespace front {

// Red, green, blue and opacity, each from 0 to 1, not premultiplied: the widgets' colours.
using Rgba = ui::Color;

[[nodiscard]] inline Rgba Mix(Rgba from, Rgba to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}
[[nodiscard]] inline Rgba Shade(Rgba color, float factor) {
    return {std::clamp(color.r * factor, 0.0f, 1.0f), std::clamp(color.g * factor, 0.0f, 1.0f),
            std::clamp(color.b * factor, 0.0f, 1.0f), color.a};
}
[[nodiscard]] inline Rgba WithAlpha(Rgba color, float alpha) {
    color.a = alpha;
    return color;
}

[[nodiscard]] inline float RoundRectDistance(float x, float y, float centerX, float centerY,
                                             float halfWidth, float halfHeight, float radius) {
    radius = std::min({radius, halfWidth, halfHeight});
    float qx = std::abs(x - centerX) - halfWidth + radius;
    float qy = std::abs(y - centerY) - halfHeight + radius;
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

[[nodiscard]] inline float CircleDistance(float x, float y, float centerX, float centerY,
                                          float radius) {
    return std::hypot(x - centerX, y - centerY) - radius;
}

// Close to the true distance for the flat ellipses of a chip seen from the side.
[[nodiscard]] inline float EllipseDistance(float x, float y, float centerX, float centerY,
                                           float radiusX, float radiusY) {
    float nx = (x - centerX) / radiusX, ny = (y - centerY) / radiusY;
    float length = std::hypot(nx, ny);
    if (length < 1e-6f) return -std::min(radiusX, radiusY);
    float gradient = std::hypot(nx / radiusX, ny / radiusY);
    return length * (length - 1) / std::max(gradient, 1e-6f);
}

class Raster {
public:
    Raster(int width, int height)
        : width_(std::max(width, 1)),
          height_(std::max(height, 1)),
          pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                  Rgba{0, 0, 0, 0}) {}

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] Rgba At(int x, int y) const { return pixels_[Index(x, y)]; }

    // Paints color over the pixel, covering the given share of it.
    void Blend(int x, int y, Rgba color, float coverage) {
        float alpha = color.a * std::clamp(coverage, 0.0f, 1.0f);
        if (alpha <= 0) return;
        Rgba& under = pixels_[Index(x, y)];
        float out = alpha + under.a * (1 - alpha);
        if (out <= 0) return;
        auto over = [&](float top, float bottom) {
            return (top * alpha + bottom * under.a * (1 - alpha)) / out;
        };
        under = {over(color.r, under.r), over(color.g, under.g), over(color.b, under.b), out};
    }

    // Paints the shape whose signed distance is distance(x, y), each pixel in paint(x, y),
    // where x and y are the pixel's centre.
    template <class Distance, class Paint>
    void Fill(Distance distance, Paint paint) {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                float coverage = 0.5f - distance(px, py);
                if (coverage > 0) Blend(x, y, paint(px, py), coverage);
            }
        }
    }
    template <class Distance>
    void Fill(Distance distance, Rgba color) {
        Fill(distance, [color](float, float) { return color; });
    }
    // A line of the given width along the shape's edge, inside it.
    template <class Distance>
    void Stroke(Distance distance, float lineWidth, Rgba color) {
        Fill([&](float x,
                 float y) { return std::abs(distance(x, y) + lineWidth / 2) - lineWidth / 2; },
             color);
    }

    // 0xAARRGGBB, straight alpha.
    [[nodiscard]] std::vector<std::uint32_t> ToArgb() const;

private:
    [[nodiscard]] std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_;
    int height_;
    std::vector<Rgba> pixels_;
};

}  // namespace front
