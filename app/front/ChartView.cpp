/*
 * Draws a list of levels as a smoothed line on a raster. The text is read into fractions from 0 to
 * 1, these are spread over the raster inside a margin of one line width, and a distance function
 * handed to Raster::Fill colours the pixels that lie close to a segment. The grid is painted
 * first, so the line lies over it.
 */
#include "app/front/ChartView.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace front {

namespace {

// An item that is not wholly a number, such as "12a" or an empty one, is dropped and takes no
// place on the chart. "1200" is clamped to 1000 and gives 1.0.
std::vector<float> Levels(std::string_view text) {
    std::vector<float> levels;
    while (!text.empty()) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        int level = 0;
        auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), level);
        if (error == std::errc() && end == item.data() + item.size()) {
            levels.push_back(static_cast<float>(std::clamp(level, 0, 1000)) / 1000.0f);
        }
        // Without the npos case, npos + 1 would wrap to 0 and the same text would be read for
        // ever.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    }
    return levels;
}

// t is the nearest place along the segment, clamped to its ends; a segment of no length is
// measured as a point.
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float length = dx * dx + dy * dy;
    const float t = length > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / length, 0.0f, 1.0f) : 0.0f;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

}  // namespace

void PaintChart(Raster& raster, std::string_view levels, float lineWidth, Rgba tint) {
    const std::vector<float> points = Levels(levels);
    const float width = static_cast<float>(raster.width()), height = static_cast<float>(raster.height());
    const float margin = lineWidth;
    // Quarter lines, faint, so the line reads against its ground.
    for (int quarter = 1; quarter < 4; ++quarter) {
        const float y = margin + (height - 2 * margin) * static_cast<float>(quarter) / 4;
        raster.Fill([y](float, float py) { return std::abs(py - y) - 0.5f; }, WithAlpha(tint, 0.15f));
    }
    if (points.empty()) return;
    std::vector<std::pair<float, float>> at;
    at.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const float share = points.size() > 1 ? static_cast<float>(i) / static_cast<float>(points.size() - 1) : 0.5f;
        at.emplace_back(margin + (width - 2 * margin) * share, margin + (height - 2 * margin) * (1 - points[i]));
    }
    // A lone point is doubled into a segment of no length, drawn as a dot; a single entry would
    // make last below -1 and leave no segment to measure.
    if (at.size() == 1) at.push_back(at.front());
    // The points are in order from left to right: only the segments near a pixel's column count.
    const float columnWidth = at.size() > 1 ? (width - 2 * margin) / static_cast<float>(at.size() - 1) : width;
    raster.Fill(
        [&](float x, float y) {
            // At position 5.4 the segments 3 to 7 are measured; segment i runs from point i to i +
            // 1, so the last is size - 2.
            const float position = columnWidth > 0 ? (x - margin) / columnWidth : 0;
            const auto last = static_cast<std::ptrdiff_t>(at.size()) - 2;
            const std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(position) - 2, 0, last);
            const std::ptrdiff_t end = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(position) + 2, 0, last);
            float nearest = std::numeric_limits<float>::max();
            for (std::ptrdiff_t i = first; i <= end; ++i) {
                const auto& a = at[static_cast<std::size_t>(i)];
                const auto& b = at[static_cast<std::size_t>(i) + 1];
                nearest = std::min(nearest, SegmentDistance(x, y, a.first, a.second, b.first, b.second));
            }
            return nearest - lineWidth / 2;
        },
        tint);
}

}  // namespace front
