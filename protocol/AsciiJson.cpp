/*
 * Writes a JSON value in two passes: RapidJSON transcodes UTF-8 to ASCII with escapes, then a copy
 * replaces the one character it leaves raw.
 */
#include "protocol/AsciiJson.h"

#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "protocol/HelperErrors.h"
#include "protocol/JsonNesting.h"

std::string WriteAsciiJson(const rapidjson::Value& value) {
    rapidjson::GenericStringBuffer<rapidjson::ASCII<>> buffer;
    rapidjson::Writer<decltype(buffer), rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
    // A failed write throws before the buffer is read, so half-written JSON is never returned.
    if (!protocol::SendJsonEvents(value, writer)) {
        throw FormatError(
            "The document cannot be written as JSON: a string is not UTF-8 or a number is not "
            "finite");
    }
    const std::string_view written(buffer.GetString(), buffer.GetSize());
    std::string text;
    // Enough unless a DEL occurs, which grows from one byte to six.
    text.reserve(written.size());
    for (const char c : written) {
        // The writer leaves DEL raw; outside strings it cannot occur, so every one is inside a
        // string.
        if (c == '\x7F') {
            text += "\\u007F";
        } else {
            text.push_back(c);
        }
    }
    return text;
}
