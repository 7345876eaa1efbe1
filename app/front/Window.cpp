/*
 * Opens an SDL window with a renderer, chooses between GPU and software drawing, converts pointer
 * positions to the design space and shows or reads back frames. The constructor settles the video
 * driver, then the window, then the renderer, and records in direct_ and vsync_ what it really
 * got. Present relies on direct_ to decide whether the regions left by ShowOnly can be sent alone.
 * Nothing about the size is cached: layout asks the renderer each time, so a resize, a full-screen
 * switch or FollowPage takes effect at the next call.
 */
#include "app/front/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/front/ImageFile.h"
#include "engine/Log.h"
#include "ui/Geometry.h"

namespace front {

Layout FitDesignSpace(int outputWidth, int outputHeight) {
    Layout layout;
    layout.outputWidth = outputWidth;
    layout.outputHeight = outputHeight;
    // An output without area keeps scale 1 and no offsets, so code that divides by the scale does
    // not meet zero.
    if (outputWidth <= 0 || outputHeight <= 0) return layout;
    const float width = static_cast<float>(outputWidth), height = static_cast<float>(outputHeight);
    // The tighter side decides. An output of 1920x1200 allows 1.5 across and 1.67 down, so the
    // scale is 1.5, the table is 1080 pixels high and each bar takes (1200 - 1080) / 2 = 60.
    layout.scale = std::min(width / ui::kDesignWidth, height / ui::kDesignHeight);
    // Whole pixels, so the bars and the table meet on a pixel edge.
    layout.offsetX = std::floor((width - ui::kDesignWidth * layout.scale) / 2);
    layout.offsetY = std::floor((height - ui::kDesignHeight * layout.scale) / 2);
    return layout;
}

DrawingMachine ThisDrawingMachine() {
    DrawingMachine machine;
    const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    machine.renderDriverHint = hint != nullptr && hint[0] != '\0';
    std::error_code ignored;
    // Where /dev/dri does not exist, the error code keeps the iterator's constructor from
    // throwing; the loop then has no entries and gpuRenderNode stays false.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
        if (entry.path().filename().string().starts_with("renderD")) machine.gpuRenderNode = true;
    }
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    machine.softwareGlForced = forced != nullptr && forced[0] != '\0' && std::string_view(forced) != "0";
    return machine;
}

std::string RendererForMachine(const DrawingMachine& machine) {
    // The hint is tested first because an explicit choice outranks what the machine seems to
    // offer.
    if (machine.renderDriverHint) return {};
    if (!machine.gpuRenderNode || machine.softwareGlForced) return "software";
    return {};
}

bool IsSoftwareRasteriser(std::string_view glRenderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        // A search inside the string, since GL_RENDERER usually carries more than the bare name.
        // An empty string, as GlRendererOf gives for other renderers, matches nothing.
        if (glRenderer.find(name) != std::string_view::npos) return true;
    }
    return false;
}

namespace {

std::string RendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) return {};
    return info.name;
}

// GL_RENDERER of the OpenGL renderer just made (its context is current); empty for others.
std::string GlRendererOf(SDL_Renderer* renderer) {
    // A null renderer has an empty name and leaves here as well. The prefix also admits the OpenGL
    // ES drivers.
    if (!RendererName(renderer).starts_with("opengl") || SDL_GL_GetCurrentContext() == nullptr) return {};
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    // Looked up through SDL, so this code needs no OpenGL library or header of its own.
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = get != nullptr ? get(kGlRenderer) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// -1 when this SDL has no such driver.
int DriverIndex(const std::string& name, std::string& known) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0) continue;
        if (name == info.name) return i;
        // The list is complete when no name matched, which is when the constructor puts it in its
        // error message; on a match it holds just the drivers passed on the way.
        known += (known.empty() ? "" : ", ") + std::string(info.name);
    }
    return -1;
}

}  // namespace

