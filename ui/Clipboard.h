// Where text the player asks to copy goes: the window installs the desktop's clipboard;
// headless and in tests there is none, or a test's own.
#pragma once

#include <string>

namespace ui {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // True once the text is on the clipboard.
    virtual bool SetText(const std::string& text) = 0;

    static void Install(Clipboard* clipboard);
    [[nodiscard]] static Clipboard* installed();
};

}  // namespace ui
