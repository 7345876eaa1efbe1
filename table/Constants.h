// Process-wide values of the game: the bet types, the server clock's offset and a few flags.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Clock.h"
#include "engine/Engine.h"

class Constants {
public:
    // The 52 bet types. Every 52-entry list of the game puts entry i on the type of value i.
    enum eGameType : std::int32_t {
        big = 0,
        small = 1,
        odd = 2,
        even = 3,
        anyTriple = 4,
        triple_1 = 5, triple_2, triple_3, triple_4, triple_5, triple_6,  // face + 4
        pair_1 = 11, pair_2, pair_3, pair_4, pair_5, pair_6,             // face + 10
        domino_12 = 17, domino_13, domino_14, domino_15, domino_16,
        domino_23 = 22, domino_24, domino_25, domino_26,
        domino_34 = 26, domino_35, domino_36,
        domino_45 = 29, domino_46,
        domino_56 = 31,
        total_number_4 = 32, total_number_5, total_number_6, total_number_7, total_number_8,
        total_number_9, total_number_10, total_number_11, total_number_12, total_number_13,
        total_number_14, total_number_15, total_number_16, total_number_17,  // total + 28
        single_1 = 46, single_2, single_3, single_4, single_5, single_6,        // face + 45
        Max = 52,
    };

    static constexpr std::int32_t ConfigGameKey = 1;
    // The network manager posts to its own settings, not to this.
    static inline std::string ServerURL = "http://127.0.0.1:8080/";
    static inline std::int32_t ResponseRetryCount = 0;
    static inline engine::TimeSpan timeSpan{0};  // server clock minus device clock
    static inline engine::DateTime ServerDate = engine::kDateTimeMin;
    static inline bool IsResponseEndCheck = false;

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
