// The game's window: landscape, 1280x720 to start, resizable and full screen on F11. The
// 1280x720 design space is scaled to fit it with bars at the sides or top (letterboxing);
// on a high-density screen the renderer draws at the screen's own resolution.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

namespace front {

struct DesignPoint {
    float x = 0;
    float y = 0;
};

class Window {
public:
    struct Options {
        std::string title = "Sic Bo";
        int width = 1280;
        int height = 720;
    };

    // Throws std::runtime_error when no window can be made.
    explicit Window(const Options& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_; }
    [[nodiscard]] SDL_Window* window() const { return window_; }
    void ToggleFullscreen();
    // Output pixels per design unit: text is rasterised at this scale to stay sharp.
    [[nodiscard]] float pixelScale() const;
    // A point of the window (in window coordinates) in the design space; none in the bars.
    [[nodiscard]] std::optional<DesignPoint> ToDesign(float windowX, float windowY) const;
    // A touch, given as fractions of the window's size.
    [[nodiscard]] std::optional<DesignPoint> TouchToDesign(float fractionX, float fractionY) const;
    void Present();
    // Writes what is drawn so far (call it before Present) as a PNG; false, with a log line,
    // when it cannot.
    bool Screenshot(const std::filesystem::path& path) const;

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

}  // namespace front
