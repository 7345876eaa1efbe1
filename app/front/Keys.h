// The keys the game reads, from SDL's key codes: Escape and the Android back key are the
// back key, F11 the window's full screen; the others are the table's keyboard play.
#pragma once

#include <optional>

#include "engine/Input.h"

namespace front {

[[nodiscard]] std::optional<engine::KeyCode> GameKey(int sdlKeyCode);

}  // namespace front
