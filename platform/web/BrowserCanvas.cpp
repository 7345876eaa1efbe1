/*
 * Queues left presses as fractions of the canvas's CSS size, so they do not depend on the window's
 * pixel size when TakePress hands them out, oldest first. PixelSize asks the browser anew at each
 * call.
 */
#include "platform/web/BrowserCanvas.h"

#include <emscripten/html5.h>

#include <cmath>

namespace platform::web {
namespace {

constexpr const char* kCanvas = "#canvas";

}  // namespace

BrowserCanvas::BrowserCanvas() {
    const auto pressed = [](int, const EmscriptenMouseEvent* press, void* self) -> EM_BOOL {
        double width = 0, height = 0;
        const bool sized = emscripten_get_element_css_size(kCanvas, &width, &height) == EMSCRIPTEN_RESULT_SUCCESS;
        // A canvas without a size would make the divisions below meaningless, so its presses are
        // not queued.
        if (press->button != 0 || !sized || width <= 0 || height <= 0) return EM_FALSE;
        // A press at 200, 150 on a canvas of 800 by 600 is stored as 0.25, 0.25.
        static_cast<BrowserCanvas*>(self)->presses_.push_back(
            {static_cast<float>(press->targetX / width), static_cast<float>(press->targetY / height)});
        return EM_FALSE;  // SDL takes the press too
    };
    emscripten_set_mousedown_callback(kCanvas, this, 1, pressed);
}

// The callback holds a raw pointer to this object, so it has to be taken off before the object
// goes.
BrowserCanvas::~BrowserCanvas() { emscripten_set_mousedown_callback(kCanvas, nullptr, 1, nullptr); }

std::optional<PageCanvas::Pixels> BrowserCanvas::PixelSize() const {
    double cssWidth = 0, cssHeight = 0;
    if (emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight) != EMSCRIPTEN_RESULT_SUCCESS) {
        return std::nullopt;
    }
    const double ratio = emscripten_get_device_pixel_ratio();
    return Pixels{static_cast<int>(std::floor(cssWidth * ratio)), static_cast<int>(std::floor(cssHeight * ratio))};
}

std::optional<PageCanvas::Point> BrowserCanvas::TakePress() {
    if (presses_.empty()) return std::nullopt;
    const Point press = presses_.front();
    presses_.pop_front();
    return press;
}

}  // namespace platform::web
