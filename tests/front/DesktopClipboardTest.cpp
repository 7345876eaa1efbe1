#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "app/front/DesktopClipboard.h"

namespace {

// SDL's own clipboard without a display; the window test checks the X11 one.
TEST(DesktopClipboard, PutsTheTextOnTheClipboardAndIsTheOneInstalledWhileItLives) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        front::DesktopClipboard clipboard;
        EXPECT_EQ(ui::Clipboard::installed(), &clipboard);
        const std::string seed(64, 'c');
        EXPECT_TRUE(clipboard.SetText(seed));
        EXPECT_EQ(front::DesktopClipboard::Text(), seed);
    }
    EXPECT_EQ(ui::Clipboard::installed(), nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
