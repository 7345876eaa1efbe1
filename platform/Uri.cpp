/*
 * Splits an absolute URI into scheme, host and port, and refuses text that breaks the rules on the
 * way. Parse checks the scheme first, then runs everything after the first ':' through the
 * character check, and only then cuts out the authority. The later steps therefore deal with URI
 * characters and whole escapes only. Any failure returns none, so a partly filled Uri never leaves
 * Parse.
 */
#include "platform/Uri.h"

#include <cctype>

namespace platform {
namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// '%' is missing on purpose: it is valid only with two hex digits behind it, which
// HasOnlyUriCharacters checks before it asks here.
bool IsUriChar(char c) {
    if (IsAlpha(c) || IsDigit(c)) return true;
    switch (c) {
        case '-': case '.': case '_': case '~':                                // unreserved
        case ':': case '/': case '?': case '#': case '[': case ']': case '@':  // gen-delims
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':                      // sub-delims
            return true;
        default:
            return false;
    }
}

// Every character is a URI character and every '%' starts a two-digit escape; one '#' at most.
bool HasOnlyUriCharacters(std::string_view text) {
    bool fragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // The bound comes first so that both digits exist before they are read: in "a%4" the
            // '%' is at 1, and 1 + 2 reaches the size 3, so it is refused.
            if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (c == '#') {
            if (fragment) return false;
            fragment = true;
            continue;
        }
        if (!IsUriChar(c)) return false;
    }
    return true;
}

}  // namespace

std::optional<Uri> Uri::Parse(std::string_view text) {
    std::size_t colon = text.find(':');
    // Empty text has no colon and stops here, before text[0] is read.
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(text[0])) return std::nullopt;
    Uri uri;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = text[i];
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        uri.scheme_.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    std::string_view rest = text.substr(colon + 1);
    if (!HasOnlyUriCharacters(rest)) return std::nullopt;

    bool hasAuthority = rest.starts_with("//");
    if (hasAuthority) {
        std::string_view authority = rest.substr(2);
        // Without a delimiter find_first_of gives npos, and substr then keeps the whole rest.
        authority = authority.substr(0, authority.find_first_of("/?#"));
        // User information is dropped from the host but stays in text().
        if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        // Colons inside brackets belong to the host: "[::1]:80" gives host "[::1]" and port "80".
        // Only a ':' may follow the closing bracket.
        if (authority.starts_with('[')) {
            std::size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            host = authority.substr(0, close + 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else if (std::size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
            host = authority.substr(0, portColon);
            port = authority.substr(portColon + 1);
        }
        if (host.find_first_of("[]") != std::string_view::npos && !host.starts_with('[')) {
            return std::nullopt;
        }
        // "host:" with nothing behind the colon counts as having no port.
        if (!port.empty()) {
            // Five digits reach 99999 at most, so value cannot overflow before the range check.
            // Leading zeros count as digits too: "00080" is 80, "000080" is refused.
            if (port.size() > 5) return std::nullopt;
            int value = 0;
            for (char c : port) {
                if (!IsDigit(c)) return std::nullopt;
                value = value * 10 + (c - '0');
            }
            if (value > 65535) return std::nullopt;
            uri.port_ = value;
        }
        uri.host_ = std::string(host);
    }
    // This also catches "http:path", which has no "//" and so never sets a host.
    if ((uri.scheme_ == "http" || uri.scheme_ == "https") && uri.host_.empty()) return std::nullopt;
    uri.text_ = std::string(text);
    return uri;
}

}  // namespace platform
