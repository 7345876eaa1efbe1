/*
 * Saves through SDL's BMP writer, turning its zero result into true.
 */
#include "app/front/ImageFile.h"

#include <SDL.h>

namespace front {

bool WriteImageFile(SDL_Surface* surface, const std::filesystem::path& path) {
    return SDL_SaveBMP(surface, path.c_str()) == 0;
}

}  // namespace front
