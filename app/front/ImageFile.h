// How a screenshot is written: as a PNG through SDL_image, or in a page, which carries no PNG
// writer, as a BMP (ImageFileBmp.cpp). The build takes one.
#pragma once

#include <filesystem>

struct SDL_Surface;

namespace front {

// False, with SDL's error set, when the file cannot be written.
bool WriteImageFile(SDL_Surface* surface, const std::filesystem::path& path);

}  // namespace front
