/*
 * Keeps SDL textures and fonts under keys, so that each is made on first use and handed out again
 * afterwards. TextureCache stamps an entry with the current frame at each Get, and EndFrame moves
 * the frame on and frees entries left unused. Fonts opens a font for each weight and size, and
 * Render stores its text pictures in a TextureCache given by the caller. The textures handed out
 * still belong to the cache, so callers should ask again each frame and not keep them.
 */
#include "app/front/TextureCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace front {

TextureCache::~TextureCache() {
    // The cache must go before its renderer, because SDL_DestroyRenderer frees the renderer's
    // textures too.
    for (auto& [key, entry] : entries_) SDL_DestroyTexture(entry.texture.texture);
}

Texture TextureCache::Get(const std::string& key, const std::function<Texture()>& make) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        // A failed make is stored as well, so it is not tried again on every draw while the entry
        // stays.
        found = entries_.emplace(key, Entry{make(), 0}).first;
        ++made_;
    }
    found->second.lastUsed = frame_;
    return found->second.texture;
}

// The result belongs to the caller unless this is called from a make function given to Get, which
// stores it.
Texture TextureCache::FromRaster(const Raster& raster) const {
    std::vector<std::uint32_t> pixels = raster.ToArgb();
    Texture out{SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                  raster.width(), raster.height()),
                raster.width(), raster.height()};
    if (out.texture == nullptr) return {};
    SDL_UpdateTexture(out.texture, nullptr, pixels.data(), raster.width() * 4);
    // One pixel with an alpha below 0xFF is enough to need blending; without any, the picture can
    // be copied as it is.
    out.opaque = std::all_of(pixels.begin(), pixels.end(),
                             [](std::uint32_t p) { return (p >> 24) == 0xFF; });
    SDL_SetTextureBlendMode(out.texture, out.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return out;
}

void TextureCache::EndFrame() {
    ++frame_;
    if (entries_.size() <= kSoftLimit) return;
    std::erase_if(entries_, [this](auto& item) {
        // An entry last used in frame 100 stays until frame_ is 701. Entries in steady use are
        // never dropped, so the cache can hold more than kSoftLimit.
        if (frame_ - item.second.lastUsed <= kKeepFrames) return false;
        SDL_DestroyTexture(item.second.texture.texture);
        return true;
    });
}

Fonts::Fonts() {
    if (TTF_Init() != 0)
        throw std::runtime_error(std::string("cannot start text: ") + TTF_GetError());
    // Both fonts are opened once here so that a missing one stops the start, rather than leaving
    // text blank later.
    for (const char* path : {kRegularPath, kBoldPath}) {
        TTF_Font* probe = TTF_OpenFont(path, 12);
        if (probe == nullptr) {
            // The message is copied before TTF_Quit. The destructor does not run when a
            // constructor throws, so the library is shut down here.
            std::string why = TTF_GetError();
            TTF_Quit();
            throw std::runtime_error(std::string("cannot open the font ") + path + " (" + why +
                                     "); install fonts-dejavu-core");
        }
        TTF_CloseFont(probe);
    }
}

Fonts::~Fonts() {
    // Fonts have to be closed while SDL_ttf is still running.
    for (auto& [size, font] : fonts_) TTF_CloseFont(font);
    TTF_Quit();
}

TTF_Font* Fonts::Get(bool bold, int pixelSize) {
    // The size must be at least 1 because the sign of the key tells bold from regular: bold 16 is
    // -16, but a zero would be the same for both.
    pixelSize = std::max(pixelSize, 1);
    int key = bold ? -pixelSize : pixelSize;
    auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;
    TTF_Font* font = TTF_OpenFont(bold ? kBoldPath : kRegularPath, pixelSize);
    if (font != nullptr) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    // A font that failed to open is kept as null, so later calls return null without trying the
    // file again.
    fonts_.emplace(key, font);
    return font;
}

int Fonts::Width(const std::string& text, bool bold, int pixelSize) {
    TTF_Font* font = Get(bold, pixelSize);
    int width = 0, height = 0;
    if (font == nullptr || text.empty() || TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0)
        return 0;
    return width;
}

int Fonts::Height(bool bold, int pixelSize) {
    TTF_Font* font = Get(bold, pixelSize);
    return font != nullptr ? TTF_FontHeight(font) : pixelSize;
}

Texture Fonts::Render(TextureCache& cache, std::string_view text, bool bold, int pixelSize) {
    if (text.empty()) return {};
    std::string key = "text:";
    key += bold ? 'b' : 'r';
    key += std::to_string(pixelSize);
    // The colon ends the size. Without it, size 1 with the text "2x" and size 12 with "x" would
    // share a key.
    key += ':';
    key += text;
    return cache.Get(key, [&]() -> Texture {
        TTF_Font* font = Get(bold, pixelSize);
        if (font == nullptr) return {};
        // A string_view need not end in a zero, which c_str() of the copy provides for SDL_ttf.
        std::string copy(text);
        SDL_Surface* surface =
            TTF_RenderUTF8_Blended(font, copy.c_str(), SDL_Color{255, 255, 255, 255});
        if (surface == nullptr) return {};
        Texture out{SDL_CreateTextureFromSurface(cache.renderer(), surface), surface->w,
                    surface->h};
        SDL_FreeSurface(surface);
        if (out.texture == nullptr) return {};
        SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
        return out;
    });
}

}  // namespace front
