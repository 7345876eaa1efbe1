// Whose chips these are. A player belongs to the device that first logged in with a secret of
// its own; the server stores only the secret's digest, so neither its files nor a copy of them
// let anyone act for a player. A device proves itself with the secret ("Authorization: Device
// <secret>") and is given a session token of this server in the "Session-Token" answer header,
// which it sends from then on ("Authorization: Bearer <token>"); the key that signs the tokens
// never leaves the servers. A session has a short life and is renewed while it is used, up to a
// longest life from when the device last proved itself, after which its secret is asked again.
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
    // `key` signs the sessions; each lasts `sessionSeconds`, and renewals last no longer than
    // `longestSeconds` from the device's proof.
    Ownership(std::string key, std::int64_t sessionSeconds, std::int64_t longestSeconds);

    struct Refusal {
        std::string why;
        // A secret or session that proves nothing, as one tried on a guess: not one that is
        // missing or has merely run out.
        bool failedProof = false;
        // A session of a server with another key: servers that share players and do not share
        // their key, since a forged session names this server's key.
        bool otherKey = false;
    };
    // Why `credential` may not act for `userId` at `now` before the player is even read: it
    // brings nothing, or a session that is not this server's for the player, or a secret that
    // is no device secret. None when it may go on; `session` then gets what a session vouches for.
    [[nodiscard]] std::optional<Refusal> Precheck(const identity::Credential& credential, std::string_view userId,
                                                  std::int64_t now, identity::Session& session) const;
    // Why `credential` (with `session` as Precheck read it) may not act for `userId`, whose row
    // is `player` (null when there is none); none when it may. A device secret must be the
    // player's, or `newSecret` must be, a login having given it the player already; an unknown
    // player and another device's are refused alike, in the same time, so that no one learns
    // which ids are players. A session must be of the player's device now.
    [[nodiscard]] static std::optional<Refusal> CheckDevice(const identity::Credential& credential,
                                                            const identity::Session& session, const PlayerRow* player,
                                                            std::string_view userId, std::string_view newSecret = {});
    // The refusal of a device that may not play `userId`, for whatever reason.
    [[nodiscard]] static std::string NotThisDevices(std::string_view userId);

    // A session for `userId` at `now`, for a request that came with `credential` (and, when
    // that is a session, `session` as Precheck read it): from a proof now, or renewing the one
    // the session began with.
    [[nodiscard]] std::string Issue(const identity::Credential& credential, const identity::Session& session,
                                    std::string_view userId, std::int64_t now) const;
    // Whether an answer to `credential` carries a new session: it came with the device secret,
    // or its session has less than half its life left and a renewal would outlast it.
    [[nodiscard]] bool Renews(const identity::Credential& credential, const identity::Session& session,
                              std::int64_t now) const;

private:
    std::string key_;
    std::int64_t sessionSeconds_;
    std::int64_t longestSeconds_;
};

}  // namespace server
