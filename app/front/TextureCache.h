// Textures made once and kept while they are drawn: painted art by name, size and tint,
// and rendered text by font, size and content. Entries not drawn for a while are freed,
// so a table that shows ever-new texts (money, countdowns) keeps a bounded set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/front/Raster.h"

struct SDL_Renderer;
struct SDL_Texture;
struct _TTF_Font;

namespace front {

struct Texture {
    SDL_Texture* texture = nullptr;
    int width = 0;  // pixels
    int height = 0;
    bool opaque = false;  // every pixel fully opaque: copied without blending
};

class TextureCache {
public:
    explicit TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture under key, made by make (which returns none on failure) when missing.
    Texture Get(const std::string& key, const std::function<Texture()>& make);
    // A texture from a painted raster, with straight alpha blending.
    [[nodiscard]] Texture FromRaster(const Raster& raster) const;
    // Ends a frame: entries unused for keepFrames frames are freed once there are many.
    void EndFrame();
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] std::uint64_t made() const { return made_; }
    [[nodiscard]] SDL_Renderer* renderer() const { return renderer_; }

private:
    struct Entry {
        Texture texture;
        std::uint64_t lastUsed = 0;
    };
    static constexpr std::size_t kSoftLimit = 600;
    static constexpr std::uint64_t kKeepFrames = 600;

    SDL_Renderer* renderer_;
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t made_ = 0;
};

// DejaVu Sans and DejaVu Sans Bold from the system's fonts, opened at each pixel size
// asked for. Throws std::runtime_error when the fonts cannot be opened.
class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    [[nodiscard]] _TTF_Font* Get(bool bold, int pixelSize);
    // The width of the text set at the size, and the height of a line, in pixels.
    [[nodiscard]] int Width(const std::string& text, bool bold, int pixelSize);
    [[nodiscard]] int Height(bool bold, int pixelSize);
    // White text on clear, for tinting when drawn; none for empty text.
    [[nodiscard]] Texture Render(TextureCache& cache, std::string_view text, bool bold,
                                 int pixelSize);

    static constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

private:
    std::unordered_map<int, _TTF_Font*> fonts_;  // by size, negative for bold
};

}  // namespace front
