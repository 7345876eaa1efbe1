/*
 * Paints the table's pictures in code. Shapes are functions of a pixel's position that return a
 * distance, negative inside and positive outside, paired with a fixed colour or a second function
 * that gives the colour there. PaintArt picks a painter by name and hands it a fresh raster; the
 * painters here keep no state and lay their layers from back to front, so the order of fills and
 * strokes matters. ToArgb turns a finished raster's floats into 32-bit pixels.
 */
#include "app/front/Art.h"

#include "app/front/ChartView.h"
#include "lang/Numbers.h"

#include <algorithm>
#include <array>
#include <numbers>
#include <string>
#include <utility>

namespace front {

std::vector<std::uint32_t> Raster::ToArgb() const {
    std::vector<std::uint32_t> out(pixels_.size());
    auto byte = [](float value) {
        // Clamping comes before rounding, so a channel above 1 becomes 255 rather than spilling
        // into its neighbour's bits. 0.5 gives 127.5, which rounds to 128.
        return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
    };
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        const Rgba& p = pixels_[i];
        out[i] = byte(p.a) << 24 | byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b);
    }
    return out;
}

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr Rgba kGold{0.96f, 0.8f, 0.33f, 1};

constexpr std::array<Rgba, 5> kChipColors{{
    {0.16f, 0.42f, 0.85f, 1},  // 1K blue
    {0.80f, 0.11f, 0.14f, 1},  // 10K red
    {0.13f, 0.13f, 0.15f, 1},  // 100K black
    {0.52f, 0.20f, 0.68f, 1},  // 1M purple
    {0.96f, 0.58f, 0.08f, 1},  // 10M orange
}};
constexpr std::array<std::string_view, 5> kChipTexts{"1K", "10K", "100K", "1M", "10M"};

// The tint's alpha is ignored: the result keeps the opacity of color.
Rgba Tinted(Rgba color, Rgba tint) {
    return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a};
}

// A deterministic grain in -1..1 for each pixel.
float Grain(int x, int y) {
    // Unsigned arithmetic wraps by definition, so a pixel gets the same grain at each painting and
    // the felt does not shimmer when it is painted again.
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 16 bits map 0 to -1 and 65535 to 1.
    return static_cast<float>(h & 0xFFFF) / 32767.5f - 1;
}

void PaintFelt(Raster& raster, Rgba tint) {
    const float cx = static_cast<float>(raster.width()) / 2,
                cy = static_cast<float>(raster.height()) * 0.45f;
    // The distance to the top corners, where d is about 1 and the light has dropped from 1.18 to
    // 0.68 before grain. The centre sits above the middle, so the bottom corners lie a little
    // farther away and come out darker.
    const float reach = std::hypot(cx, cy);
    for (int y = 0; y < raster.height(); ++y) {
        for (int x = 0; x < raster.width(); ++x) {
            float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / reach;
            float light = 1.18f - 0.5f * d * d + 0.025f * Grain(x, y);
            raster.Blend(x, y, WithAlpha(Shade(tint, light), 1), 1);
        }
    }
}

// Centre and half extents in pixels, the form RoundRectDistance is called with.
struct Box {
    float cx, cy, hw, hh;
};
// A 100 by 40 raster with the default inset gives the centre (50, 20) and half extents 49.5 and
// 19.5, which leaves half a pixel free on each side.
Box Whole(const Raster& raster, float inset = 0.5f) {
    float w = static_cast<float>(raster.width()), h = static_cast<float>(raster.height());
    return {w / 2, h / 2, w / 2 - inset, h / 2 - inset};
}

// The lambda captures by value, so the shape stays usable after this call's parameters are gone.
auto RoundRect(Box box, float radius) {
    return [=](float x, float y) {
        return RoundRectDistance(x, y, box.cx, box.cy, box.hw, box.hh, radius);
    };
}

// Vertical light: brighter at the top, darker at the bottom.
auto Gradient(Rgba top, Rgba bottom, float height) {
    return [=](float, float y) { return Mix(top, bottom, std::clamp(y / height, 0.0f, 1.0f)); };
}

