// libFuzzer target for the answer decoder and the request string writer (scripts/fuzz.sh).
// The decoder must agree with RapidJSON's own parse on what is JSON, never crash, and read
// only what the rules allow; the writer must give ASCII that reads back as the same text.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "protocol/DateTimeReader.h"
#include "protocol/JsonText.h"
#include "protocol/ResponseDecoder.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    return !document.HasParseError();
}

template <class T>
void Decode(const std::string& text, bool isJson) {
    protocol::DecodeResult<T> result = protocol::DecodeResponse<T>(text);
    Check(result.ok() || result.value == nullptr);
    if (result.ok()) Check(isJson);
}

void WriteString(const std::string& text) {
    std::string json;
    protocol::AppendJsonString(json, text);
    for (char c : json) Check(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 126);
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    Check(!document.HasParseError() && document.IsString());
    // Well-formed UTF-8 comes back byte for byte.
    std::string again;
    protocol::AppendJsonString(again, std::string(document.GetString(), document.GetStringLength()));
    Check(again == json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    bool isJson = text.find('\0') == std::string::npos && IsJson(text);
    Decode<BaseResponse>(text, isJson);
    Decode<Response_Genealogy>(text, isJson);
    Decode<Response_Login>(text, isJson);
    Decode<Response_Game>(text, isJson);
    Decode<Response_Payment>(text, isJson);
    (void)protocol::ReadDateTime(text);
    WriteString(text);
    return 0;
}
