/*
 * Draws the scene's widgets into the window, repainting just what changed since the last frame
 * where it can. Draw turns the visible widgets into records of a state hash and pixel bounds,
 * compares them with the records of the last frame, and repaints the regions that differ, or the
 * whole picture when too much changed or none is kept. The kept picture is a target texture, or
 * the window's own pixels when drawing goes straight there. Measuring and drawing share layout_,
 * which Draw refreshes first, so sizes asked for between frames are those of the last Draw.
 */
#include "app/front/SceneView.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "app/front/Art.h"
#include "ui/Geometry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "lang/Numbers.h"
#include "rules/Chips.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"
#include "ui/Sprite.h"

namespace front {
namespace {

// Mixes bytes in the manner of FNV-1a: xor the byte in, then multiply. The result depends on the
// order and the exact bytes of what is added. Two different states could in principle share a
// hash, and that change would then go undrawn.
class Hasher {
public:
    // Hashes the value's raw bytes, which suits numbers and enums. A type that has padding or
    // points to its data needs its own overload, as the string does below.
    template <class T>
    void Add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes) hash_ = (hash_ ^ byte) * 1099511628211ull;
    }
    void Add(const std::string& text) {
        // The length goes in first so that neighbouring texts cannot run together: "ab" then "c"
        // differs from "a" then "bc".
        Add(text.size());
        for (char c : text) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    void Add(const ui::Color& color) {
        Add(color.r);
        Add(color.g);
        Add(color.b);
        Add(color.a);
    }
    void Add(const ui::Rect& rect) {
        Add(rect.x);
        Add(rect.y);
        Add(rect.width);
        Add(rect.height);
    }
    [[nodiscard]] std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 1469598103934665603ull;
};

// Clamps to 0..1 and rounds to the nearest step: 0.5 gives 127.5 and so 128, while 1.2 gives 255.
Uint8 Byte(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

// A button's caption takes the button's look: a disabled chip is dimmed as a whole.
ui::Color ShownColor(const ui::Label& label) {
    ui::Color color = label.color;
    const engine::GameObject* parent = label.gameObject().parent();
    if (const ui::Button* button =
            parent != nullptr ? parent->GetComponent<ui::Button>() : nullptr) {
        const ui::Color look = button->color();
        // Channel by channel, opacity included: a caption at 0.8 on a button at 0.5 is shown at
        // 0.4.
        color = {color.r * look.r, color.g * look.g, color.b * look.b, color.a * look.a};
    }
    return color;
}

// The cast is not checked, so the caller must have tested that the widget is an InputBlocker. The
// rectangle is compared in design units, before any scaling, and may reach beyond the table.
bool CoversTheTable(const ui::Widget& widget) {
    const ui::Rect& rect = widget.rect;
    return static_cast<const ui::InputBlocker&>(widget).color.a >= 1 && rect.x <= 0 && rect.y <= 0 &&
           rect.x + rect.width >= ui::kDesignWidth && rect.y + rect.height >= ui::kDesignHeight;
}

// The label's text without markup, for the chip and dice fonts.
std::string PlainText(const ui::Label& label) {
    std::string plain;
    for (const ui::TextRun& run : label.Runs()) plain += run.text;
    return plain;
}

// The colour, opacity and blend mode stay on an SDL texture after the copy, and cached textures
// are shared between widgets, so they are set anew here whatever the last user left. Blending is
// skipped when neither the picture nor the opacity asks for it.
void Copy(SDL_Renderer* renderer, const Texture& texture, float x, float y, float w, float h,
          Uint8 r = 255, Uint8 g = 255, Uint8 b = 255, Uint8 a = 255) {
    if (texture.texture == nullptr || a == 0) return;
    SDL_SetTextureColorMod(texture.texture, r, g, b);
    SDL_SetTextureAlphaMod(texture.texture, a);
    SDL_SetTextureBlendMode(texture.texture,
                            texture.opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_FRect dest{x, y, w, h};
    SDL_RenderCopyF(renderer, texture.texture, nullptr, &dest);
}

}  // namespace

SceneView::SceneView(Window& window) : window_(window), textures_(window.renderer()) {}

// An SDL texture goes with its renderer, so the window must outlive this view.
SceneView::~SceneView() {
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
}

// Rounds the edges rather than the size, so widgets that share an edge in design units share it in
// pixels, with no gap or overlap. At scale 1.5 without offset, x 1 to 2 becomes 2 to 3 and x 2 to
// 3 becomes 3 to 5: the widths differ, but the edge at 3 is common.
SceneView::PixelRect SceneView::ToPixels(const ui::Rect& rect) const {
    const float s = layout_.scale;
    int x0 = static_cast<int>(std::lround(rect.x * s + layout_.offsetX));
    int y0 = static_cast<int>(std::lround(rect.y * s + layout_.offsetY));
    int x1 = static_cast<int>(std::lround((rect.x + rect.width) * s + layout_.offsetX));
    int y1 = static_cast<int>(std::lround((rect.y + rect.height) * s + layout_.offsetY));
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// The comparisons are strict, so rectangles that merely touch, such as 0 to 10 and 10 to 20, do
// not overlap.
bool SceneView::PixelRect::Overlaps(const PixelRect& other) const {
    return x < other.x + other.w && other.x < x + w && y < other.y + other.h && other.y < y + h;
}

// The smallest rectangle around both, which may take in pixels that belong to neither.
SceneView::PixelRect SceneView::PixelRect::Union(const PixelRect& other) const {
    int left = std::min(x, other.x), top = std::min(y, other.y);
    int right = std::max(x + w, other.x + other.w), bottom = std::max(y + h, other.y + other.h);
    return {left, top, right - left, bottom - top};
}

// Hashes what decides how the widget looks. A property that a Draw method starts to use must be
// added here too, or a change to it leaves the old picture on the screen. A tap area adds nothing
// of its own because it draws nothing. The casts here and in DrawWidget rely on kind() naming the
// widget's real class.
std::uint64_t SceneView::StateOf(const ui::Widget& widget) const {
    Hasher hash;
    hash.Add(widget.kind());
    hash.Add(widget.rect);
    hash.Add(widget.depth);
    switch (widget.kind()) {
        case ui::WidgetKind::Label: {
            const auto& label = static_cast<const ui::Label&>(widget);
            hash.Add(label.revision());
            // The shown colour, not the label's own: a button that dims changes its caption
            // without touching the label.
            hash.Add(ShownColor(label));
            hash.Add(label.fontSize);
            hash.Add(label.align);
            hash.Add(label.font);
            break;
        }
        case ui::WidgetKind::Sprite: {
            const auto& sprite = static_cast<const ui::Sprite&>(widget);
            hash.Add(sprite.art);
            hash.Add(sprite.color);
            // DrawSprite narrows the art by this angle, so a turning sprite counts as changed.
            hash.Add(sprite.gameObject().eulerAngles.y);
            break;
        }
        case ui::WidgetKind::Button: {
            const auto& button = static_cast<const ui::Button&>(widget);
            hash.Add(button.art);
            hash.Add(button.color());
            break;
        }
        case ui::WidgetKind::ProgressBar: {
            const auto& bar = static_cast<const ui::ProgressBar&>(widget);
            hash.Add(bar.fill());
            hash.Add(bar.backgroundColor);
            hash.Add(bar.foregroundColor);
            break;
        }
        case ui::WidgetKind::InputBlocker:
            hash.Add(static_cast<const ui::InputBlocker&>(widget).color);
            break;
        case ui::WidgetKind::TapArea:
            break;
    }
    return hash.value();
}

// The bounds must hold whatever the widget paints: Changes repaints no more than these, and
// DrawRegion skips widgets whose bounds miss the region. A label of font size 20 at scale 1.5 gets
// 48 extra pixels above and below. The last line adds two pixels on each side.
SceneView::PixelRect SceneView::BoundsOf(const ui::Widget& widget) const {
    PixelRect box = ToPixels(widget.rect);
    if (widget.kind() == ui::WidgetKind::Label) {
        const auto& label = static_cast<const ui::Label&>(widget);
        // Text and dice may stand taller than their label; a chip stack stays inside it.
        const int tall = static_cast<int>(std::ceil(label.fontSize * layout_.scale * 1.6f));
        box.y -= tall;
        box.h += 2 * tall;
    }
    return {box.x - 2, box.y - 2, box.w + 4, box.h + 4};
}

// Matches this frame's widgets to the last frame's by sequence and gathers the bounds of those
// that are new, changed or gone. An empty list means nothing changed; no value means that more
// than half of the output would be repainted, so the caller should draw it whole.
std::optional<std::vector<SceneView::PixelRect>> SceneView::Changes(
    const std::vector<Shown>& now) const {
    std::vector<PixelRect> regions;
    auto add = [&](PixelRect rect) {
        // Overlapping regions become one, so no pixel is drawn twice.
        for (bool merged = true; merged;) {
            // A rectangle that has grown may now reach regions it missed before, so the scan
            // starts over after each merge. Each merge removes one region, so this ends.
            merged = false;
            for (std::size_t i = 0; i < regions.size(); ++i) {
                if (!regions[i].Overlaps(rect)) continue;
                rect = rect.Union(regions[i]);
                regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
        regions.push_back(rect);
    };
    std::size_t before = 0;
    std::vector<bool> seen(last_.size(), false);
    for (const Shown& item : now) {
        // Widgets keep their order from frame to frame, so the last frame's match is near.
        std::size_t match = before;
        while (match < last_.size() && last_[match].sequence != item.sequence) ++match;
        if (match == last_.size()) {
            // Not found further on, so the widget may have moved back in the order: search from
            // the start before taking it for new.
            match = 0;
            while (match < last_.size() && last_[match].sequence != item.sequence) ++match;
        }
        if (match == last_.size()) {
            add(item.bounds);
            continue;
        }
        seen[match] = true;
        // With an unchanged order the next search succeeds at its first comparison.
        before = match + 1;
        if (last_[match].state != item.state) {
            // Both places are repainted: the new one to show the widget, the old one to uncover
            // what lay under it.
            add(item.bounds);
            add(last_[match].bounds);
        }
    }
    for (std::size_t i = 0; i < last_.size(); ++i) {
        // Gone since the last frame, so what it covered must be drawn again.
        if (!seen[i]) add(last_[i].bounds);
    }
    // The regions do not overlap, so their areas simply add up. On an output of 1920 by 1080,
    // which is 2073600 pixels, more than 1036800 to repaint means a full draw.
    long long area = 0;
    for (const PixelRect& region : regions) area += region.area();
    if (area * 2 > static_cast<long long>(layout_.outputWidth) * layout_.outputHeight)
        return std::nullopt;
    return regions;
}

// Makes sure that frame_ is a target texture of the output's size. False when the renderer cannot
// draw into textures or none could be made; Draw then paints straight to the window and keeps
// nothing.
bool SceneView::EnsureFrameTexture() {
    SDL_Renderer* renderer = window_.renderer();
    if (!SDL_RenderTargetSupported(renderer)) return false;
    if (frame_ != nullptr && frameWidth_ == layout_.outputWidth &&
        frameHeight_ == layout_.outputHeight) {
        return true;
    }
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
    // In the window's own format the kept picture is shown by a plain copy.
    Uint32 format = SDL_GetWindowPixelFormat(window_.window());
    // A 16-bit window format would cost the kept picture colours, so it is kept in ARGB8888 unless
    // the window has 24 bits of colour in four bytes.
    if (SDL_BITSPERPIXEL(format) != 24 || SDL_BYTESPERPIXEL(format) != 4)
        format = SDL_PIXELFORMAT_ARGB8888;
    frame_ = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_TARGET, layout_.outputWidth,
                               layout_.outputHeight);
    frameWidth_ = layout_.outputWidth;
    frameHeight_ = layout_.outputHeight;
    // The new texture holds no picture yet, so the next draw must be a full one.
    haveFrame_ = false;
    if (frame_ != nullptr) SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
    return frame_ != nullptr;
}

// Measures the widgets, then repaints everything, some regions or nothing. The layout is taken
// first because ToPixels, and through it the states' bounds and the drawing, depends on it.
void SceneView::Draw(engine::Engine& engine) {
    SDL_Renderer* renderer = window_.renderer();
    const Layout before = layout_;
    layout_ = window_.layout();
    // Nothing can be drawn, as in a window without area. layout_ is already replaced by then, so
    // the next usable size differs from it and drops the kept picture.
    if (layout_.outputWidth <= 0 || layout_.outputHeight <= 0) return;
    if (!(layout_ == before)) haveFrame_ = false;
    std::vector<ui::Widget*> order = ui::Canvas::DrawOrder(engine);
    // What lies under an opaque blocker over the whole table is not seen, so not drawn:
    // the loading panel's first frame costs the panel alone.
    auto cover = std::find_if(order.rbegin(), order.rend(), [](const ui::Widget* widget) {
        return widget->kind() == ui::WidgetKind::InputBlocker && CoversTheTable(*widget);
    });
    std::vector<Shown> now;
    now.reserve(order.size());
    // The search ran from the top down, so it found the topmost cover. base() points one past it
    // and prev steps back onto it: with ten widgets and the cover at index 6, base() is 7 and
    // drawing starts at 6, the cover itself.
    for (auto widget = cover == order.rend() ? order.begin() : std::prev(cover.base()); widget != order.end();
         ++widget) {
        now.push_back({*widget, (*widget)->sequence(), StateOf(**widget), BoundsOf(**widget)});
    }
    // SDL's software renderer draws into the window's own pixels, which stay as drawn from
    // one frame to the next: they are the kept picture, and no copy of it is made.
    const bool direct = window_.drawsDirectly() && !inTexture_;
    // No picture is kept on this path, so haveFrame_ is cleared; otherwise a later frame would
    // repaint parts of an outdated one.
    if (!reuse_ || (!direct && !EnsureFrameTexture())) {
        haveFrame_ = false;
        DrawAll(now);
        ++fullDraws_;
        textures_.EndFrame();
        return;
    }
    // No value means draw everything, which is also the case when there is no kept picture to
    // compare with. An empty list means that the kept picture already shows this frame.
    std::optional<std::vector<PixelRect>> changes;
    if (haveFrame_) changes = Changes(now);
    if (!direct) SDL_SetRenderTarget(renderer, frame_);
    if (!changes) {
        DrawAll(now);
        ++fullDraws_;
    } else if (changes->empty()) {
        ++reusedDraws_;
    } else {
        for (const PixelRect& region : *changes) DrawRegion(now, region);
        // DrawRegion leaves its clip set; it must go before anything else is drawn.
        SDL_RenderSetClipRect(renderer, nullptr);
        ++partialDraws_;
    }
    // When drawing directly, just the repainted regions have to reach the screen. Widget bounds
    // may reach past the output's edge, so the regions are cut to it, and those wholly outside are
    // dropped. After a full draw no regions are named.
    if (direct && changes) {
        std::vector<PixelRegion> shown;
        SDL_Rect output{0, 0, layout_.outputWidth, layout_.outputHeight}, clipped;
        for (const PixelRect& region : *changes) {
            SDL_Rect rect{region.x, region.y, region.w, region.h};
            if (SDL_IntersectRect(&rect, &output, &clipped) == SDL_TRUE)
                shown.push_back({clipped.x, clipped.y, clipped.w, clipped.h});
        }
        window_.ShowOnly(std::move(shown));
    }
    if (!direct) {
        // The target must be the window again before the copy. The copy is made even when nothing
        // changed, because SDL does not promise that the back buffer survives a present.
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, frame_, nullptr, nullptr);
    }
    haveFrame_ = true;
    // The records keep their widget pointers, but by the next frame a widget may be gone. Changes
    // therefore reads just the sequence, state and bounds of last_, and the pointers there must
    // not be followed.
    last_ = std::move(now);
    textures_.EndFrame();
}

// Clears to black and paints the widgets in draw order, later ones over earlier ones. The clip is
// lifted first, or one left by earlier drawing would cut the widgets.
void SceneView::DrawAll(const std::vector<Shown>& now) {
    SDL_Renderer* renderer = window_.renderer();
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Shown& item : now) DrawWidget(*item.widget);
}

// Rebuilds one region from black. Unchanged widgets that overlap it are drawn too, in order,
// because translucent ones need what lies beneath them. The clip keeps them from painting outside
// the region, where they would be blended a second time over themselves. The clip is left set for
// the caller to lift.
void SceneView::DrawRegion(const std::vector<Shown>& now, const PixelRect& region) {
    SDL_Renderer* renderer = window_.renderer();
    SDL_Rect clip{region.x, region.y, region.w, region.h};
    SDL_RenderSetClipRect(renderer, &clip);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // Blending is off, so black replaces the old pixels outright.
    SDL_RenderFillRect(renderer, &clip);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    for (const Shown& item : now) {
        if (item.bounds.Overlaps(region)) DrawWidget(*item.widget);
    }
}

void SceneView::DrawWidget(const ui::Widget& widget) {
    switch (widget.kind()) {
        case ui::WidgetKind::Label:
            DrawLabel(static_cast<const ui::Label&>(widget));
            break;
        case ui::WidgetKind::Sprite:
            DrawSprite(static_cast<const ui::Sprite&>(widget));
            break;
        case ui::WidgetKind::Button:
            DrawButton(static_cast<const ui::Button&>(widget));
            break;
        case ui::WidgetKind::ProgressBar:
            DrawProgressBar(static_cast<const ui::ProgressBar&>(widget));
            break;
        case ui::WidgetKind::InputBlocker:
            DrawBlocker(static_cast<const ui::InputBlocker&>(widget));
            break;
        case ui::WidgetKind::TapArea:
            break;  // spots draw through their sprites
    }
}

// The key joins the art's name, its size in pixels and its tint in bytes: "die3" at 40 by 40 in
// white becomes "art:die3:40x40:255,255,255". Opacity is not part of it but is applied when
// copying, so a widget that fades keeps using one texture.
Texture SceneView::Art(const char* art, int width, int height, float r, float g, float b) {
    std::string key = "art:";
    key += art;
    key += ':' + std::to_string(width) + 'x' + std::to_string(height) + ':' +
           std::to_string(Byte(r)) + ',' + std::to_string(Byte(g)) + ',' + std::to_string(Byte(b));
    return textures_.Get(key, [&] {
        return textures_.FromRaster(PaintArt(art, width, height, layout_.scale, Rgba{r, g, b, 1}));
    });
}

// The tint is already painted into the art, so the copy is made in white and just the opacity
// varies. An empty box or zero opacity draws nothing.
void SceneView::DrawArt(const char* art, PixelRect box, float r, float g, float b, float alpha) {
    if (box.w <= 0 || box.h <= 0 || alpha <= 0) return;
    Texture texture = Art(art, box.w, box.h, r, g, b);
    Copy(window_.renderer(), texture, static_cast<float>(box.x), static_cast<float>(box.y),
         static_cast<float>(box.w), static_cast<float>(box.h), 255, 255, 255, Byte(alpha));
}

void SceneView::DrawSprite(const ui::Sprite& sprite) {
    PixelRect box = ToPixels(sprite.rect);
    if (box.w <= 0 || box.h <= 0 || sprite.color.a <= 0) return;
    Texture texture =
        Art(sprite.art.c_str(), box.w, box.h, sprite.color.r, sprite.color.g, sprite.color.b);
    // A turn about the vertical axis shows as the art narrowing and widening again.
    float turn = sprite.gameObject().eulerAngles.y * std::numbers::pi_v<float> / 180;
    // The art is fetched at its full width and squeezed in the copy, so a turn needs no new
    // texture. For a box 100 wide, 60 degrees gives a width of 50 starting 25 further right; 90
    // degrees gives almost nothing. The absolute value shows the back as the same picture, not
    // mirrored.
    float width = static_cast<float>(box.w) * std::abs(std::cos(turn));
    float x = static_cast<float>(box.x) + (static_cast<float>(box.w) - width) / 2;
    Copy(window_.renderer(), texture, x, static_cast<float>(box.y), width,
         static_cast<float>(box.h), 255, 255, 255, Byte(sprite.color.a));
}

// Paints the face alone; a caption is a Label of its own, drawn in its turn.
void SceneView::DrawButton(const ui::Button& button) {
    ui::Color tint = button.color();
    DrawArt(button.art.c_str(), ToPixels(button.rect), tint.r, tint.g, tint.b, tint.a);
}

void SceneView::DrawBlocker(const ui::InputBlocker& blocker) {
    const ui::Color& color = blocker.color;
    if (color.a <= 0) return;
    PixelRect box = ToPixels(blocker.rect);
    SDL_Renderer* renderer = window_.renderer();
    // The draw blend mode belongs to the renderer and may have been left otherwise by earlier
    // drawing; without blending, a translucent blocker would hide what it should dim.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a));
    SDL_Rect rect{box.x, box.y, box.w, box.h};
    SDL_RenderFillRect(renderer, &rect);
}

// Draws the same track twice at full size, first in the background colour, then in the foreground
// colour clipped to the filled part. The fill is thus cut off rather than squeezed: a box 200 wide
// at 0.25 shows the first 50 pixels of the coloured track.
void SceneView::DrawProgressBar(const ui::ProgressBar& bar) {
    PixelRect box = ToPixels(bar.rect);
    const ui::Color& back = bar.backgroundColor;
    const ui::Color& fore = bar.foregroundColor;
    DrawArt("track", box, back.r, back.g, back.b, back.a);
    int filled = static_cast<int>(std::lround(static_cast<float>(box.w) * bar.fill()));
    if (filled <= 0) return;
    SDL_Renderer* renderer = window_.renderer();
    SDL_Rect outer{};
    // During a partial draw DrawRegion's clip is in force. The fill must stay within it, and it is
    // put back afterwards for the widgets still to come.
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    SDL_RenderGetClipRect(renderer, &outer);
    SDL_Rect fill{box.x, box.y, filled, box.h}, clip = fill;
    // The filled part lies wholly outside the region being repainted.
    if (clipped && SDL_IntersectRect(&fill, &outer, &clip) == SDL_FALSE) return;
    SDL_RenderSetClipRect(renderer, &clip);
    DrawArt("track", box, fore.r, fore.g, fore.b, fore.a);
    SDL_RenderSetClipRect(renderer, clipped ? &outer : nullptr);
}

// The font decides what the text stands for: words to set, characters to show as dice, or an
// amount to pile up as chips.
void SceneView::DrawLabel(const ui::Label& label) {
    if (label.text().empty() || label.color.a <= 0) return;
    PixelRect box = ToPixels(label.rect);
    switch (label.font) {
        case ui::Font::Regular:
            DrawText(label, box);
            break;
        case ui::Font::Dice:
            DrawDice(label, box);
            break;
        case ui::Font::Chips:
            DrawChipStack(label, box);
            break;
    }
}

namespace {

// Where a line may break: after a space, and around a Chinese, Japanese or Korean character
// (not before its closing punctuation).
bool Ideograph(char32_t c) {
    // In Unicode: the Japanese kana, the Chinese characters up to 9FFF, and the Korean syllables.
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Marks that must not begin a line, such as 3002, the ideographic full stop. Breakable keeps them
// with the character before.
bool ClosingPunctuation(char32_t c) {
    return (c >= 0x3001 && c <= 0x3002) || c == 0x300D || c == 0x300F || c == 0xFF09 || c == 0xFF0C ||
           c == 0xFF1A || c == 0xFF1B || c == 0xFF01 || c == 0xFF1F || c == 0x3011;
}

// Reads the UTF-8 character at position at, which must lie inside the text, and moves at past it.
// A byte that cannot lead a character, or a sequence cut short by the end, is taken as a single
// byte, so at moves on in every case and the caller's loop ends.
char32_t Decode(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + static_cast<std::size_t>(length) > text.size()) length = 1;
    // The mask strips the length bits from the lead byte, and each further byte adds six bits: E4
    // BD A0 gives 4, then 13D, then 4F60.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]) & 0x3F);
    at += static_cast<std::size_t>(length);
    return c;
}

// The text cut where a line may break, each piece with what follows it up to the next break.
std::vector<std::string> Breakable(std::string_view text) {
    std::vector<std::string> pieces(1);
    char32_t before = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = Decode(text, at);
        // Spaces stay with the word before them: "to the table" becomes "to ", "the " and "table".
        // Two ideographs followed by an ideographic full stop become two pieces, the second
        // holding the stop. Joined again, the pieces give the text unchanged.
        const bool breakBefore = !pieces.back().empty() &&
                                 ((before == ' ' && c != ' ') || (Ideograph(c) && !ClosingPunctuation(c)) ||
                                  (Ideograph(before) && !ClosingPunctuation(c) && c != ' '));
        if (breakBefore) pieces.emplace_back();
        pieces.back() += text.substr(start, at - start);
        before = c;
    }
    return pieces;
}

}  // namespace

int SceneView::WidthOf(const Line& line, int size) {
    int width = 0;
    for (const Piece& piece : line) width += fonts_.Width(piece.text, piece.bold, size);
    return width;
}

// Fills lines greedily: a part joins the current line while it fits, otherwise it opens a new one.
// Breaks already in the text are kept. A single part wider than the width is not split but stands
// too wide on its line, which LayOutText notices and answers with a smaller size.
std::vector<SceneView::Line> SceneView::Wrap(const std::vector<Line>& lines, int size, int width) {
    std::vector<Line> out;
    for (const Line& line : lines) {
        out.emplace_back();
        int used = 0;
        for (const Piece& piece : line) {
            for (std::string& part : Breakable(piece.text)) {
                // A line's trailing spaces take no room where it breaks.
                std::string shown = part;
                while (!shown.empty() && shown.back() == ' ') shown.pop_back();
                const int wide = fonts_.Width(shown, piece.bold, size);
                // The part is tested without its trailing spaces but counted with them. With width
                // 100 and 70 used, a part of 28, or 34 with its space, still fits; 104 is then
                // used, so the next part with any width goes to a new line.
                if (used > 0 && used + wide > width) {
                    // The finished line loses its trailing spaces so that they do not count in its
                    // width or shift its alignment. A piece left empty is dropped, so that the one
                    // before it, perhaps of the other weight, is trimmed too.
                    while (!out.back().empty() && out.back().back().text.ends_with(' ')) {
                        out.back().back().text.pop_back();
                        if (out.back().back().text.empty()) out.back().pop_back();
                    }
                    out.emplace_back();
                    used = 0;
                }
                used += fonts_.Width(part, piece.bold, size);
                // Parts of the same weight are joined again, so they are measured and rendered as
                // one text rather than word by word.
                if (!out.back().empty() && out.back().back().bold == piece.bold) {
                    out.back().back().text += part;
                } else {
                    out.back().push_back({std::move(part), piece.bold});
                }
            }
        }
    }
    return out;
}

// Steps down from the label's wanted size until the text fits its box, trying at each size the
// lines as written and then, if these are too wide, wrapped ones. The size falls by at least one
// pixel a round and stops at 1, so the loop ends even when the text still does not fit.
SceneView::TextLayout SceneView::LayOutText(const ui::Label& label, PixelRect box) {
    std::vector<Line> lines(1);
    for (const ui::TextRun& run : label.Runs()) {
        std::string_view rest = run.text;
        for (std::size_t end = rest.find('\n');; end = rest.find('\n')) {
            // A new run continues on the last line, since just a newline opens another. "A\n\nB"
            // gives three lines, the middle one without pieces but still taking its height.
            if (end != 0) lines.back().push_back({std::string(rest.substr(0, end)), run.bold});
            if (end == std::string_view::npos) break;
            lines.emplace_back();
            rest = rest.substr(end + 1);
        }
    }
    TextLayout layout;
    // Always at a whole pixel size, so every glyph is drawn pixel for pixel.
    int size = std::max(1, static_cast<int>(std::lround(label.fontSize * layout_.scale)));
    for (;;) {
        layout.lines = lines;
        layout.lineHeight = fonts_.Height(false, size);
        auto widest = [&] {
            int most = 0;
            for (const Line& line : layout.lines) most = std::max(most, WidthOf(line, size));
            return most;
        };
        layout.widest = widest();
        // Wider than its box: on more lines where the box holds them, rather than smaller.
        if (box.w > 0 && layout.widest > box.w && 2 * layout.lineHeight <= box.h) {
            // If the wrapped lines are too tall together, they are discarded for this round: the
            // unwrapped ones stay, count as too wide, and wrapping is tried again at the next
            // size.
            std::vector<Line> wrapped = Wrap(lines, size, box.w);
            if (static_cast<int>(wrapped.size()) * layout.lineHeight <= box.h) {
                layout.lines = std::move(wrapped);
                layout.widest = widest();
            }
        }
        const int tall = layout.lineHeight * static_cast<int>(layout.lines.size());
        // A single line is not shrunk for its height, so it may stand taller than its box;
        // BoundsOf leaves room for that. A box without width sets no limit on the width.
        const bool fits = (box.w <= 0 || layout.widest <= box.w) && (layout.lines.size() == 1 || tall <= box.h);
        if (fits || size <= 1) break;
        // Smaller to fit rather than spilling over its neighbours.
        const int byWidth = layout.widest > box.w ? size * box.w / std::max(layout.widest, 1) : size;
        // Text that is too wide jumps straight to about the right size: at 30, a width of 300 in a
        // box of 200 leads to 20. Text that is just too tall goes down one pixel at a time.
        size = std::max(1, std::min(size - 1, byWidth));
    }
    layout.size = size;
    return layout;
}

// Reports how a label comes out without drawing it. It uses the same LayOutText as DrawText, so
// the figures match what is drawn; a size below wanted means that the text was shrunk.
SceneView::TextFit SceneView::FitOf(const ui::Label& label) {
    const PixelRect box = ToPixels(label.rect);
    const TextLayout layout = LayOutText(label, box);
    TextFit fit;
    fit.wanted = std::max(1, static_cast<int>(std::lround(label.fontSize * layout_.scale)));
    fit.size = layout.size;
    fit.lines = static_cast<int>(layout.lines.size());
    fit.width = layout.widest;
    fit.height = layout.lineHeight * fit.lines;
    fit.boxWidth = box.w;
    fit.boxHeight = box.h;
    for (const ui::TextRun& run : label.Runs()) fit.missing += fonts_.Missing(run.text);
    return fit;
}

void SceneView::DrawText(const ui::Label& label, PixelRect box) {
    const TextLayout layout = LayOutText(label, box);
    const int size = layout.size;
    const int lineHeight = layout.lineHeight;
    const int total = lineHeight * static_cast<int>(layout.lines.size());
    const ui::Color color = ShownColor(label);
    // Centred in height even when the text is taller than its box: 60 pixels of text in a box of
    // 40 start 10 above it.
    int y = box.y + (box.h - total) / 2;
    for (const Line& line : layout.lines) {
        // The pieces are rendered before the first is placed, because centring and right alignment
        // need the width of the whole line.
        std::vector<Texture> pieces;
        int width = 0;
        for (const Piece& piece : line) {
            pieces.push_back(fonts_.Render(textures_, piece.text, piece.bold, size));
            width += pieces.back().width;
        }
        int x = box.x;
        if (label.align == ui::Align::Center) x += (box.w - width) / 2;
        if (label.align == ui::Align::Right) x += box.w - width;
        for (const Texture& piece : pieces) {
            // The glyphs take their colour and opacity from the copy, so Render is not told about
            // either.
            Copy(window_.renderer(), piece, static_cast<float>(x),
                 static_cast<float>(y + (lineHeight - piece.height) / 2),
                 static_cast<float>(piece.width), static_cast<float>(piece.height), Byte(color.r),
                 Byte(color.g), Byte(color.b), Byte(color.a));
            x += piece.width;
        }
        y += lineHeight;
    }
}

// Draws each character as a die, except that a space widens the gap. The first pass measures the
// row so that it can be shrunk and aligned; the second must advance by the same rules, or the row
// would miss its place.
void SceneView::DrawDice(const ui::Label& label, PixelRect box) {
    const std::string text = PlainText(label);
    float die = label.fontSize * layout_.scale;
    const float gap = die * 0.12f, space = die * 0.35f;
    float width = 0;
    bool previousDie = false;
    for (char c : text) {
        if (c == ' ') {
            width += space;
            previousDie = false;
        } else {
            // A gap comes just between neighbouring dice. With dice of 50 the gap is 6 and a space
            // 17.5, so "36 1" measures 50 + 6 + 50 + 17.5 + 50 = 173.5.
            width += (previousDie ? gap : 0) + die;
            previousDie = true;
        }
    }
    if (width <= 0) return;
    if (width > static_cast<float>(box.w) && box.w > 0) {
        // Gaps and spaces are fractions of a die, so one factor shrinks the whole row to exactly
        // the box's width.
        float fit = static_cast<float>(box.w) / width;
        die *= fit;
        width *= fit;
    }
    const float dieGap = die * 0.12f, dieSpace = die * 0.35f;
    float x = static_cast<float>(box.x);
    if (label.align == ui::Align::Center) x += (static_cast<float>(box.w) - width) / 2;
    if (label.align == ui::Align::Right) x += static_cast<float>(box.w) - width;
    const float y = static_cast<float>(box.y) + (static_cast<float>(box.h) - die) / 2;
    const int side = std::max(1, static_cast<int>(std::lround(die)));
    const Uint8 alpha = Byte(label.color.a);
    previousDie = false;
    for (char c : text) {
        if (c == ' ') {
            x += dieSpace;
            previousDie = false;
            continue;
        }
        if (previousDie) x += dieGap;
        int face = c >= '1' && c <= '6' ? c - '0' : 0;
        std::string art = "die" + std::to_string(face);
        PixelRect at{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), side,
                     side};
        DrawArt(art.c_str(), at, 1, 1, 1, label.color.a);
        if (face == 0) {
            // A face the dice cannot show is written on a blank die, as it was given.
            Texture glyph = fonts_.Render(textures_, std::string_view(&c, 1), true,
                                          std::max(1, static_cast<int>(die * 0.7f)));
            Copy(window_.renderer(), glyph, x + (die - static_cast<float>(glyph.width)) / 2,
                 y + (die - static_cast<float>(glyph.height)) / 2, static_cast<float>(glyph.width),
                 static_cast<float>(glyph.height), 30, 30, 30, alpha);
        }
        x += die;
        previousDie = true;
    }
}