void PaintPanel(Raster& raster, float scale, Rgba tint) {
    Box box = Whole(raster);
    // The cap is for low panels: at scale 1, a raster 20 pixels high has box.hh 9.5 and gets a
    // radius of 4.75 instead of 12.
    float radius = std::min(12 * scale, box.hh / 2);
    float h = static_cast<float>(raster.height());
    raster.Fill(RoundRect(box, radius), Gradient(Shade(tint, 1.25f), Shade(tint, 0.8f), h));
    raster.Stroke(RoundRect(box, radius), std::max(1.0f, 2 * scale), WithAlpha(kGold, 0.75f));
}

void PaintSpot(Raster& raster, float scale, Rgba tint) {
    Box box = Whole(raster);
    float radius = std::min(8 * scale, box.hh / 2);
    // At 7% opacity the inside is a mere hint of colour; the outline carries the shape.
    raster.Fill(RoundRect(box, radius), WithAlpha(tint, 0.07f));
    raster.Stroke(RoundRect(box, radius), std::max(1.0f, 1.6f * scale), WithAlpha(tint, 0.9f));
}

void PaintWinMark(Raster& raster, float scale, Rgba tint) {
    Box box = Whole(raster);
    float radius = std::min(8 * scale, box.hh / 2);
    auto shape = RoundRect(box, radius);
    Rgba gold = Tinted({1, 0.86f, 0.36f, 1}, tint);
    float glow = 14 * scale;
    raster.Fill(shape, [&](float x, float y) {
        // The shape is negative inside, so this runs from 0 at the edge to 1 at a depth of glow.
        // The opacity falls with it from 0.9 to 0.5 and stays there towards the middle.
        float inside = std::clamp(-shape(x, y) / glow, 0.0f, 1.0f);
        return WithAlpha(gold, 0.5f + 0.4f * (1 - inside));
    });
    raster.Stroke(shape, std::max(2.0f, 3.5f * scale), Tinted({1, 0.95f, 0.7f, 1}, tint));
}

void PaintChipOutline(Raster& raster, float scale, Rgba tint) {
    Box box = Whole(raster);
    float line = std::max(2.0f, 4 * scale), glow = 3 * scale;
    // Leaves room for the halo. In a 100-pixel square at scale 1 the ring covers radii 42.5 to
    // 46.5 and the halo ends at 49.5, the edge of the box.
    float radius = std::min(box.hw, box.hh) - glow;
    auto ring = [=](float x, float y) {
        // Measured from the ring's middle line, so both the hole and the surroundings count as
        // outside.
        return std::abs(CircleDistance(x, y, box.cx, box.cy, radius - line / 2)) - line / 2;
    };
    // Subtracting glow widens the ring both ways for the halo, whose opacity fades from 0.6 to 0.
    // The solid ring goes on afterwards and covers the halo's strongest part.
    raster.Fill([&](float x, float y) { return ring(x, y) - glow; },
                [&](float x, float y) {
                    float out = std::clamp(ring(x, y) / glow, 0.0f, 1.0f);
                    return WithAlpha(tint, 0.6f * (1 - out));
                });
    raster.Fill(ring, WithAlpha(Shade(tint, 1.1f), 1));
}

// Distance to one of the six light inserts on a chip's rim, in units of the radius.
float InsertDistance(float u, float v, float inner) {
    float r = std::hypot(u, v);
    // Turning by half a sector centres an insert on angle 0.
    float angle = std::atan2(v, u) + kPi / 6;
    float sector = kPi / 3;
    // atan2 can be negative and fmod keeps the sign of its dividend, so a full turn is added
    // first. Angle 0 falls 30 degrees into its 60-degree sector, which gives offset 0.
    float offset = std::fmod(angle + 2 * kPi, sector) - sector / 2;
    // Twelve degrees to each side, so an insert takes 24 of every 60 degrees.
    float halfWidth = sector * 0.2f;
    // A point is inside only if all three parts are negative: beyond the inner radius, within the
    // rim and close enough to the insert's middle. Multiplying by r turns the angle into arc
    // length, the same unit as the other two.
    return std::max(std::max(inner - r, r - 1), (std::abs(offset) - halfWidth) * r);
}

