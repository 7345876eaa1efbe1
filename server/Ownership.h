// Whose chips these are. A player belongs to the device that first logged in with a secret of
// its own; the server stores only the secret's digest, so neither its files nor a copy of them
// let anyone act for a player. A device proves itself with the secret ("Authorization: Device
// <secret>") and is given a session token of this server in the "Session-Token" answer header,
// which it sends from then on ("Authorization: Bearer <token>"); the key that signs the tokens
// never leaves the servers. A session has a short life and is renewed while it is used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/IdentityToken.h"
#include "server/PlayerStore.h"

namespace server {

// What an Authorization header's value offers: a session or a device's secret, by its scheme.
[[nodiscard]] identity::Credential ReadAuthorization(std::string_view header);

class Ownership {
public:
    // `key` signs the sessions; each lasts `sessionSeconds`.
    Ownership(std::string key, std::int64_t sessionSeconds);

    // Why `credential` may not act for `userId` at `now` before the player is even read: it
    // brings nothing, or a session that is not this server's for the player, or a secret that
    // is no device secret. None when it may go on.
    [[nodiscard]] std::optional<std::string> Precheck(const identity::Credential& credential,
                                                      std::string_view userId, std::int64_t now) const;
    // Why a device secret is not `player`'s; none when it is.
    [[nodiscard]] static std::optional<std::string> CheckDevice(const identity::Credential& credential,
                                                                const PlayerRow& player);

    [[nodiscard]] std::string Issue(std::string_view userId, std::int64_t now) const;
    // Whether an answer to `credential` carries a new session: it came with the device secret,
    // or its session has less than half its life left.
    [[nodiscard]] bool Renews(const identity::Credential& credential, std::int64_t now) const;

private:
    std::string key_;
    std::int64_t sessionSeconds_;
};

}  // namespace server
