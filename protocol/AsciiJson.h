// Compact JSON text in pure ASCII, the form every text sent to the server takes: no
// whitespace, \" \\ \b \f \n \r \t, every other character outside 32..126 as \u and four
// upper-case hex digits of its UTF-16 code unit, "/" as it is.
#pragma once

#include <string>

#include <rapidjson/document.h>

// FormatError when a string is not UTF-8 or a number has no JSON form (NaN, infinity).
[[nodiscard]] std::string WriteAsciiJson(const rapidjson::Value& value);