void PaintChipFace(Raster& raster, float scale, int kind, Rgba tint) {
    Box box = Whole(raster);
    float radius = std::min(box.hw, box.hh);
    Rgba base = Tinted(ChipColor(kind), tint);
    Rgba light = Tinted(Rgba{0.97f, 0.96f, 0.92f, 1}, tint);
    auto disc = [=](float x, float y) { return CircleDistance(x, y, box.cx, box.cy, radius); };
    raster.Fill(disc, [&](float x, float y) {
        // Light from the upper left: about 1.30 on that rim, 1.12 at the centre and 0.94 on the
        // lower right rim.
        float shade = 1.12f - 0.25f * ((x - box.cx) + (y - box.cy)) / (2 * radius);
        return Shade(base, shade);
    });
    raster.Fill(
        [&](float x, float y) {
            // InsertDistance works on a unit circle; multiplying by radius brings its result back
            // to pixels.
            return InsertDistance((x - box.cx) / radius, (y - box.cy) / radius, 0.74f) * radius;
        },
        light);
    raster.Stroke(
        [&](float x, float y) { return CircleDistance(x, y, box.cx, box.cy, radius * 0.66f); },
        std::max(1.0f, radius * 0.05f), WithAlpha(light, 0.9f));
    raster.Fill(
        [&](float x, float y) { return CircleDistance(x, y, box.cx, box.cy, radius * 0.6f); },
        WithAlpha(Shade(base, 1.12f), 1));
    raster.Stroke(disc, std::max(1.0f, 0.8f * scale), Rgba{0, 0, 0, 0.45f});
}

void PaintStackChip(Raster& raster, int kind, Rgba tint) {
    float w = static_cast<float>(raster.width());
    float rx = w / 2 - 0.5f, ry = StackChipFace(w) / 2 - 0.5f, thickness = w * 0.14f;
    // These must agree with StackChipHeight. For a width of 100, ry is 24.5, top 25 and bottom 39,
    // so the lower ellipse ends at 63.5 in an image 64 high.
    float cx = w / 2, top = ry + 0.5f, bottom = top + thickness;
    Rgba base = Tinted(ChipColor(kind), tint);
    Rgba light = Tinted(Rgba{0.97f, 0.96f, 0.92f, 1}, tint);
    auto side = [=](float x, float y) {
        float band = std::max(std::abs(x - cx) - rx, std::max(top - y, y - bottom));
        // The smaller distance joins two shapes: the straight band between the two ellipse centres
        // and the lower ellipse that rounds it off.
        return std::min(band, EllipseDistance(x, y, cx, bottom, rx, ry));
    };
    raster.Fill(side, [&](float x, float) {
        // Reads x as a place on the near half of a cylinder, an angle from 0 to pi, so stripes
        // narrow towards the sides; sin(6 * around) puts three on that half. The clamp keeps acos
        // from returning NaN just outside the rim.
        float around = std::acos(std::clamp((x - cx) / rx, -1.0f, 1.0f));
        bool stripe = std::sin(6 * around) > 0.45f;
        return stripe ? Shade(light, 0.8f) : Shade(base, 0.68f);
    });
    auto face = [=](float x, float y) { return EllipseDistance(x, y, cx, top, rx, ry); };
    raster.Fill(face, base);
    // Dividing by rx and ry turns the ellipse into a unit circle, so the inserts are flattened
    // along with the face.
    raster.Fill(
        [&](float x, float y) { return InsertDistance((x - cx) / rx, (y - top) / ry, 0.72f) * ry; },
        light);
    raster.Fill(
        [&](float x, float y) { return EllipseDistance(x, y, cx, top, rx * 0.58f, ry * 0.58f); },
        Shade(base, 1.15f));
    raster.Stroke(face, 1, Rgba{0, 0, 0, 0.35f});
    raster.Stroke(side, 1, Rgba{0, 0, 0, 0.45f});
}

