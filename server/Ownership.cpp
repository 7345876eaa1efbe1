#include "server/Ownership.h"

#include <utility>

namespace server {

Ownership::Ownership(std::string key, std::int64_t sessionSeconds)
    : key_(std::move(key)), sessionSeconds_(sessionSeconds) {}

std::optional<Ownership::Refusal> Ownership::Precheck(const identity::Credential& credential, std::string_view userId,
                                                     std::int64_t now) const {
    using Kind = identity::Credential::Kind;
    switch (credential.kind) {
        case Kind::None:
            return Refusal{"no credential for " + std::string(userId) +
                           ": a player is played from the device it belongs to (Authorization: Device or Bearer)"};
        case Kind::Session: {
            const identity::TokenCheck check = identity::CheckToken(key_, credential.value, userId, now);
            if (check == identity::TokenCheck::Valid) return std::nullopt;
            return Refusal{std::string(identity::Describe(check)) + "; log in again",
                           check != identity::TokenCheck::Expired};
        }
        case Kind::Device:
            if (identity::IsDeviceSecret(credential.value)) return std::nullopt;
            return Refusal{"the device secret is not 64 hexadecimal digits", true};
    }
    return Refusal{"unknown credential"};
}

std::string Ownership::NotThisDevices(std::string_view userId) {
    return "this device may not play " + std::string(userId) +
           "; play it from the device it belongs to, or enter its recovery code here";
}

std::optional<std::string> Ownership::CheckDevice(const identity::Credential& credential, const PlayerRow* player,
                                                  std::string_view userId) {
    if (credential.kind != identity::Credential::Kind::Device) return std::nullopt;
    // No player, or one no device has yet, costs the comparison a player of another device does.
    static const std::string kNoDevice = identity::SecretDigest("");
    const bool bound = player != nullptr && !player->credential.empty();
    if (identity::SecretMatches(credential.value, bound ? player->credential : kNoDevice) && bound) return std::nullopt;
    return NotThisDevices(userId);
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
