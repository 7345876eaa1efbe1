// Name/value fields that encode to an application/x-www-form-urlencoded body.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class WebForm {
public:
    void AddField(std::string_view fieldName, std::string_view value);

    [[nodiscard]] bool Empty() const { return fields_.empty(); }

    // name=value pairs in the order added, joined by "&"; a space as "+", every byte other
    // than letters, digits and * - . _ as %XX.
    [[nodiscard]] std::string Encode() const;
    [[nodiscard]] std::vector<std::uint8_t> Data() const;

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};
