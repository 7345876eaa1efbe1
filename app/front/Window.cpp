#include "app/front/Window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Log.h"
#include "ui/Geometry.h"

namespace front {

Layout FitDesignSpace(int outputWidth, int outputHeight) {
    Layout layout;
    layout.outputWidth = outputWidth;
    layout.outputHeight = outputHeight;
    if (outputWidth <= 0 || outputHeight <= 0) return layout;
    const float width = static_cast<float>(outputWidth), height = static_cast<float>(outputHeight);
    layout.scale = std::min(width / ui::kDesignWidth, height / ui::kDesignHeight);
    // Whole pixels, so the bars and the table meet on a pixel edge.
    layout.offsetX = std::floor((width - ui::kDesignWidth * layout.scale) / 2);
    layout.offsetY = std::floor((height - ui::kDesignHeight * layout.scale) / 2);
    return layout;
}

Window::Window(const Options& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("cannot start the display: ") + SDL_GetError());
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // a touch is a tap once, not also a click
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (window_ == nullptr) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot open the window: " + why);
    }
    SDL_SetWindowMinimumSize(window_, static_cast<int>(ui::kDesignWidth) / 4,
                             static_cast<int>(ui::kDesignHeight) / 4);
    renderer_ = SDL_CreateRenderer(
        window_, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot draw in the window: " + why);
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        engine::Log::Info(std::string("drawing with the ") + info.name + " renderer" +
                          (vsync_ ? ", paced by the display" : ""));
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Window::~Window() {
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int Window::refreshRate() const {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return 60;
}

void Window::ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

Layout Window::layout() const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    return FitDesignSpace(width, height);
}

std::optional<DesignPoint> Window::ToDesign(float windowX, float windowY) const {
    // Window coordinates to output pixels (they differ on high-density screens).
    int windowW = 0, windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    Layout fit = layout();
    if (windowW <= 0 || windowH <= 0 || fit.scale <= 0) return std::nullopt;
    float pixelX = windowX * static_cast<float>(fit.outputWidth) / static_cast<float>(windowW);
    float pixelY = windowY * static_cast<float>(fit.outputHeight) / static_cast<float>(windowH);
    DesignPoint point{(pixelX - fit.offsetX) / fit.scale, (pixelY - fit.offsetY) / fit.scale};
    if (point.x < 0 || point.y < 0 || point.x >= ui::kDesignWidth || point.y >= ui::kDesignHeight) {
        return std::nullopt;
    }
    return point;
}

std::optional<DesignPoint> Window::TouchToDesign(float fractionX, float fractionY) const {
    int windowW = 0, windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    return ToDesign(fractionX * static_cast<float>(windowW),
                    fractionY * static_cast<float>(windowH));
}

void Window::Present() {
    SDL_RenderPresent(renderer_);
}

Image Window::Capture() const {
    Image image;
    SDL_GetRendererOutputSize(renderer_, &image.width, &image.height);
    if (image.width <= 0 || image.height <= 0) return {};
    image.pixels.resize(static_cast<std::size_t>(image.width) *
                        static_cast<std::size_t>(image.height));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, image.pixels.data(),
                             image.width * 4) != 0) {
        return {};
    }
    for (std::uint32_t& pixel : image.pixels) pixel |= 0xFF000000u;  // the window is opaque
    return image;
}

bool Window::Screenshot(const std::filesystem::path& path) const {
    Image image = Capture();
    SDL_Surface* surface =
        image.pixels.empty()
            ? nullptr
            : SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.data(), image.width, image.height, 32,
                                                 image.width * 4, SDL_PIXELFORMAT_ARGB8888);
    bool ok = surface != nullptr;
    if (ok) {
        std::error_code ignored;
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ignored);
        ok = IMG_SavePNG(surface, path.c_str()) == 0;
    }
    if (!ok) {
        engine::Log::Warning("cannot write the screenshot " + path.string() + ": " +
                             SDL_GetError());
    }
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace front
