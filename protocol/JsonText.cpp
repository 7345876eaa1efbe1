#include "protocol/JsonText.h"

#include <charconv>

namespace protocol {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes the highest four bits first and keeps 16 bits, so larger code points must be split
// beforehand, as AppendCodePoint does.
void AppendUnicodeEscape(std::string& out, std::uint32_t unit) {
    char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15],
                      kHex[unit & 15]};
    out.append(escape, sizeof escape);
}

void AppendCodePoint(std::string& out, std::uint32_t codePoint) {
    if (codePoint >= 0x10000) {
        codePoint -= 0x10000;
        AppendUnicodeEscape(out, 0xD800 + (codePoint >> 10));
        AppendUnicodeEscape(out, 0xDC00 + (codePoint & 0x3FF));
    } else {
        AppendUnicodeEscape(out, codePoint);
    }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Reads one UTF-8 sequence at text[i]; returns its length, or 0 when it is not well formed
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, std::uint32_t& codePoint) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    std::size_t length;
    std::uint32_t minimum;
    // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before any byte past the end is read.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (!IsContinuation(byte(i + k))) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // The minimum catches overlong forms that the lead byte alone does not reveal, such as E0 80
    // 80.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t plain = i;
        while (plain < text.size()) {
            auto c = static_cast<unsigned char>(text[plain]);
            if (c < 32 || c > 126 || c == '"' || c == '\\') break;
            ++plain;
        }
        out.append(text.data() + i, plain - i);
        i = plain;
        if (i == text.size()) break;
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                // Takes the remaining control characters and also 127, which ends a plain run
                // although it is ASCII.
                default: AppendUnicodeEscape(out, c); break;
            }
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text, i, codePoint);
        if (length == 0) {
            AppendUnicodeEscape(out, 0xFFFD);
            // Moving on by one byte keeps the text that follows: E2 82 before an 'A' gives two
            // replacement characters and then the 'A'.
            ++i;
        } else {
            AppendCodePoint(out, codePoint);
            i += length;
        }
    }
    out.push_back('"');
}

void AppendJsonStringOrNull(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        AppendJsonString(out, *text);
    } else {
        out += "null";
    }
}

void AppendJsonInteger(std::string& out, std::int64_t value) {
    // The smallest 64-bit value takes 20 characters with its sign, so the conversion cannot run
    // out of room and its error code needs no check.
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;
    out.append(digits, end);
}

void AppendJsonIntegerList(std::string& out, const std::vector<std::int64_t>* list) {
    if (list == nullptr) {
        out += "null";
        return;
    }
    // An empty list is written as [], which keeps it distinct from the null of an absent one.
    out.push_back('[');
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (i != 0) out.push_back(',');
        AppendJsonInteger(out, (*list)[i]);
    }
    out.push_back(']');
}

}  // namespace protocol
