// Textures made once and kept while they are drawn: painted art by name, size and tint,
// and rendered text by font, size and content. Entries not drawn for a while are freed,
// so a table that shows ever-new texts (money, countdowns) keeps a bounded set.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The text's fonts, a chain by script from the system's fonts: DejaVu Sans for Latin,
// Vietnamese and the symbols, WenQuanYi Micro Hei for Chinese, Japanese and Korean, Loma for
// Thai; each opened at each pixel size asked for, bold or not. A text is set in runs, each
// character in the run's font when that font has it, else in the first of the chain that
// does; SDL_ttf shapes each run with HarfBuzz, which Thai's stacked marks need. Throws
// std::runtime_error when DejaVu, the first of the chain, cannot be opened; a missing font
// further down only leaves its script's glyphs to the others.
class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The width of the text set at the size, and the height of a line, in pixels.
    [[nodiscard]] int Width(const std::string& text, bool bold, int pixelSize);
    [[nodiscard]] int Height(bool bold, int pixelSize);
    // White text on clear, for tinting when drawn; none for empty text.
    [[nodiscard]] Texture Render(TextureCache& cache, std::string_view text, bool bold,
                                 int pixelSize);
    // The characters of the text no font of the chain has: they would show as the missing
    // glyph's box.
    [[nodiscard]] std::u32string Missing(std::string_view text);

    struct Face {
        const char* regular;
        const char* bold;  // null: the regular face made bold
        const char* package;
    };
    static constexpr Face kChain[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
         "fonts-dejavu-core"},
        {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", nullptr, "fonts-wqy-microhei"},
        {"/usr/share/fonts/truetype/tlwg/Loma.ttf", "/usr/share/fonts/truetype/tlwg/Loma-Bold.ttf", "fonts-tlwg-loma-ttf"},
    };
    static constexpr int kFaces = static_cast<int>(std::size(kChain));

    struct Run {
        int face = 0;
        std::string text;
    };
    // The text as the chain sets it, in runs of one font each.
    [[nodiscard]] std::vector<Run> Runs(std::string_view text);

private:
    [[nodiscard]] _TTF_Font* Get(int face, bool bold, int pixelSize);
    [[nodiscard]] bool Has(int face, char32_t c);

    std::unordered_map<long, _TTF_Font*> fonts_;  // by face, weight and size
    std::vector<_TTF_Font*> probes_;                // a face at one size, to ask for glyphs; null when missing
};

}  // namespace front
