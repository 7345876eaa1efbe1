// A line chart painted as art: the sprite's art names the points ("chart:" and levels from
// 0, the bottom, to 1000, the top, comma-separated), spread evenly from left to right.
#pragma once

#include <string_view>

#include "app/front/Raster.h"

namespace front {

// Paints the line of the levels in tint, lineWidth pixels wide, over a faint grid.
void PaintChart(Raster& raster, std::string_view levels, float lineWidth, Rgba tint);

}  // namespace front
