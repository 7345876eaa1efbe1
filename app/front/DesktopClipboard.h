// The desktop's clipboard through SDL (an X11 selection under Xvfb); installed for the
// game's life by the front end and taken out again when it goes.
#pragma once

#include <string>

#include "ui/Clipboard.h"

namespace front {

class DesktopClipboard final : public ui::Clipboard {
public:
    DesktopClipboard();
    ~DesktopClipboard() override;
    DesktopClipboard(const DesktopClipboard&) = delete;
    DesktopClipboard& operator=(const DesktopClipboard&) = delete;

    bool SetText(const std::string& text) override;
    // What the clipboard holds now; empty when nothing or it cannot be read.
    [[nodiscard]] static std::string Text();
};

}  // namespace front