void PaintDie(Raster& raster, float scale, int face) {
    Box box = Whole(raster);
    float size = 2 * std::min(box.hw, box.hh);
    auto body = RoundRect(box, size * 0.2f);
    float h = static_cast<float>(raster.height());
    raster.Fill(body, Gradient(kDieColor, Shade(kDieColor, 0.82f), h));
    raster.Stroke(body, std::max(1.0f, 0.8f * scale), Rgba{0.3f, 0.3f, 0.3f, 0.55f});
    static constexpr float kNear = 0.27f, kMid = 0.5f, kFar = 0.73f;
    struct Pip {
        float x, y;
    };
    // Pip centres are fractions of the die's size, counted from its upper left corner. A face
    // outside 1 to 6 leaves the list empty and the die blank.
    std::vector<Pip> pips;
    switch (face) {
        case 1:
            pips = {{kMid, kMid}};
            break;
        case 2:
            pips = {{kNear, kNear}, {kFar, kFar}};
            break;
        case 3:
            pips = {{kNear, kNear}, {kMid, kMid}, {kFar, kFar}};
            break;
        case 4:
            pips = {{kNear, kNear}, {kFar, kNear}, {kNear, kFar}, {kFar, kFar}};
            break;
        case 5:
            pips = {{kNear, kNear}, {kFar, kNear}, {kMid, kMid}, {kNear, kFar}, {kFar, kFar}};
            break;
        case 6:
            pips = {{kNear, kNear}, {kFar, kNear}, {kNear, kMid},
                    {kFar, kMid},   {kNear, kFar}, {kFar, kFar}};
            break;
        default:
            break;
    }
    // As on the dice of a Sic Bo table, the one and the four are red.
    Rgba color = face == 1 || face == 4 ? kRedPipColor : kPipColor;
    float radius = size * (face == 1 ? 0.13f : 0.085f);
    float left = box.cx - size / 2, topEdge = box.cy - size / 2;
    for (Pip pip : pips) {
        float px = left + pip.x * size, py = topEdge + pip.y * size;
        raster.Fill([&](float x, float y) { return CircleDistance(x, y, px, py, radius); },
                    [&](float x, float y) {
                        // Brightness falls from 1.25 in the middle of a pip to 0.85 at its rim.
                        return Shade(color, 1.25f - 0.4f * std::hypot(x - px, y - py) / radius);
                    });
    }
}

void PaintButton(Raster& raster, float scale, Rgba top, Rgba bottom, float roundness, Rgba tint) {
    Box box = Whole(raster);
    // Roundness is a share of half the height: 1, as the toggle uses, makes fully round ends.
    float radius = box.hh * roundness;
    float h = static_cast<float>(raster.height());
    auto shape = RoundRect(box, radius);
    raster.Fill(shape, Gradient(Tinted(top, tint), Tinted(bottom, tint), h));
    // Reaches from 0.92 to 0.08 of the half height above the centre, so the sheen stays in the
    // upper half.
    Box shine{box.cx, box.cy - box.hh * 0.5f, box.hw - 3 * scale, box.hh * 0.42f};
    raster.Fill(RoundRect(shine, radius * 0.8f), Rgba{1, 1, 1, 0.1f});
    raster.Stroke(shape, std::max(1.5f, 2.2f * scale), Tinted(kGold, tint));
}

void PaintStrip(Raster& raster, float scale, Rgba tint) {
    float h = static_cast<float>(raster.height());
    for (int y = 0; y < raster.height(); ++y) {
        float t = (static_cast<float>(y) + 0.5f) / h;
        // Fades in over the top 14% of the height and out over the bottom 14%.
        float edge = std::clamp(std::min(t, 1 - t) / 0.14f, 0.0f, 1.0f);
        // The gold lines lie just inside the fade, where the strip is already opaque. With 100
        // rows at scale 1 the upper one takes rows 15 and 16.
        bool line = std::abs(t - 0.16f) * h < scale || std::abs(t - 0.84f) * h < scale;
        for (int x = 0; x < raster.width(); ++x) {
            raster.Blend(x, y, WithAlpha(tint, edge), 1);
            if (line) raster.Blend(x, y, WithAlpha(kGold, 0.85f), 1);
        }
    }
}

}  // namespace