ChipStackPlan SceneView::PlanChipStack(const ui::Label& label) {
    return PlanChipStack(label, ToPixels(label.rect));
}

// Works out the place of the chips and the value without painting, so that DrawChipStack and
// callers who want to inspect the stack get the same answer. The plan has no chips when the text
// gives none or the box is empty.
ChipStackPlan SceneView::PlanChipStack(const ui::Label& label, PixelRect box) {
    // However large the stake, no more chips are drawn than any stack could show.
    constexpr std::size_t kMostDrawn = 64;
    ChipStackPlan plan;
    const rules::ChipCount counted = rules::ReadChipText(PlainText(label));
    std::vector<int> chips;
    // The highest kinds come first, so they lie lowest and in the first column. When the limit
    // cuts the list, the lower kinds are what is left out; the written value still gives the whole
    // amount.
    for (int kind = rules::kChipKinds; kind >= 1; --kind) {
        for (std::int64_t n = 0; n < counted.byKind[static_cast<std::size_t>(kind)] && chips.size() < kMostDrawn; ++n)
            chips.push_back(kind);
    }
    if (chips.empty() || box.w <= 0 || box.h <= 0) return plan;
    // The widest a chip may be: as the font size suggests, within 92 percent of the box's width,
    // and low enough for one chip to fit the box's height.
    const float largest =
        std::min({label.fontSize * 1.35f * layout_.scale, static_cast<float>(box.w) * 0.92f,
                  static_cast<float>(box.h) / StackChipHeight(1)});
    // The stack stands inside its label, between the spot's title and its payout line. Too
    // tall for it, its chips get smaller, then it stands as up to three stacks, the largest
    // chips on the left; taller still, as one stack of smaller chips, as many as fit.
    constexpr std::size_t kMostColumns = 3;
    std::size_t count = chips.size();
    // The widest chip at which count chips fit in that many columns. The share per column is
    // rounded up: 7 chips in 3 columns stand as 3, 3 and 1. Height is reckoned per pixel of chip
    // width: one whole chip, plus 0.14 for each one above it.
    auto widthFor = [&](std::size_t columnCount) {
        const std::size_t perColumn = (count + columnCount - 1) / columnCount;
        const float tall = StackChipHeight(1) + 0.14f * static_cast<float>(perColumn - 1);
        return static_cast<int>(std::min({largest, static_cast<float>(box.w) * 0.96f / static_cast<float>(columnCount),
                                          static_cast<float>(box.h) / tall}));
    };
    std::size_t columns = 1;
    int width = widthFor(1);
    // Takes the fewest columns whose chips reach 60 percent of the largest width, or failing that
    // the widest found. With largest 100, widths of 40, 55 and 70 give three columns; 40, 55 and
    // 50 give two, at 55.
    for (std::size_t c = 1; c <= kMostColumns; ++c) {
        const int w = widthFor(c);
        if (w > width) {
            width = w;
            columns = c;
        }
        if (static_cast<float>(w) >= largest * 0.6f) {
            width = w;
            columns = c;
            break;
        }
    }
    // Even the best arrangement would show tiny chips, so the stack no longer shows the full
    // count: one column of chips at 60 percent of the largest width.
    if (static_cast<float>(width) < largest * 0.3f) {
        columns = 1;
        width = static_cast<int>(largest * 0.6f);
        const float room = std::max(0.0f, static_cast<float>(box.h) - StackChipHeight(static_cast<float>(width)));
        // One chip, plus as many steps as fit in the room above it: chips 60 wide rise by 8.4
        // each, so a room of 90 holds 10 more, 11 in total. The chips kept are the first in the
        // list, the highest kinds.
        count = std::min(count, 1 + static_cast<std::size_t>(room / (0.14f * static_cast<float>(width))));
    }
    width = std::max(width, 4);
    const std::size_t perColumn = (count + columns - 1) / columns;
    const int height = std::min(box.h, static_cast<int>(StackChipHeight(static_cast<float>(width))));
    const float step = static_cast<float>(width) * 0.14f;
    const int gap = width / 25;
    const int used = static_cast<int>(columns) * width + static_cast<int>(columns - 1) * gap;
    const float bottom = static_cast<float>(box.y + box.h);
    float lastTop = bottom;
    int lastX = box.x;
    for (std::size_t column = 0; column * perColumn < count; ++column) {
        const int x = box.x + (box.w - used) / 2 + static_cast<int>(column) * (width + gap);
        const std::size_t first = column * perColumn, end = std::min(count, first + perColumn);
        for (std::size_t i = first; i < end; ++i) {
            const float top = bottom - static_cast<float>(height) - step * static_cast<float>(i - first);
            // Chips are listed from the bottom of each column upwards, and DrawChipStack paints
            // them in this order, so each one covers part of the chip below. After the loops
            // lastTop and lastX belong to the top chip of the last column, where the value goes.
            plan.chips.push_back({chips[i], {x, static_cast<int>(std::lround(top)), width, height}});
            lastTop = top;
        }
        lastX = x;
    }
    // The whole stake is written on the last stack's top chip when it reads there, else on a
    // dark plate over it as large as the box lets it be read, never past the box.
    plan.value = lang::FormatCompact(counted.amount);
    const float face = StackChipFace(static_cast<float>(width));
    // The smallest size that counts as readable, in pixels: at scale 1.5, 13 becomes 19.5 and so
    // 20.
    const int readable = std::max(1, static_cast<int>(std::lround(13 * layout_.scale)));
    const int centerX = lastX + width / 2, centerY = static_cast<int>(std::lround(lastTop + face / 2));
    // Starts from 42 percent of the chip's face and shrinks until the value takes at most 80
    // percent of the chip's width, such as 40 pixels on a chip of 50.
    int size = std::max(1, static_cast<int>(face * 0.42f));
    while (size > 1 && fonts_.Width(plan.value, true, size) > width * 80 / 100) --size;
    if (size < readable) {
        plan.onPlate = true;
        // On the plate the value is no longer held to the chip's width, so it grows back to the
        // readable size, or to 60 percent of the box's height if that is less.
        size = std::max(1, std::min(readable, static_cast<int>(static_cast<float>(box.h) * 0.6f)));
    }
    // Fixed before the size shrinks to the box's width, so the padding does not shrink along with
    // it.
    const int pad = plan.onPlate ? std::max(1, size / 4) : 0;
    while (size > 1 && fonts_.Width(plan.value, true, size) + 2 * pad > box.w) --size;
    plan.textSize = size;
    const int plateW = std::min(box.w, fonts_.Width(plan.value, true, size) + 2 * pad);
    const int plateH = std::min(box.h, fonts_.Height(true, size));
    // Centred on the top chip but pushed back inside the box. Clamping needs the plate to be no
    // larger than the box, which the two limits above ensure. The rectangle is set without a plate
    // too, since the text is centred in it.
    plan.plate = {std::clamp(centerX - plateW / 2, box.x, box.x + box.w - plateW),
                  std::clamp(centerY - plateH / 2, box.y, box.y + box.h - plateH), plateW, plateH};
    return plan;
}

