// Draws the widgets of an engine's scene into the window, every frame, from their state
// alone: sprites and buttons as painted art, labels as text, chip stacks and dice faces,
// progress bars, and input blockers as a dimming veil when they have a colour.
//
// The picture is kept between frames (in a texture, or in the window itself where SDL's
// software renderer draws, which then sends the display only what changed). Each frame compares every shown widget with what it
// showed in the last one (place, depth, text, colour, look, value): where nothing changed
// the kept picture is shown as it is, and where widgets changed, appeared or went, only
// those regions are drawn again, every widget that touches them in its order. A still
// table costs one copy; rolling dice cost their own corner of the table.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/front/TextureCache.h"
#include "app/front/Window.h"

struct SDL_Texture;

namespace engine {
class Engine;
}
namespace ui {
class Widget;
class Label;
class Sprite;
class Button;
class ProgressBar;
class InputBlocker;
struct Rect;
}  // namespace ui

namespace front {

// Where a chip stack is drawn in its label's box, in output pixels: each chip's picture,
// bottom to top and column by column, and where the spot's whole stake is written.
struct ChipStackPlan {
    struct Chip {
        int kind = 0;
        PixelRegion rect;
    };
    std::vector<Chip> chips;
    std::string value;  // the whole stake, short ("16K", "2.68Q")
    int textSize = 0;   // of the value's font, in pixels
    PixelRegion plate;  // where the value is written
    bool onPlate = false;  // on a dark plate, as the top chip is too small to hold it
    // Everything drawn; empty when there are no chips.
    [[nodiscard]] PixelRegion Bounds() const;
};

class SceneView {
public:
    explicit SceneView(Window& window);
    ~SceneView();
    SceneView(const SceneView&) = delete;
    SceneView& operator=(const SceneView&) = delete;

    void Draw(engine::Engine& engine);
    // The next frame is drawn in full: the picture kept may be lost (window events).
    void Invalidate() { haveFrame_ = false; }
    // Off, every frame is drawn in full (for measuring).
    void SetFrameReuse(bool on) { reuse_ = on; }
    // On, the picture is kept in a texture whatever the renderer, as on a GPU (for tests).
    void KeepInTexture(bool on) { inTexture_ = on; }

    [[nodiscard]] std::uint64_t fullDraws() const { return fullDraws_; }
    [[nodiscard]] std::uint64_t partialDraws() const { return partialDraws_; }
    [[nodiscard]] std::uint64_t reusedDraws() const { return reusedDraws_; }
    [[nodiscard]] const TextureCache& textures() const { return textures_; }
    // The stack a chip label is drawn as, in the layout of the last frame drawn.
    [[nodiscard]] ChipStackPlan PlanChipStack(const ui::Label& label);

    // How a text label is set in the layout of the last frame drawn: a text wider than its
    // box is wrapped at its spaces (and between Chinese, Japanese and Korean characters)
    // when the box holds two lines or more, then set smaller until it fits.
    struct TextFit {
        int wanted = 0;  // the label's size at the window's scale, pixels
        int size = 0;    // the size it is set at
        int lines = 0;
        int width = 0;  // of the widest line
        int height = 0;
        int boxWidth = 0;
        int boxHeight = 0;
        std::u32string missing;  // characters no font has: they would show as boxes
    };
    [[nodiscard]] TextFit FitOf(const ui::Label& label);

private:
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
        [[nodiscard]] bool Overlaps(const PixelRect& other) const;
        [[nodiscard]] PixelRect Union(const PixelRect& other) const;
        [[nodiscard]] long long area() const { return static_cast<long long>(w) * h; }
    };
    // What a widget showed in a frame: who, a digest of its state, where its pixels went.
    struct Shown {
        const ui::Widget* widget = nullptr;
        std::uint64_t sequence = 0;
        std::uint64_t state = 0;
        PixelRect bounds;
    };
    [[nodiscard]] PixelRect ToPixels(const ui::Rect& rect) const;
    [[nodiscard]] std::uint64_t StateOf(const ui::Widget& widget) const;
    [[nodiscard]] PixelRect BoundsOf(const ui::Widget& widget) const;
    // The regions to draw again, or none when the whole frame must be.
    [[nodiscard]] std::optional<std::vector<PixelRect>> Changes(
        const std::vector<Shown>& now) const;
    void DrawAll(const std::vector<Shown>& now);
    void DrawRegion(const std::vector<Shown>& now, const PixelRect& region);
    void DrawWidget(const ui::Widget& widget);
    void DrawSprite(const ui::Sprite& sprite);
    void DrawButton(const ui::Button& button);
    void DrawBlocker(const ui::InputBlocker& blocker);
    void DrawProgressBar(const ui::ProgressBar& bar);
    void DrawLabel(const ui::Label& label);
    void DrawText(const ui::Label& label, PixelRect box);
    struct Piece {
        std::string text;
        bool bold = false;
    };
    using Line = std::vector<Piece>;
    struct TextLayout {
        std::vector<Line> lines;
        int size = 0;
        int lineHeight = 0;
        int widest = 0;
    };
    [[nodiscard]] TextLayout LayOutText(const ui::Label& label, PixelRect box);
    [[nodiscard]] int WidthOf(const Line& line, int size);
    [[nodiscard]] std::vector<Line> Wrap(const std::vector<Line>& lines, int size, int width);
    void DrawDice(const ui::Label& label, PixelRect box);
    void DrawChipStack(const ui::Label& label, PixelRect box);
    ChipStackPlan PlanChipStack(const ui::Label& label, PixelRect box);
    // Art painted at the rectangle's pixel size, tinted, drawn at the given opacity.
    void DrawArt(const char* art, PixelRect box, float r, float g, float b, float alpha);
    Texture Art(const char* art, int width, int height, float r, float g, float b);
    bool EnsureFrameTexture();

    Window& window_;
    Layout layout_;
    TextureCache textures_;
    Fonts fonts_;
    SDL_Texture* frame_ = nullptr;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    bool haveFrame_ = false;
    bool reuse_ = true;
    bool inTexture_ = false;
    std::vector<Shown> last_;  // in drawing order
    std::uint64_t fullDraws_ = 0;
    std::uint64_t partialDraws_ = 0;
    std::uint64_t reusedDraws_ = 0;
};

}  // namespace front
