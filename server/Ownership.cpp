/*
 * Decides whether a request's credential may act for a player, and makes the session tokens handed
 * back. The header is split into a credential; Precheck judges it without the player's row and
 * fills in the session; CheckDevice compares both with the row; Renews and Issue then settle
 * whether a new token is due and how long it lasts. These later steps rely on the session Precheck
 * read, except for a device secret, where they never look at it.
 */
#include "server/Ownership.h"

#include <strings.h>

#include <algorithm>
#include <utility>

#include "protocol/WireNames.h"

namespace server {

identity::Credential ReadAuthorization(std::string_view header) {
    using Kind = identity::Credential::Kind;
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos) return {};
    const std::string_view scheme = header.substr(0, space);
    // Further spaces before the value are skipped, but trailing ones stay part of it.
    std::string_view value = header.substr(space + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // Schemes are case-insensitive (RFC 9110).
    const auto is = [&](std::string_view name) {
        // The lengths are compared first because a string_view has no terminator: strncasecmp
        // would otherwise read past a scheme shorter than the name.
        return scheme.size() == name.size() && ::strncasecmp(scheme.data(), name.data(), name.size()) == 0;
    };
    if (is(wire::scheme::bearer)) return {Kind::Session, std::string(value)};
    if (is(wire::scheme::device)) return {Kind::Device, std::string(value)};
    return {};
}

Ownership::Ownership(std::string key, std::int64_t sessionSeconds, std::int64_t longestSeconds)
    : key_(std::move(key)), sessionSeconds_(sessionSeconds), longestSeconds_(longestSeconds) {}

std::optional<Ownership::Refusal> Ownership::Precheck(const identity::Credential& credential, std::string_view userId,
                                                     std::int64_t now, identity::Session& session) const {
    using Kind = identity::Credential::Kind;
    switch (credential.kind) {
        case Kind::None:
            return Refusal{"no credential for " + std::string(userId) +
                           ": a player is played from the device it belongs to (" + wire::header::authorization +
                           ": " + wire::scheme::device + " or " + wire::scheme::bearer + ")"};
        case Kind::Session: {
            using Check = identity::TokenCheck;
            const Check check = identity::CheckToken(key_, credential.value, userId, now, longestSeconds_, &session);
            if (check == Check::Valid) return std::nullopt;
            // A session that ran out, was proved too long ago or has another key is refused
            // without counting as a failed proof; every other failed check counts as one.
            return Refusal{std::string(identity::Describe(check)) + "; log in again",
                           check != Check::Expired && check != Check::ProvedTooLongAgo && check != Check::OtherKey,
                           check == Check::OtherKey};
        }
        case Kind::Device:
            // Only the form of the secret is judged here; whether it is the player's is left to
            // CheckDevice, which has the row.
            if (identity::IsDeviceSecret(credential.value)) return std::nullopt;
            return Refusal{"the device secret is not 64 hexadecimal digits", true};
    }
    return Refusal{"unknown credential"};
}

std::string Ownership::NotThisDevices(std::string_view userId) {
    return "this device may not play " + std::string(userId) +
           "; play it from the device it belongs to, or enter its recovery code here";
}

std::optional<Ownership::Refusal> Ownership::CheckDevice(const identity::Credential& credential,
                                                        const identity::Session& session, const PlayerRow* player,
                                                        std::string_view userId, std::string_view newSecret) {
    // A row without a credential is treated just as a missing row.
    const bool bound = player != nullptr && !player->credential.empty();
    if (credential.kind == identity::Credential::Kind::Session) {
        // Issue puts the same tag of the secret's digest into the token, so once the player is
        // bound to another secret, sessions begun with the former one stop matching.
        if (bound && identity::DeviceTag(player->credential) == session.device) return std::nullopt;
        return Refusal{"the session is of a device that no longer plays " + std::string(userId) + "; log in again"};
    }
    // A credential that is neither session nor device gets no refusal here, so Precheck, which
    // refuses it, has to run first.
    if (credential.kind != identity::Credential::Kind::Device) return std::nullopt;
    // No player, or one no device has yet, costs the comparison a player of another device does.
    static const std::string kNoDevice = identity::SecretDigest("");
    const std::string& stored = bound ? player->credential : kNoDevice;
    // With a new secret both comparisons run: the second call stands left of the || so that a
    // match here cannot skip it and shorten the time taken.
    bool proved = identity::SecretMatches(credential.value, stored);
    // A new secret the player was already given: the login that gave it lost its answer.
    if (!newSecret.empty()) proved = identity::SecretMatches(newSecret, stored) || proved;
    if (proved && bound) return std::nullopt;
    return Refusal{NotThisDevices(userId), true};
}

std::string Ownership::Issue(const identity::Credential& credential, const identity::Session& session,
                             std::string_view userId, std::int64_t now) const {
    const bool device = credential.kind == identity::Credential::Kind::Device;
    const std::int64_t proved = device ? now : session.provedAt;
    // With sessions of 3600 s and a longest life of 86400 s, a proof at 0 renewed at 84000 gives
    // min(87600, 86400) = 86400: renewing never moves the end past the limit set by the proof.
    return identity::IssueToken(key_, {std::string(userId), std::min(now + sessionSeconds_, proved + longestSeconds_),
                                       proved,
                                       device ? identity::DeviceTag(identity::SecretDigest(credential.value))
                                              : session.device});
}

bool Ownership::Renews(const identity::Credential& credential, const identity::Session& session, std::int64_t now) const {
    if (credential.kind == identity::Credential::Kind::Device) return true;
    // With 3600 s sessions, renewal starts when under 1800 s are left. Once the expiry has reached
    // the longest life, a new token could end no later, so none is made.
    return session.expiresAt - now < sessionSeconds_ / 2 && session.expiresAt < session.provedAt + longestSeconds_;
}

}  // namespace server
