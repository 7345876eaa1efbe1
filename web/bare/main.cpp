// The bare page: an SDL2 window drawing one line of text each frame, with the game page's
// libraries and flags. Its first frame and its frames a second are the baseline the game
// page's figures are measured against.
#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>

namespace {

struct Bare {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* text = nullptr;
    int textWidth = 0;
    int textHeight = 0;
};

// clang-format off
EM_JS(void, bare_frame_shown, (), {
    if (typeof window.sicboFrameShown === "function") window.sicboFrameShown(false);
});
// clang-format on

void Frame(void* data) {
    auto& bare = *static_cast<Bare*>(data);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    SDL_SetRenderDrawColor(bare.renderer, 12, 84, 44, 255);
    SDL_RenderClear(bare.renderer);
    SDL_Rect where{40, 40, bare.textWidth, bare.textHeight};
    SDL_RenderCopy(bare.renderer, bare.text, nullptr, &where);
    SDL_RenderPresent(bare.renderer);
    bare_frame_shown();
}

}  // namespace

int main() {
    static Bare bare;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return 1;
    // The game draws with SDL's software renderer in a page; so does its baseline.
    bare.window = SDL_CreateWindow("Sic Bo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 540,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    bare.renderer = bare.window != nullptr ? SDL_CreateRenderer(bare.window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    TTF_Font* font = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 32);
    if (bare.renderer == nullptr || font == nullptr) return 1;
    SDL_Surface* line = TTF_RenderUTF8_Blended(font, "Sic Bo", SDL_Color{255, 255, 255, 255});
    bare.text = SDL_CreateTextureFromSurface(bare.renderer, line);
    bare.textWidth = line->w;
    bare.textHeight = line->h;
    SDL_FreeSurface(line);
    emscripten_set_main_loop_arg(&Frame, &bare, 0, 1);
    return 0;
}