Rgba ChipColor(int kind) {
    // Kinds outside 1 to 5 get grey instead of an index past the array.
    if (kind < 1 || kind > 5) return {0.5f, 0.5f, 0.5f, 1};
    return kChipColors[static_cast<std::size_t>(kind - 1)];
}

std::string_view ChipValueText(int kind) {
    if (kind < 1 || kind > 5) return "";
    return kChipTexts[static_cast<std::size_t>(kind - 1)];
}

std::string ShortAmountText(std::int64_t amount) {
    return lang::EnglishCompact(amount);
}

Raster PaintArt(std::string_view art, int width, int height, float scale, Rgba tint) {
    Raster raster(width, height);
    // Needed by the branches that fill with tint as it is, such as the track and the bar, which
    // come out opaque this way.
    tint.a = 1;
    // Matches the prefix followed by exactly one character and returns its digit, or -1. "chip3"
    // gives 3, while "chip6" and "chip12" give -1 and end at the fallback.
    auto numbered = [&](std::string_view prefix, int low, int high) {
        if (art.size() != prefix.size() + 1 || !art.starts_with(prefix)) return -1;
        int n = art.back() - '0';
        return n >= low && n <= high ? n : -1;
    };
    if (art == "felt") {
        PaintFelt(raster, tint);
    } else if (art == "spot") {
        PaintSpot(raster, scale, tint);
    } else if (art == "win_mark") {
        PaintWinMark(raster, scale, tint);
    } else if (art == "chip_outline") {
        PaintChipOutline(raster, scale, tint);
    } else if (int chip = numbered("chip", 1, 5); chip > 0) {
        PaintChipFace(raster, scale, chip, tint);
    } else if (int stack = numbered("stack", 1, 5); stack > 0) {
        PaintStackChip(raster, stack, tint);
    } else if (int die = numbered("die", 0, 6); die >= 0) {
        // No tint is passed: dice keep their fixed colours.
        PaintDie(raster, scale, die);
    } else if (art == "panel" || art == "dice_tray") {
        PaintPanel(raster, scale, tint);
    } else if (art == "button") {
        PaintButton(raster, scale, {0.16f, 0.3f, 0.5f, 1}, {0.06f, 0.13f, 0.26f, 1}, 0.35f, tint);
    } else if (art == "button_roll") {
        PaintButton(raster, scale, {0.9f, 0.22f, 0.14f, 1}, {0.52f, 0.05f, 0.05f, 1}, 0.28f, tint);
    } else if (art == "toggle") {
        PaintButton(raster, scale, {0.1f, 0.42f, 0.26f, 1}, {0.04f, 0.22f, 0.13f, 1}, 1.0f, tint);
    } else if (art == "strip") {
        PaintStrip(raster, scale, tint);
    } else if (art == "track") {
        Box box = Whole(raster);
        raster.Fill(RoundRect(box, box.hh), tint);
    } else if (art.starts_with("chart:")) {
        PaintChart(raster, art.substr(6), 2 * scale, tint);
    } else if (art == "bar") {
        // A constant -1 puts every pixel inside, so the bar fills its raster to the corners.
        raster.Fill([](float, float) { return -1.0f; }, tint);
        float h = static_cast<float>(raster.height());
        // A line as thick as scale, centred that far above the bottom: with height 40 and scale 2
        // it runs from 37 to 39.
        raster.Fill([&](float, float y) { return std::abs(y - h + scale) - scale / 2; },
                    WithAlpha(kGold, 0.6f));
    } else {
        Box box = Whole(raster);
        raster.Fill(RoundRect(box, std::min(4 * scale, box.hh)), tint);
    }
    return raster;
}

}  // namespace front
