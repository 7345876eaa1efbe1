// The window's icon: the desktop entry's own (packaging/sicbo.svg), drawn at build time.
#pragma once

#include "app/front/Window.h"

// Empty when it cannot be read.
[[nodiscard]] front::Image WindowIcon();
