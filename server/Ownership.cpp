#include "server/Ownership.h"

#include <strings.h>

#include <utility>

#include "protocol/WireNames.h"

namespace server {

identity::Credential ReadAuthorization(std::string_view header) {
    using Kind = identity::Credential::Kind;
    const std::size_t space = header.find(' ');
    if (space == std::string_view::npos) return {};
    const std::string_view scheme = header.substr(0, space);
    std::string_view value = header.substr(space + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // Schemes are case-insensitive (RFC 9110).
    const auto is = [&](std::string_view name) {
        return scheme.size() == name.size() && ::strncasecmp(scheme.data(), name.data(), name.size()) == 0;
    };
    if (is(wire::scheme::bearer)) return {Kind::Session, std::string(value)};
    if (is(wire::scheme::device)) return {Kind::Device, std::string(value)};
    return {};
}

Ownership::Ownership(std::string key, std::int64_t sessionSeconds)
    : key_(std::move(key)), sessionSeconds_(sessionSeconds) {}

std::optional<std::string> Ownership::Precheck(const identity::Credential& credential, std::string_view userId,
                                               std::int64_t now) const {
    using Kind = identity::Credential::Kind;
    switch (credential.kind) {
        case Kind::None:
            return "no credential for " + std::string(userId) +
                   ": a player is played from the device it belongs to (" + wire::header::authorization + ": " +
                   wire::scheme::device + " or " + wire::scheme::bearer + ")";
        case Kind::Session: {
            const identity::TokenCheck check = identity::CheckToken(key_, credential.value, userId, now);
            if (check == identity::TokenCheck::Valid) return std::nullopt;
            return std::string(identity::Describe(check)) + "; log in again";
        }
        case Kind::Device:
            if (identity::IsDeviceSecret(credential.value)) return std::nullopt;
            return "the device secret is not 64 hexadecimal digits";
    }
    return "unknown credential";
}

std::optional<std::string> Ownership::CheckDevice(const identity::Credential& credential, const PlayerRow& player) {
    if (credential.kind != identity::Credential::Kind::Device) return std::nullopt;
    if (player.credential.empty()) return player.userId + " belongs to no device yet; log in first";
    if (identity::SecretMatches(credential.value, player.credential)) return std::nullopt;
    return player.userId + " belongs to another device; enter its recovery code to play it here";
}

std::string Ownership::Issue(std::string_view userId, std::int64_t now) const {
    return identity::IssueToken(key_, userId, now + sessionSeconds_);
}

bool Ownership::Renews(const identity::Credential& credential, std::int64_t now) const {
    if (credential.kind == identity::Credential::Kind::Device) return true;
    const std::optional<std::int64_t> expiry = identity::TokenExpiry(credential.value);
    return expiry && *expiry - now < sessionSeconds_ / 2;
}

}  // namespace server
