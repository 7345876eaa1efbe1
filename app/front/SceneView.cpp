#include "app/front/SceneView.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "app/front/Art.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/InputBlocker.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"
#include "ui/Sprite.h"

namespace front {
namespace {

class Hasher {
public:
    template <class T>
    void Add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes) hash_ = (hash_ ^ byte) * 1099511628211ull;
    }
    void Add(const std::string& text) {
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

Uint8 Byte(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
}

// The label's text without markup, for the chip and dice fonts.
std::string PlainText(const ui::Label& label) {
    std::string plain;
    for (const ui::TextRun& run : label.Runs()) plain += run.text;
    return plain;
}

void Copy(SDL_Renderer* renderer, const Texture& texture, float x, float y, float w, float h,
          Uint8 r = 255, Uint8 g = 255, Uint8 b = 255, Uint8 a = 255) {
    if (texture.texture == nullptr || a == 0) return;
    SDL_SetTextureColorMod(texture.texture, r, g, b);
    SDL_SetTextureAlphaMod(texture.texture, a);
    SDL_FRect dest{x, y, w, h};
    SDL_RenderCopyF(renderer, texture.texture, nullptr, &dest);
}

}  // namespace

SceneView::SceneView(Window& window) : window_(window), textures_(window.renderer()) {}

SceneView::~SceneView() {
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
}

SceneView::PixelRect SceneView::ToPixels(const ui::Rect& rect) const {
    const float s = layout_.scale;
    int x0 = static_cast<int>(std::lround(rect.x * s + layout_.offsetX));
    int y0 = static_cast<int>(std::lround(rect.y * s + layout_.offsetY));
    int x1 = static_cast<int>(std::lround((rect.x + rect.width) * s + layout_.offsetX));
    int y1 = static_cast<int>(std::lround((rect.y + rect.height) * s + layout_.offsetY));
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

std::uint64_t SceneView::Signature(engine::Engine& engine) const {
    Hasher hash;
    hash.Add(layout_.outputWidth);
    hash.Add(layout_.outputHeight);
    for (const ui::Widget* widget : ui::Canvas::DrawOrder(engine)) {
        hash.Add(widget->sequence());
        hash.Add(widget->rect);
        switch (widget->kind()) {
            case ui::WidgetKind::Label: {
                const auto& label = static_cast<const ui::Label&>(*widget);
                hash.Add(label.revision());
                hash.Add(label.color);
                hash.Add(label.fontSize);
                hash.Add(label.align);
                hash.Add(label.font);
                break;
            }
            case ui::WidgetKind::Sprite: {
                const auto& sprite = static_cast<const ui::Sprite&>(*widget);
                hash.Add(sprite.art);
                hash.Add(sprite.color);
                hash.Add(sprite.gameObject().eulerAngles.y);
                break;
            }
            case ui::WidgetKind::Button: {
                const auto& button = static_cast<const ui::Button&>(*widget);
                hash.Add(button.art);
                hash.Add(button.color());
                break;
            }
            case ui::WidgetKind::ProgressBar: {
                const auto& bar = static_cast<const ui::ProgressBar&>(*widget);
                hash.Add(bar.fill());
                hash.Add(bar.backgroundColor);
                hash.Add(bar.foregroundColor);
                break;
            }
            case ui::WidgetKind::InputBlocker:
                hash.Add(static_cast<const ui::InputBlocker&>(*widget).color);
                break;
            case ui::WidgetKind::TapArea: break;
        }
    }
    return hash.value();
}

bool SceneView::EnsureFrameTexture() {
    SDL_Renderer* renderer = window_.renderer();
    if (!SDL_RenderTargetSupported(renderer)) return false;
    if (frame_ != nullptr && frameWidth_ == layout_.outputWidth && frameHeight_ == layout_.outputHeight) {
        return true;
    }
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
    frame_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                               layout_.outputWidth, layout_.outputHeight);
    frameWidth_ = layout_.outputWidth;
    frameHeight_ = layout_.outputHeight;
    haveFrame_ = false;
    if (frame_ != nullptr) SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
    return frame_ != nullptr;
}

void SceneView::Draw(engine::Engine& engine) {
    SDL_Renderer* renderer = window_.renderer();
    layout_ = window_.layout();
    if (layout_.outputWidth <= 0 || layout_.outputHeight <= 0) return;
    const bool target = reuse_ && EnsureFrameTexture();
    const std::uint64_t signature = target ? Signature(engine) : 0;
    if (target && haveFrame_ && signature == lastSignature_) {
        SDL_RenderCopy(renderer, frame_, nullptr, nullptr);
        ++reusedDraws_;
        return;
    }
    if (target) SDL_SetRenderTarget(renderer, frame_);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    DrawWidgets(engine);
    if (target) {
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, frame_, nullptr, nullptr);
        haveFrame_ = true;
        lastSignature_ = signature;
    }
    textures_.EndFrame();
    ++fullDraws_;
}

void SceneView::DrawWidgets(engine::Engine& engine) {
    for (const ui::Widget* widget : ui::Canvas::DrawOrder(engine)) DrawWidget(*widget);
}

