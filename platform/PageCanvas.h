// The canvas of a web page that the game's window is drawn in, as the page's layout sizes it
// (platform/web/BrowserCanvas.h). A page's SDL follows the canvas's size only where it differs
// from the one SDL asked for, and places a press where the pointer last moved, scaled by the
// window's size as it was then: the window and its frame loop take both from the canvas
// instead. A desktop window has none.
#pragma once

#include <optional>

namespace platform {

class PageCanvas {
public:
    struct Pixels {
        int width = 0;
        int height = 0;
    };
    // A place on the canvas, as fractions of its size.
    struct Point {
        float x = 0;
        float y = 0;
    };

    virtual ~PageCanvas() = default;
    // Its size in the screen's pixels (its CSS size times the device's pixel ratio); none
    // when the page cannot say.
    [[nodiscard]] virtual std::optional<Pixels> PixelSize() const = 0;
    // The oldest left press on the canvas not yet taken; none when there is none.
    virtual std::optional<Point> TakePress() = 0;
    // Drops the presses not taken.
    virtual void ForgetPresses() = 0;
};

}  // namespace platform
