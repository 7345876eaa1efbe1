// Draws the widgets of an engine's scene into the window, every frame, from their state
// alone: sprites and buttons as painted art, labels as text, chip stacks and dice faces,
// progress bars, and input blockers as a dimming veil when they have a colour.
//
// A frame whose widgets show exactly what the last frame's showed (same widgets, places,
// texts, colours, looks, values) is copied from the last frame's picture instead of being
// drawn again, so a still table costs one copy.
#pragma once

#include <cstdint>
#include <memory>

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

    [[nodiscard]] std::uint64_t fullDraws() const { return fullDraws_; }
    [[nodiscard]] std::uint64_t reusedDraws() const { return reusedDraws_; }
    [[nodiscard]] const TextureCache& textures() const { return textures_; }

private:
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    [[nodiscard]] PixelRect ToPixels(const ui::Rect& rect) const;
    [[nodiscard]] std::uint64_t Signature(engine::Engine& engine) const;
    void DrawWidgets(engine::Engine& engine);
    void DrawWidget(const ui::Widget& widget);
    void DrawSprite(const ui::Sprite& sprite);
    void DrawButton(const ui::Button& button);
    void DrawBlocker(const ui::InputBlocker& blocker);
    void DrawProgressBar(const ui::ProgressBar& bar);
    void DrawLabel(const ui::Label& label);
    void DrawText(const ui::Label& label, PixelRect box);
    void DrawDice(const ui::Label& label, PixelRect box);
    void DrawChipStack(const ui::Label& label, PixelRect box);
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
    std::uint64_t lastSignature_ = 0;
    std::uint64_t fullDraws_ = 0;
    std::uint64_t reusedDraws_ = 0;
};

}  // namespace front
