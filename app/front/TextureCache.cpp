/*
 * Keeps SDL textures under string keys and sets text into them from a chain of fonts.
 * Fonts::Render builds a key from weight, size and text and gives TextureCache::Get a maker; on a
 * miss the maker splits the text into runs, renders each in its face and joins them on one
 * baseline. Get stamps the entry with the current frame number, which EndFrame advances before it
 * frees stale entries. Callers receive copies of the SDL_Texture pointer while the cache keeps
 * ownership.
 */
#include "app/front/TextureCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace front {

// SDL frees a renderer's textures along with the renderer, so the cache has to be destroyed first.
TextureCache::~TextureCache() {
    for (auto& [key, entry] : entries_) SDL_DestroyTexture(entry.texture.texture);
}

// A failed make is stored too: its empty texture comes back on later calls without another try
// until EndFrame drops the entry. Ask again each frame rather than keeping the pointer, which
// EndFrame may free.
Texture TextureCache::Get(const std::string& key, const std::function<Texture()>& make) {
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        found = entries_.emplace(key, Entry{make(), 0}).first;
        ++made_;
    }
    found->second.lastUsed = frame_;
    return found->second.texture;
}

Texture TextureCache::FromRaster(const Raster& raster) const {
    std::vector<std::uint32_t> pixels = raster.ToArgb();
    Texture out{SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                  raster.width(), raster.height()),
                raster.width(), raster.height()};
    if (out.texture == nullptr) return {};
    SDL_UpdateTexture(out.texture, nullptr, pixels.data(), raster.width() * 4);
    out.opaque = std::all_of(pixels.begin(), pixels.end(),
                             [](std::uint32_t p) { return (p >> 24) == 0xFF; });
    SDL_SetTextureBlendMode(out.texture, out.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    return out;
}

void TextureCache::EndFrame() {
    ++frame_;
    // With 600 entries or fewer nothing is freed, however old. Above that, an entry last drawn in
    // frame 100 survives while the counter reads 700 and goes at 701.
    if (entries_.size() <= kSoftLimit) return;
    std::erase_if(entries_, [this](auto& item) {
        if (frame_ - item.second.lastUsed <= kKeepFrames) return false;
        SDL_DestroyTexture(item.second.texture.texture);
        return true;
    });
}

namespace {

// The next character of UTF-8 text, from at; a malformed byte reads as itself.
char32_t NextCharacter(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte's high bits give the length. For C3 A9 the lead shifted by 5 is 6, so two
    // bytes: C3 masked with 1F gives 3, and 3 shifted by 6 and joined with 29 gives E9. A sequence
    // cut off by the end of the text falls back to one byte, so at still advances and the callers'
    // loops end.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + static_cast<std::size_t>(length) > text.size()) length = 1;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) c = (c << 6) | (byte(at + static_cast<std::size_t>(i)) & 0x3F);
    at += static_cast<std::size_t>(length);
    return c;
}

// Characters any font may set as the text around them is set: spaces, digits, marks.
bool Neutral(char32_t c) {
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 0x0300 && c <= 0x036F);
}

}  // namespace

Fonts::Fonts() {
    if (TTF_Init() != 0)
        throw std::runtime_error(std::string("cannot start text: ") + TTF_GetError());
    for (int face = 0; face < kFaces; ++face) {
        TTF_Font* probe = TTF_OpenFont(kChain[face].regular, 12);
        // A throwing constructor runs no destructor, so TTF_Quit is called here, once the error
        // text is copied. Later faces are pushed even when null, since probes_ is indexed by face.
        if (probe == nullptr && face == 0) {
            std::string why = TTF_GetError();
            TTF_Quit();
            throw std::runtime_error(std::string("cannot open the font ") + kChain[0].regular + " (" + why +
                                     "); install " + kChain[0].package);
        }
        probes_.push_back(probe);
    }
}

Fonts::~Fonts() {
    for (auto& [key, font] : fonts_) {
        if (font != nullptr) TTF_CloseFont(font);
    }
    for (TTF_Font* probe : probes_) {
        if (probe != nullptr) TTF_CloseFont(probe);
    }
    TTF_Quit();
}

TTF_Font* Fonts::Get(int face, bool bold, int pixelSize) {
    pixelSize = std::max(pixelSize, 1);
    // Size 20, face 1, bold gives (20 * 3 + 1) * 2 + 1 = 123; combinations stay distinct while
    // face is below kFaces.
    const long key = (static_cast<long>(pixelSize) * kFaces + face) * 2 + (bold ? 1 : 0);
    auto found = fonts_.find(key);
    if (found != fonts_.end()) return found->second;
    TTF_Font* font = nullptr;
    if (probes_[static_cast<std::size_t>(face)] != nullptr) {
        const Face& chosen = kChain[face];
        font = TTF_OpenFont(bold && chosen.bold != nullptr ? chosen.bold : chosen.regular, pixelSize);
        if (font != nullptr) {
            TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
            if (bold && chosen.bold == nullptr) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
        }
    }
    // A null font is stored as well, so a file that would not open is not tried again for this
    // key.
    fonts_.emplace(key, font);
    return font;
}

