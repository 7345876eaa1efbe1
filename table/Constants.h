// Process-wide values of the game: the bet types, the server clock's offset and a few flags.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "rules/BetType.h"

class Constants {
public:
    // The 52 bet types. Every 52-entry list of the game puts entry i on the type of value i.
    using eGameType = rules::eGameType;
    using enum rules::eGameType;

    static constexpr std::int32_t ConfigGameKey = 1;
    static inline engine::TimeSpan timeSpan{0};  // server clock minus device clock
    static inline engine::DateTime ServerDate = engine::kDateTimeMin;

    // The device's local time moved by the server clock's offset.
    [[nodiscard]] static engine::DateTime ServerDateNow() {
        engine::Engine* current = engine::Engine::Current();
        const engine::WallClock& clock =
            current != nullptr ? current->wallClock() : engine::SystemWallClock::Shared();
        return clock.LocalNow() + timeSpan;
    }

    [[nodiscard]] static std::string GetUniqueID() {
        return engine::TheEngine().application().deviceUniqueIdentifier();
    }
};
