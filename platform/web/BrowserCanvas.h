// The page's canvas (#canvas) as the browser lays it out, and the left presses on it as the
// browser sees them, each before SDL's event of the same press.
#pragma once

#include <deque>
#include <optional>

#include "platform/PageCanvas.h"

namespace platform::web {

class BrowserCanvas final : public PageCanvas {
public:
    // Listens to the canvas's presses while it lives.
    BrowserCanvas();
    ~BrowserCanvas() override;
    BrowserCanvas(const BrowserCanvas&) = delete;
    BrowserCanvas& operator=(const BrowserCanvas&) = delete;

    [[nodiscard]] std::optional<Pixels> PixelSize() const override;
    std::optional<Point> TakePress() override;
    void ForgetPresses() override { presses_.clear(); }

private:
    std::deque<Point> presses_;
};

}  // namespace platform::web
