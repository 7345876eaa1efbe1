/*
 * Passes clipboard text to and from SDL, and stands as the installed ui::Clipboard while it lives.
 */
#include "app/front/DesktopClipboard.h"

#include <SDL.h>

#include "engine/Log.h"

namespace front {

DesktopClipboard::DesktopClipboard() {
    ui::Clipboard::Install(this);
}

DesktopClipboard::~DesktopClipboard() {
    // Another clipboard installed since then is left in place.
    if (ui::Clipboard::installed() == this) ui::Clipboard::Install(nullptr);
}

bool DesktopClipboard::SetText(const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        engine::Log::Warning(std::string("the clipboard cannot be set: ") + SDL_GetError());
        return false;
    }
    return true;
}

std::string DesktopClipboard::Text() {
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    // SDL hands over memory the caller must free, so the text is copied first.
    SDL_free(text);
    return copy;
}

}  // namespace front
