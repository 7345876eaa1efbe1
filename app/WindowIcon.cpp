/*
 * Decodes the PNG embedded in the program into tightly packed ARGB pixels; a failed load or
 * conversion yields the empty image.
 */
#include "app/WindowIcon.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace {

constexpr unsigned char kIconPng[] = {
#include "WindowIcon.png.inc"
};

}  // namespace

front::Image WindowIcon() {
    front::Image icon;
    // The final 1 makes SDL_image close the stream, even when decoding fails.
    SDL_Surface* loaded = IMG_Load_RW(SDL_RWFromConstMem(kIconPng, sizeof kIconPng), 1);
    SDL_Surface* argb = loaded != nullptr ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(loaded);
    if (argb == nullptr) return icon;
    icon.width = argb->w;
    icon.height = argb->h;
    icon.pixels.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
    for (int y = 0; y < argb->h; ++y) {
        // Copied row by row, because a surface's pitch may be larger than its width times 4 bytes.
        std::memcpy(icon.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb->w),
                    static_cast<const unsigned char*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch,
                    static_cast<std::size_t>(argb->w) * 4);
    }
    SDL_FreeSurface(argb);
    return icon;
}
