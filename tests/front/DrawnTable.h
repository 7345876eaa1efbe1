// The test table drawn into a hidden window of SDL's dummy video driver with the software
// renderer (the same pixels on every run), and what the tests read from its frames:
// colours in regions of the 1280x720 design space.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "app/front/SceneView.h"
#include "app/front/Window.h"
#include "support/TestTable.h"
#include "ui/Geometry.h"

namespace testing_support {

inline void UseHeadlessSdl() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

struct Rgb {
    float r = 0, g = 0, b = 0;
    [[nodiscard]] float brightness() const { return (r + g + b) / 3; }
};

inline Rgb ToRgb(std::uint32_t pixel) {
    return {static_cast<float>((pixel >> 16) & 0xFF) / 255, static_cast<float>((pixel >> 8) & 0xFF) / 255,
            static_cast<float>(pixel & 0xFF) / 255};
}

class DrawnTable {
public:
    explicit DrawnTable(std::int64_t balance = 1'000'000, int width = 1280, int height = 720)
        : table(balance), window(Options(width, height)), view(window) {}

    // Draws the scene as it stands and reads the frame back.
    front::Image Draw() {
        view.Draw(table.t.engine);
        frame = window.Capture();
        return frame;
    }
    [[nodiscard]] Rgb At(float x, float y) const {
        return ToRgb(frame.At(static_cast<int>(x), static_cast<int>(y)));
    }
    [[nodiscard]] Rgb Mean(const ui::Rect& rect) const {
        Rgb sum;
        int count = 0;
        ForEach(rect, [&](Rgb c) {
            sum.r += c.r;
            sum.g += c.g;
            sum.b += c.b;
            ++count;
        });
        if (count == 0) return {};
        return {sum.r / static_cast<float>(count), sum.g / static_cast<float>(count), sum.b / static_cast<float>(count)};
    }
    [[nodiscard]] int Count(const ui::Rect& rect, const std::function<bool(Rgb)>& match) const {
        int count = 0;
        ForEach(rect, [&](Rgb c) { count += match(c) ? 1 : 0; });
        return count;
    }

    TestTable table;
    front::Window window;
    front::SceneView view;
    front::Image frame;

private:
    static front::Window::Options Options(int width, int height) {
        UseHeadlessSdl();
        front::Window::Options options;
        options.width = width;
        options.height = height;
        options.hidden = true;
        return options;
    }
    void ForEach(const ui::Rect& rect, const std::function<void(Rgb)>& visit) const {
        for (int y = static_cast<int>(rect.y); y < static_cast<int>(rect.bottom()) && y < frame.height; ++y) {
            for (int x = static_cast<int>(rect.x); x < static_cast<int>(rect.right()) && x < frame.width; ++x) {
                if (x >= 0 && y >= 0) visit(ToRgb(frame.At(x, y)));
            }
        }
    }
};

}  // namespace testing_support
