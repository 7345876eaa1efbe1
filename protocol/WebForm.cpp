/*
 * Escapes stored names and values by one rule, so a literal & or = inside them cannot be taken for
 * a separator, and joins them into a form body.
 */
#include "protocol/WebForm.h"

namespace {

void AppendEncoded(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Where char is signed, a byte above 0x7F would be negative and index before Hex;
        // unsigned, 0xC3 becomes %C3.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
            byte == '_') {
            out.push_back(c);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(Hex[byte >> 4]);
            out.push_back(Hex[byte & 0x0F]);
        }
    }
}

}  // namespace

void WebForm::AddField(std::string_view fieldName, std::string_view value) {
    fields_.emplace_back(fieldName, value);
}

std::string WebForm::Encode() const {
    std::string body;
    for (const auto& [name, value] : fields_) {
        // Testing the body is enough: a field writes at least its =, even when its name and value
        // are empty.
        if (!body.empty()) body.push_back('&');
        AppendEncoded(body, name);
        body.push_back('=');
        AppendEncoded(body, value);
    }
    return body;
}

std::vector<std::uint8_t> WebForm::Data() const {
    const std::string body = Encode();
    return {body.begin(), body.end()};
}
