#include "app/front/Window.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

#include "engine/Log.h"

namespace front {
namespace {
constexpr int kDesignWidth = 1280;
constexpr int kDesignHeight = 720;
}  // namespace

Window::Window(const Options& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("cannot start the display: ") + SDL_GetError());
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // a touch is a tap once, not also a click
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.width, options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot open the window: " + why);
    }
    SDL_SetWindowMinimumSize(window_, kDesignWidth / 4, kDesignHeight / 4);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error("cannot draw in the window: " + why);
    }
    SDL_RenderSetLogicalSize(renderer_, kDesignWidth, kDesignHeight);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Window::~Window() {
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

float Window::pixelScale() const {
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    return scaleX < scaleY ? scaleX : scaleY;
}

std::optional<DesignPoint> Window::ToDesign(float windowX, float windowY) const {
    // Window coordinates to output pixels (they differ on high-density screens).
    int windowW = 0, windowH = 0, outputW = 0, outputH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    SDL_GetRendererOutputSize(renderer_, &outputW, &outputH);
    if (windowW <= 0 || windowH <= 0) return std::nullopt;
    float pixelX = windowX * static_cast<float>(outputW) / static_cast<float>(windowW);
    float pixelY = windowY * static_cast<float>(outputH) / static_cast<float>(windowH);
    SDL_Rect viewport;
    SDL_RenderGetViewport(renderer_, &viewport);
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    DesignPoint point{pixelX / scaleX - static_cast<float>(viewport.x),
                      pixelY / scaleY - static_cast<float>(viewport.y)};
    if (point.x < 0 || point.y < 0 || point.x >= kDesignWidth || point.y >= kDesignHeight) return std::nullopt;
    return point;
}

std::optional<DesignPoint> Window::TouchToDesign(float fractionX, float fractionY) const {
    int windowW = 0, windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    return ToDesign(fractionX * static_cast<float>(windowW), fractionY * static_cast<float>(windowH));
}

void Window::Present() { SDL_RenderPresent(renderer_); }

bool Window::Screenshot(const std::filesystem::path& path) const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = surface != nullptr;
    // Read the whole output, bars included: the viewport would crop to the design space.
    SDL_Rect viewport;
    SDL_RenderGetViewport(renderer_, &viewport);
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    SDL_RenderSetViewport(renderer_, nullptr);
    SDL_RenderSetScale(renderer_, 1, 1);
    ok = ok && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
    SDL_RenderSetLogicalSize(renderer_, kDesignWidth, kDesignHeight);
    if (ok) {
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        ok = IMG_SavePNG(surface, path.c_str()) == 0;
    }
    if (!ok) engine::Log::Warning("cannot write the screenshot " + path.string() + ": " + SDL_GetError());
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace front
