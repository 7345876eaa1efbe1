// The test table drawn into a hidden window of SDL's dummy video driver with the software
// renderer (the same pixels on every run), and read back for colours in regions.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "app/front/SceneView.h"
#include "app/front/Window.h"
#include "support/Pixels.h"
#include "support/TestTable.h"

namespace testing_support {

inline void UseHeadlessSdl() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

class DrawnTable : public Pixels {
public:
    explicit DrawnTable(std::int64_t balance = 1'000'000, int width = 1280, int height = 720)
        : table(balance), window(Options(width, height)), view(window) {}

    // Draws the scene as it stands and reads the frame back.
    const std::vector<std::uint32_t>& Draw() {
        view.Draw(table.t.engine);
        front::Image image = window.Capture();
        static_cast<Pixels&>(*this) = Pixels(image.width, image.height, std::move(image.pixels));
        return raw();
    }

    TestTable table;
    front::Window window;
    front::SceneView view;

private:
    static front::Window::Options Options(int width, int height) {
        UseHeadlessSdl();
        front::Window::Options options;
        options.width = width;
        options.height = height;
        options.hidden = true;
        return options;
    }
};

}  // namespace testing_support
