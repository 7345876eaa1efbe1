/*
 * Translates SDL key codes to the engine's through one switch, with nullopt for a key the game
 * does not read. The key codes follow the keyboard's layout and ignore Shift, so R is found by its
 * letter and not by its place.
 */
#include "app/front/Keys.h"

#include <SDL_keycode.h>

namespace front {

std::optional<engine::KeyCode> GameKey(int sdlKeyCode) {
    switch (sdlKeyCode) {
        case SDLK_ESCAPE:
        // The back key gives the same code as Escape, so what listens for Escape answers both.
        case SDLK_AC_BACK:
            return engine::KeyCode::Escape;
        case SDLK_SPACE:
            return engine::KeyCode::Space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return engine::KeyCode::Return;
        case SDLK_r:
            return engine::KeyCode::R;
        case SDLK_c:
            return engine::KeyCode::C;
        case SDLK_u:
            return engine::KeyCode::U;
        case SDLK_BACKSPACE:
            return engine::KeyCode::Backspace;
        case SDLK_d:
            return engine::KeyCode::D;
        case SDLK_s:
            return engine::KeyCode::S;
        case SDLK_f:
            return engine::KeyCode::F;
        case SDLK_UP:
            return engine::KeyCode::Up;
        case SDLK_DOWN:
            return engine::KeyCode::Down;
        case SDLK_LEFT:
            return engine::KeyCode::Left;
        case SDLK_RIGHT:
            return engine::KeyCode::Right;
        case SDLK_p:
            return engine::KeyCode::P;
        case SDLK_h:
            return engine::KeyCode::H;
        case SDLK_b:
            return engine::KeyCode::B;
        case SDLK_l:
            return engine::KeyCode::L;
        case SDLK_o:
            return engine::KeyCode::O;
        case SDLK_v:
            return engine::KeyCode::V;
        // FrameLoop::Handle takes F11 for the full screen before it asks here, so a press of the
        // window's does not reach this case.
        case SDLK_F11:
            return engine::KeyCode::F11;
        // The digit row and the keypad give the same code, as the two Enter keys do above.
        case SDLK_1:
        case SDLK_KP_1:
            return engine::KeyCode::Alpha1;
        case SDLK_2:
        case SDLK_KP_2:
            return engine::KeyCode::Alpha2;
        case SDLK_3:
        case SDLK_KP_3:
            return engine::KeyCode::Alpha3;
        case SDLK_4:
        case SDLK_KP_4:
            return engine::KeyCode::Alpha4;
        case SDLK_5:
        case SDLK_KP_5:
            return engine::KeyCode::Alpha5;
        default:
            return std::nullopt;
    }
}

}  // namespace front