Window::Window(const Options& options) : canvas_(options.canvas) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const bool named = asked != nullptr && asked[0] != '\0';
    // Without an XDG_RUNTIME_DIR no Wayland display can be found, and Wayland's library says
    // so on stderr when SDL looks: SDL tries its other drivers alone.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string others;
    bool narrowed = false;
    // An absolute path in WAYLAND_DISPLAY reaches the socket without the runtime directory, so
    // Wayland stays in the list then.
    if (!named && (runtime == nullptr || runtime[0] == '\0') && (wayland == nullptr || wayland[0] != '/')) {
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const std::string_view name = SDL_GetVideoDriver(i);
            narrowed = narrowed || name == "wayland";
            if (name != "wayland") others += (others.empty() ? "" : ",") + std::string(name);
        }
        // SDL tries a comma-separated list in order: x11, wayland and offscreen become
        // "x11,offscreen". Where SDL was built without Wayland the hint is left alone.
        if (narrowed) SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
    }
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    // The narrowed list was for the start above; named keeps what was asked before it, which the
    // checks below depend on.
    if (narrowed) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    const std::string noDisplay = "no display to open the window on (DISPLAY and WAYLAND_DISPLAY name none that answers)";
    if (!started) {
        throw std::runtime_error(named ? std::string("cannot start the display: ") + SDL_GetError() : noDisplay);
    }
    // Where no display answers SDL falls back to drawing off screen, a window no one sees:
    // only a driver asked for by name (SDL_VIDEODRIVER, as tests do) may draw there.
    const std::string_view driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    if (!named && (driver == "offscreen" || driver == "dummy")) {
        // The destructor does not run when the constructor throws, so the subsystems just started
        // are shut down by hand.
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error(noDisplay);
    }
    // SDL reads this hint when a texture is created, so it has to be set before any texture is
    // made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // a touch is a tap once, not also a click
    // Does the destructor's work for a constructor that gives up, and does not return. The
    // renderer goes before its window. Callers build the message first, so SDL_GetError is read
    // before the cleanup can change it.
    auto fail = [this](const std::string& why) {
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        throw std::runtime_error(why);
    };
    // A window on screen fits the display's usable area; a hidden one is drawn at the size asked.
    int width = options.width, height = options.height;
    SDL_Rect usable{};
    WindowSize least = kMinimumWindow;
    // If the bounds cannot be read, the size asked for and the full kMinimumWindow stand.
    if (!options.hidden && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        const WindowSize fitted = FitWindow({width, height}, {usable.w, usable.h});
        width = fitted.width;
        height = fitted.height;
        least = MinimumWindow({usable.w, usable.h});
    }
    auto open = [&] {
        // A page's window counts the canvas's own pixels (FollowPage): SDL's software drawing
        // is then at the screen's density, which its high-density mode gives GL alone.
        Uint32 flags = SDL_WINDOW_RESIZABLE;
        if (canvas_ == nullptr) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (window_ == nullptr) fail(std::string("cannot open the window: ") + SDL_GetError());
        // A hidden window gets no minimum, so it can be made as small as asked.
        if (!options.hidden) SDL_SetWindowMinimumSize(window_, least.width, least.height);
    };
    // The software renderer draws straight into the window's pixels, not through OpenGL.
    auto software = [&] {
        // At this priority a value set in the environment still wins.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_NORMAL);
        std::string known;
        renderer_ = SDL_CreateRenderer(window_, DriverIndex("software", known), SDL_RENDERER_TARGETTEXTURE);
    };
    constexpr Uint32 kGpuFlags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE;
    // A renderer named in the options skips the look at the machine. An empty result here leads to
    // the last branch, where SDL picks.
    const std::string wanted = options.renderer.empty() ? RendererForMachine(ThisDrawingMachine()) : options.renderer;
    std::string why = options.renderer.empty() ? "" : ", as asked";
    open();
    if (wanted == "software") {
        software();
        if (why.empty()) why = ", as OpenGL here could only be a software rasteriser";
    } else if (!wanted.empty()) {
        std::string known;
        const int index = DriverIndex(wanted, known);
        if (index < 0) fail("no renderer is called " + wanted + "; this SDL has " + known);
        // No fallback to another GPU driver is tried here; if this one cannot be made, the
        // SDL_RENDERER_SOFTWARE attempt below is the next step.
        renderer_ = SDL_CreateRenderer(window_, index, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    } else {
        renderer_ = SDL_CreateRenderer(window_, -1, kGpuFlags);
        // What OpenGL runs on can be asked once a renderer exists, so one is made and then judged.
        // With a driver hint set, the result is kept even if it is a software rasteriser.
        if (const std::string gl = GlRendererOf(renderer_); !ThisDrawingMachine().renderDriverHint && IsSoftwareRasteriser(gl)) {
            // A GPU's device is there but OpenGL draws on the processor (a virtual display).
            SDL_DestroyRenderer(renderer_);
            SDL_DestroyWindow(window_);
            // Cleared so that fail, should open not succeed, does not destroy the renderer twice;
            // window_ needs no such step, as open assigns it at once.
            renderer_ = nullptr;
            open();
            software();
            why = ", as OpenGL here is " + gl;
        }
        // Reached with a null renderer when either the GPU attempt or software() failed.
        if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) fail(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        // Taken from the renderer in use, not from wanted, since a fallback may have replaced it.
        direct_ = std::string_view(info.name) == "software";
        // Sending only what changed skips SDL's present, and with it the pacing it fakes.
        vsync_ = !direct_ && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        engine::Log::Info(std::string("drawing with the ") + info.name + " renderer" +
                          (vsync_ ? ", paced by the display" : "") + why);
    }
    // Without this, shapes filled with a translucent colour would overwrite what lies under them.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

std::string Window::rendererName() const { return RendererName(renderer_); }

void Window::SetIcon(const Image& icon) {
    // SDL reads the pixels while it sets the icon; the surface only borrows them.
    SDL_Surface* surface = icon.pixels.empty() ? nullptr
                                               : SDL_CreateRGBSurfaceWithFormatFrom(
                                                     const_cast<std::uint32_t*>(icon.pixels.data()), icon.width,
                                                     icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window_, surface);
    SDL_FreeSurface(surface);
}

// Textures made with the renderer must be released by their owners before this runs, because
// destroying the renderer frees them too.
Window::~Window() {
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Read anew on each call, as the window may have moved to another display. SDL reports 0 for an
// unknown rate, and 60 stands in for that and for failed queries.
int Window::refreshRate() const {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return 60;
}

void Window::FollowPage() {
    const std::optional<platform::PageCanvas::Pixels> size =
        canvas_ != nullptr ? canvas_->PixelSize() : std::nullopt;
    if (!size || size->width <= 0 || size->height <= 0) return;
    int shownWidth = 0, shownHeight = 0;
    SDL_GetWindowSize(window_, &shownWidth, &shownHeight);
    // Setting the size just on a difference lets this be called often without needless resizes.
    if (size->width != shownWidth || size->height != shownHeight) {
        SDL_SetWindowSize(window_, size->width, size->height);
    }
}

void Window::ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // Saved before the switch, while the window still has its windowed size; afterwards SDL would
    // report the full-screen one.
    if (!full) SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Not every window manager gives the window its size back.
    if (full && windowed_.width > 0) SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
}

namespace {

// Keeps the shape by scaling both sides with the smaller ratio: 1280x720 into 640x600 has ratios
// 0.5 and 0.83 and becomes 640x360. A size that already fits, or a usable area that is unknown
// (zero), returns it unchanged.
WindowSize ShrunkInto(WindowSize size, WindowSize usable) {
    if (usable.width <= 0 || usable.height <= 0 || (size.width <= usable.width && size.height <= usable.height))
        return size;
    const double scale = std::min(static_cast<double>(usable.width) / size.width,
                                  static_cast<double>(usable.height) / size.height);
    return {static_cast<int>(size.width * scale), static_cast<int>(size.height * scale)};
}

}  // namespace

WindowSize MinimumWindow(WindowSize usable) {
    return ShrunkInto(kMinimumWindow, usable);
}

WindowSize FitWindow(WindowSize wanted, WindowSize usable) {
    const WindowSize size = ShrunkInto(wanted, usable), least = MinimumWindow(usable);
    // Each side is raised on its own, so a wanted 640x360 on a large screen becomes 960x540. Both
    // sizes were shrunk into the usable area, so their maximum fits it too.
    return {std::max(size.width, least.width), std::max(size.height, least.height)};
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
    // Inverts the layout. With a 960x600 window and a 1920x1200 output, the scale is 1.5 and
    // offsetY 60: the point (480, 300) is pixel (960, 600) and design point (640, 360). At a
    // window y of 20 the pixel is 40, the design y is negative, and the point lies in a bar.
    DesignPoint point{(pixelX - fit.offsetX) / fit.scale, (pixelY - fit.offsetY) / fit.scale};
    if (point.x < 0 || point.y < 0 || point.x >= ui::kDesignWidth || point.y >= ui::kDesignHeight) {
        return std::nullopt;
    }
    return point;
}

std::optional<DesignPoint> Window::TouchToDesign(float fractionX, float fractionY) const {
    int windowW = 0, windowH = 0;
    SDL_GetWindowSize(window_, &windowW, &windowH);
    // Back to window coordinates, so touches share ToDesign's scaling and its test for the bars.
    return ToDesign(fractionX * static_cast<float>(windowW),
                    fractionY * static_cast<float>(windowH));
}

void Window::Present() {
    // Taking the regions out at once makes them last for one Present; a frame without a new
    // ShowOnly is sent whole.
    std::optional<std::vector<PixelRegion>> changed = std::exchange(changed_, std::nullopt);
    if (!direct_ || !changed) {
        SDL_RenderPresent(renderer_);
        return;
    }
    // SDL queues draw calls, so they must be carried out on the window's surface before its
    // regions are sent.
    SDL_RenderFlush(renderer_);
    // An empty list differs from no list: nothing changed, so the drawing is finished but nothing
    // is sent.
    if (changed->empty()) return;
    std::vector<SDL_Rect> rects;
    rects.reserve(changed->size());
    for (const PixelRegion& region : *changed) rects.push_back({region.x, region.y, region.w, region.h});
    SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

Image Window::Capture() const {
    Image image;
    SDL_GetRendererOutputSize(renderer_, &image.width, &image.height);
    // Failures return a fresh Image, so an empty one has zero width and height as well as no
    // pixels.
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
        // A bare file name has no parent to create. If creating the directories fails, the error
        // is left to show up when the file is written.
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ignored);
        ok = WriteImageFile(surface, path);
    }
    if (!ok) {
        engine::Log::Warning("cannot write the screenshot " + path.string() + ": " +
                             SDL_GetError());
    }
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace front