bool Fonts::Has(int face, char32_t c) {
    TTF_Font* probe = probes_[static_cast<std::size_t>(face)];
    return probe != nullptr && TTF_GlyphIsProvided32(probe, static_cast<Uint32>(c)) != 0;
}

std::vector<Fonts::Run> Fonts::Runs(std::string_view text) {
    std::vector<Run> runs;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = NextCharacter(text, at);
        int face = runs.empty() ? 0 : runs.back().face;
        // The current run's face is kept while it has the character, and also when no face has it.
        // A neutral character joins the run unchecked, but at the start of the text it is looked
        // up like the others.
        if (!(Neutral(c) && !runs.empty()) && !Has(face, c)) {
            for (int other = 0; other < kFaces; ++other) {
                if (Has(other, c)) {
                    face = other;
                    break;
                }
            }
        }
        if (runs.empty() || runs.back().face != face) runs.push_back({face, {}});
        runs.back().text += text.substr(start, at - start);
    }
    return runs;
}

std::u32string Fonts::Missing(std::string_view text) {
    std::u32string missing;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = NextCharacter(text, at);
        if (c == '\n') continue;
        bool found = false;
        for (int face = 0; face < kFaces && !found; ++face) found = Has(face, c);
        if (!found) missing += c;
    }
    return missing;
}

int Fonts::Width(const std::string& text, bool bold, int pixelSize) {
    int total = 0;
    for (const Run& run : Runs(text)) {
        TTF_Font* font = Get(run.face, bold, pixelSize);
        int width = 0, height = 0;
        if (font != nullptr && TTF_SizeUTF8(font, run.text.c_str(), &width, &height) == 0) total += width;
    }
    return total;
}

int Fonts::Height(bool bold, int pixelSize) {
    TTF_Font* font = Get(0, bold, pixelSize);
    // The first face alone sets the line height, so it does not vary with the scripts in a text.
    return font != nullptr ? TTF_FontHeight(font) : pixelSize;
}

Texture Fonts::Render(TextureCache& cache, std::string_view text, bool bold, int pixelSize) {
    if (text.empty()) return {};
    std::string key = "text:";
    key += bold ? 'b' : 'r';
    key += std::to_string(pixelSize);
    key += ':';
    key += text;
    return cache.Get(key, [&]() -> Texture {
        // Each run set in its font, then all of them on one baseline.
        struct Piece {
            SDL_Surface* surface;
            int ascent;
        };
        std::vector<Piece> pieces;
        int width = 0, above = 0, below = 0;
        for (const Run& run : Runs(text)) {
            TTF_Font* font = Get(run.face, bold, pixelSize);
            if (font == nullptr) continue;
            SDL_Surface* surface = TTF_RenderUTF8_Blended(font, run.text.c_str(), SDL_Color{255, 255, 255, 255});
            if (surface == nullptr) continue;
            const int ascent = TTF_FontAscent(font);
            pieces.push_back({surface, ascent});
            width += surface->w;
            above = std::max(above, ascent);
            // With ascents 20 and 22 and heights 25 and 26, above is 22 and below 5: the line is
            // 27 high and the first piece starts 2 pixels down.
            below = std::max(below, surface->h - ascent);
        }
        if (pieces.empty()) return {};
        // A single piece serves as the line itself and is freed with the pieces, hence the check
        // before line is freed.
        SDL_Surface* line = pieces.size() == 1
                                ? pieces.front().surface
                                : SDL_CreateRGBSurfaceWithFormat(0, width, above + below, 32, SDL_PIXELFORMAT_ARGB8888);
        if (line != nullptr && pieces.size() > 1) {
            SDL_FillRect(line, nullptr, 0);
            int x = 0;
            for (const Piece& piece : pieces) {
                // Copies colour and alpha as they are; blending onto the clear line would darken
                // the glyphs' soft edges.
                SDL_SetSurfaceBlendMode(piece.surface, SDL_BLENDMODE_NONE);
                SDL_Rect where{x, above - piece.ascent, piece.surface->w, piece.surface->h};
                SDL_BlitSurface(piece.surface, nullptr, line, &where);
                x += piece.surface->w;
            }
        }
        Texture out;
        if (line != nullptr) {
            out = {SDL_CreateTextureFromSurface(cache.renderer(), line), line->w, line->h};
            if (line != pieces.front().surface) SDL_FreeSurface(line);
        }
        for (const Piece& piece : pieces) SDL_FreeSurface(piece.surface);
        if (out.texture == nullptr) return {};
        SDL_SetTextureBlendMode(out.texture, SDL_BLENDMODE_BLEND);
        return out;
    });
}

}  // namespace front
