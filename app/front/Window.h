// The game's window: landscape, 1280x720 to start or what of it fits the display's usable
// area, no smaller than MinimumWindow, resizable and full screen on F11 (left, it takes its
// size back). The 1280x720 design space is scaled to fit it with bars at the sides or top
// (letterboxing); on a high-density screen the renderer draws at the screen's own
// resolution, and the drawing works in output pixels through the layout, so text can be
// rasterised sharp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PageCanvas.h"

struct SDL_Window;
struct SDL_Renderer;

namespace front {

struct DesignPoint {
    float x = 0;
    float y = 0;
};

// A rectangle of output pixels.
struct PixelRegion {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the design space lies in the output: pixel = design * scale + offset.
struct Layout {
    float scale = 1;
    float offsetX = 0;
    float offsetY = 0;
    int outputWidth = 0;
    int outputHeight = 0;
    bool operator==(const Layout&) const = default;
};

[[nodiscard]] Layout FitDesignSpace(int outputWidth, int outputHeight);

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};
// Below this the table's smallest captions, scaled down, could no longer be read.
inline constexpr WindowSize kMinimumWindow{960, 540};
// kMinimumWindow, or on a screen too small for it what of it fits, in its shape: a window
// off the screen is read no better.
[[nodiscard]] WindowSize MinimumWindow(WindowSize usable);
// The size asked for, shrunk to the usable area keeping its shape, never below the minimum.
[[nodiscard]] WindowSize FitWindow(WindowSize wanted, WindowSize usable);

// What the machine offers for drawing, as far as it can be told before a renderer is made.
struct DrawingMachine {
    bool renderDriverHint = false;  // SDL_RENDER_DRIVER names one: SDL's choice stands
    bool gpuRenderNode = false;     // a /dev/dri/renderD* device
    bool softwareGlForced = false;  // LIBGL_ALWAYS_SOFTWARE set to other than 0
};
[[nodiscard]] DrawingMachine ThisDrawingMachine();
// The render driver to ask for (empty: SDL's own pick, the GPU's). Where OpenGL could only
// be a software rasteriser, SDL's software renderer draws the table in well under half the
// time and memory (bench/WindowFigures.cpp measures both).
[[nodiscard]] std::string RendererForMachine(const DrawingMachine& machine);
// An OpenGL renderer's GL_RENDERER names a software rasteriser (llvmpipe, softpipe, swrast).
[[nodiscard]] bool IsSoftwareRasteriser(std::string_view glRenderer);

// Pixels read back from the output, 0xAARRGGBB, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    [[nodiscard]] std::uint32_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

class Window {
public:
    struct Options {
        std::string title = "Sic Bo";
        int width = 1280;
        int height = 720;
        bool hidden = false;  // drawn but never mapped on screen: tests, benchmarks
        // An SDL render driver by name ("software", "opengl", "opengles2"); empty: the GPU's
        // where there is one, else SDL's software renderer (RendererForMachine).
        std::string renderer;
        platform::PageCanvas* canvas = nullptr;  // a page's, which the window follows; none on a desktop
    };

    // Throws std::runtime_error when no window can be made.
    explicit Window(const Options& options);
    ~Window();
    // What the window manager and the task bar show for the window.
    void SetIcon(const Image& icon);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_; }
    // The render driver drawing the window: "software", "opengl", ...
    [[nodiscard]] std::string rendererName() const;
    [[nodiscard]] SDL_Window* window() const { return window_; }
    // True when presenting waits for the display; else the frame loop paces itself.
    [[nodiscard]] bool vsync() const { return vsync_; }
    [[nodiscard]] int refreshRate() const;
    void ToggleFullscreen();
    // In a page: the window takes the canvas's size in the screen's pixels (its CSS size times
    // the device's pixel ratio), as the page's layout gives it. Elsewhere nothing.
    void FollowPage();
    // The page's canvas the window is drawn in; none on a desktop.
    [[nodiscard]] platform::PageCanvas* canvas() const { return canvas_; }
    [[nodiscard]] Layout layout() const;
    // Output pixels per design unit: text is rasterised at this scale to stay sharp.
    [[nodiscard]] float pixelScale() const { return layout().scale; }
    // A point of the window (in window coordinates) in the design space; none in the bars.
    [[nodiscard]] std::optional<DesignPoint> ToDesign(float windowX, float windowY) const;
    // A touch, given as fractions of the window's size.
    [[nodiscard]] std::optional<DesignPoint> TouchToDesign(float fractionX, float fractionY) const;
    // Shows what is drawn: all of it, or only the regions last given to ShowOnly where the
    // window's own pixels are drawn (SDL's software renderer), which it keeps between frames.
    void Present();
    // The parts of the next frame that differ from the last one shown; the next Present
    // sends only them to the display where it can. After a Present, the whole frame again.
    void ShowOnly(std::vector<PixelRegion> regions) { changed_ = std::move(regions); }
    // The window's own pixels are drawn, and kept as drawn between frames.
    [[nodiscard]] bool drawsDirectly() const { return direct_; }
    // What is drawn so far (call it before Present), bars included; empty when unreadable.
    [[nodiscard]] Image Capture() const;
    // Writes what is drawn so far as a PNG (a BMP in a page); false, with a log line, when it cannot.
    bool Screenshot(const std::filesystem::path& path) const;

private:
    platform::PageCanvas* canvas_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool vsync_ = false;
    bool direct_ = false;
    std::optional<std::vector<PixelRegion>> changed_;
    WindowSize windowed_;  // before full screen, to return to
};

}  // namespace front
