// Absolute URIs as RFC 3986 writes them, checked before anything is sent to an address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Uri {
public:
    // The URI, or none when the text is not an absolute URI (scheme, then ':' and the rest,
    // only URI characters, valid percent escapes and port; http and https need a host).
    [[nodiscard]] static std::optional<Uri> Parse(std::string_view text);

    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] const std::string& scheme() const { return scheme_; }  // lower case
    [[nodiscard]] const std::string& host() const { return host_; }
    [[nodiscard]] std::optional<int> port() const { return port_; }

private:
    Uri() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::optional<int> port_;
};

}  // namespace platform
