/*
 * Saves through SDL_image's PNG writer, turning its zero result into true.
 */
#include "app/front/ImageFile.h"

#include <SDL_image.h>

namespace front {

bool WriteImageFile(SDL_Surface* surface, const std::filesystem::path& path) {
    return IMG_SavePNG(surface, path.c_str()) == 0;
}

}  // namespace front