// The smallest rectangle around the plate's place and the chips. It grows from the plate, so the
// value's place counts even when no plate is painted.
PixelRegion ChipStackPlan::Bounds() const {
    int x0 = plate.x, y0 = plate.y, x1 = plate.x + plate.w, y1 = plate.y + plate.h;
    for (const Chip& chip : chips) {
        x0 = std::min(x0, chip.rect.x);
        y0 = std::min(y0, chip.rect.y);
        x1 = std::max(x1, chip.rect.x + chip.rect.w);
        y1 = std::max(y1, chip.rect.y + chip.rect.h);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void SceneView::DrawChipStack(const ui::Label& label, PixelRect box) {
    const ChipStackPlan plan = PlanChipStack(label, box);
    if (plan.chips.empty()) return;
    const float alpha = label.color.a;
    for (const ChipStackPlan::Chip& chip : plan.chips) {
        std::string art = "stack" + std::to_string(chip.kind);
        DrawArt(art.c_str(), {chip.rect.x, chip.rect.y, chip.rect.w, chip.rect.h}, 1, 1, 1, alpha);
    }
    const PixelRegion& plate = plan.plate;
    // The plate's own opacity is multiplied by the label's, so plate, chips and value fade
    // together. The label's red, green and blue are not used: the value is white.
    if (plan.onPlate) DrawArt("strip", {plate.x, plate.y, plate.w, plate.h}, 0, 0, 0, 0.78f * alpha);
    Texture text = fonts_.Render(textures_, plan.value, true, plan.textSize);
    Copy(window_.renderer(), text, static_cast<float>(plate.x + (plate.w - text.width) / 2),
         static_cast<float>(plate.y + (plate.h - text.height) / 2), static_cast<float>(text.width),
         static_cast<float>(text.height), 255, 255, 255, Byte(alpha));
}

}  // namespace front