void SceneView::DrawWidget(const ui::Widget& widget) {
    switch (widget.kind()) {
        case ui::WidgetKind::Label: DrawLabel(static_cast<const ui::Label&>(widget)); break;
        case ui::WidgetKind::Sprite: DrawSprite(static_cast<const ui::Sprite&>(widget)); break;
        case ui::WidgetKind::Button: DrawButton(static_cast<const ui::Button&>(widget)); break;
        case ui::WidgetKind::ProgressBar:
            DrawProgressBar(static_cast<const ui::ProgressBar&>(widget));
            break;
        case ui::WidgetKind::InputBlocker:
            DrawBlocker(static_cast<const ui::InputBlocker&>(widget));
            break;
        case ui::WidgetKind::TapArea: break;  // spots draw through their sprites
    }
}

Texture SceneView::Art(const char* art, int width, int height, float r, float g, float b) {
    std::string key = "art:";
    key += art;
    key += ':' + std::to_string(width) + 'x' + std::to_string(height) + ':' +
           std::to_string(Byte(r)) + ',' + std::to_string(Byte(g)) + ',' + std::to_string(Byte(b));
    return textures_.Get(key, [&] {
        return textures_.FromRaster(PaintArt(art, width, height, layout_.scale, Rgba{r, g, b, 1}));
    });
}

void SceneView::DrawArt(const char* art, PixelRect box, float r, float g, float b, float alpha) {
    if (box.w <= 0 || box.h <= 0 || alpha <= 0) return;
    Texture texture = Art(art, box.w, box.h, r, g, b);
    Copy(window_.renderer(), texture, static_cast<float>(box.x), static_cast<float>(box.y),
         static_cast<float>(box.w), static_cast<float>(box.h), 255, 255, 255, Byte(alpha));
}

void SceneView::DrawSprite(const ui::Sprite& sprite) {
    PixelRect box = ToPixels(sprite.rect);
    if (box.w <= 0 || box.h <= 0 || sprite.color.a <= 0) return;
    Texture texture = Art(sprite.art.c_str(), box.w, box.h, sprite.color.r, sprite.color.g, sprite.color.b);
    // A turn about the vertical axis shows as the art narrowing and widening again.
    float turn = sprite.gameObject().eulerAngles.y * std::numbers::pi_v<float> / 180;
    float width = static_cast<float>(box.w) * std::abs(std::cos(turn));
    float x = static_cast<float>(box.x) + (static_cast<float>(box.w) - width) / 2;
    Copy(window_.renderer(), texture, x, static_cast<float>(box.y), width, static_cast<float>(box.h), 255,
         255, 255, Byte(sprite.color.a));
}

void SceneView::DrawButton(const ui::Button& button) {
    ui::Color tint = button.color();
    DrawArt(button.art.c_str(), ToPixels(button.rect), tint.r, tint.g, tint.b, tint.a);
}

void SceneView::DrawBlocker(const ui::InputBlocker& blocker) {
    const ui::Color& color = blocker.color;
    if (color.a <= 0) return;
    PixelRect box = ToPixels(blocker.rect);
    SDL_Renderer* renderer = window_.renderer();
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, Byte(color.r), Byte(color.g), Byte(color.b), Byte(color.a));
    SDL_Rect rect{box.x, box.y, box.w, box.h};
    SDL_RenderFillRect(renderer, &rect);
}

void SceneView::DrawProgressBar(const ui::ProgressBar& bar) {
    PixelRect box = ToPixels(bar.rect);
    const ui::Color& back = bar.backgroundColor;
    const ui::Color& fore = bar.foregroundColor;
    DrawArt("track", box, back.r, back.g, back.b, back.a);
    int filled = static_cast<int>(std::lround(static_cast<float>(box.w) * bar.fill()));
    if (filled <= 0) return;
    SDL_Renderer* renderer = window_.renderer();
    SDL_Rect clip{box.x, box.y, filled, box.h};
    SDL_RenderSetClipRect(renderer, &clip);
    DrawArt("track", box, fore.r, fore.g, fore.b, fore.a);
    SDL_RenderSetClipRect(renderer, nullptr);
}

void SceneView::DrawLabel(const ui::Label& label) {
    if (label.text().empty() || label.color.a <= 0) return;
    PixelRect box = ToPixels(label.rect);
    switch (label.font) {
        case ui::Font::Regular: DrawText(label, box); break;
        case ui::Font::Dice: DrawDice(label, box); break;
        case ui::Font::Chips: DrawChipStack(label, box); break;
    }
}

void SceneView::DrawText(const ui::Label& label, PixelRect box) {
    struct Line {
        std::vector<Texture> pieces;
        int width = 0;
        int height = 0;
    };
    const int size = std::max(1, static_cast<int>(std::lround(label.fontSize * layout_.scale)));
    std::vector<Line> lines(1);
    for (const ui::TextRun& run : label.Runs()) {
        std::string_view rest = run.text;
        while (true) {
            std::size_t end = rest.find('\n');
            std::string_view part = rest.substr(0, end);
            Texture texture = fonts_.Render(textures_, part, run.bold, size);
            if (texture.texture != nullptr) {
                lines.back().pieces.push_back(texture);
                lines.back().width += texture.width;
                lines.back().height = std::max(lines.back().height, texture.height);
            }
            if (end == std::string_view::npos) break;
            if (lines.back().height == 0) {
                if (TTF_Font* font = fonts_.Get(run.bold, size)) lines.back().height = TTF_FontHeight(font);
            }
            lines.emplace_back();
            rest = rest.substr(end + 1);
        }
    }
    int widest = 0, total = 0;
    for (const Line& line : lines) {
        widest = std::max(widest, line.width);
        total += line.height;
    }
    if (widest == 0) return;
    // Text wider than its label is shrunk to fit rather than spilling over its neighbours.
    float fit = widest > box.w && box.w > 0 ? static_cast<float>(box.w) / static_cast<float>(widest) : 1.0f;
    const ui::Color& color = label.color;
    float y = static_cast<float>(box.y) + (static_cast<float>(box.h) - static_cast<float>(total) * fit) / 2;
    for (const Line& line : lines) {
        float width = static_cast<float>(line.width) * fit;
        float x = static_cast<float>(box.x);
        if (label.align == ui::Align::Center) x += (static_cast<float>(box.w) - width) / 2;
        if (label.align == ui::Align::Right) x += static_cast<float>(box.w) - width;
        for (const Texture& piece : line.pieces) {
            float w = static_cast<float>(piece.width) * fit;
            float h = static_cast<float>(piece.height) * fit;
            float top = y + (static_cast<float>(line.height) * fit - h) / 2;
            Copy(window_.renderer(), piece, std::round(x), std::round(top), w, h, Byte(color.r),
                 Byte(color.g), Byte(color.b), Byte(color.a));
            x += w;
        }
        y += static_cast<float>(line.height) * fit;
    }
}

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
            width += (previousDie ? gap : 0) + die;
            previousDie = true;
        }
    }
    if (width <= 0) return;
    if (width > static_cast<float>(box.w) && box.w > 0) {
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
        PixelRect at{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), side, side};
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

void SceneView::DrawChipStack(const ui::Label& label, PixelRect box) {
    std::vector<int> chips;
    for (char c : PlainText(label)) {
        if (c >= '1' && c <= '5') chips.push_back(c - '0');
    }
    if (chips.empty() || box.w <= 0) return;
    const std::size_t count = chips.size();
    const float largest = std::min(label.fontSize * 1.35f * layout_.scale, static_cast<float>(box.w) * 0.92f);
    // A stack too tall for its spot stands as up to three stacks, the largest chips on the
    // left; what is still too tall is squeezed, so every chip stays on the spot.
    constexpr std::size_t kMostColumns = 3;
    std::size_t columns = 1, perColumn = count;
    int width = 0, height = 0;
    float room = 0;
    for (;; ++columns) {
        width = std::max(4, static_cast<int>(std::min(largest, static_cast<float>(box.w) * 0.96f /
                                                                   static_cast<float>(columns))));
        height = static_cast<int>(std::lround(StackChipHeight(static_cast<float>(width))));
        room = std::max(0.0f, static_cast<float>(box.h) * 1.5f - static_cast<float>(height));
        perColumn = (count + columns - 1) / columns;
        float tall = static_cast<float>(width) * 0.14f * static_cast<float>(perColumn - 1);
        if (tall <= room || columns == kMostColumns) break;
    }
    float step = static_cast<float>(width) * 0.14f;
    if (perColumn > 1) step = std::min(step, room / static_cast<float>(perColumn - 1));
    const float face = StackChipFace(static_cast<float>(width));
    const int gap = width / 25;
    const int used = static_cast<int>(columns) * width + static_cast<int>(columns - 1) * gap;
    const float bottom = static_cast<float>(box.y + box.h);
    const float alpha = label.color.a;
    for (std::size_t column = 0; column * perColumn < count; ++column) {
        const int x = box.x + (box.w - used) / 2 + static_cast<int>(column) * (width + gap);
        const std::size_t first = column * perColumn, end = std::min(count, first + perColumn);
        float top = 0;
        for (std::size_t i = first; i < end; ++i) {
            top = bottom - static_cast<float>(height) - step * static_cast<float>(i - first);
            std::string art = "stack" + std::to_string(chips[i]);
            DrawArt(art.c_str(), {x, static_cast<int>(std::lround(top)), width, height}, 1, 1, 1, alpha);
        }
        std::string_view value = ChipValueText(chips[end - 1]);
        Texture text = fonts_.Render(textures_, value, true, std::max(1, static_cast<int>(face * 0.42f)));
        if (text.texture == nullptr) continue;
        float textWidth = std::min(static_cast<float>(text.width), static_cast<float>(width) * 0.62f);
        float textHeight = static_cast<float>(text.height) * textWidth / static_cast<float>(text.width);
        Copy(window_.renderer(), text, static_cast<float>(x) + (static_cast<float>(width) - textWidth) / 2,
             top + (face - textHeight) / 2, textWidth, textHeight, 255, 255, 255, Byte(alpha));
    }
}

}  // namespace front
