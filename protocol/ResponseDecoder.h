// Reads an answer of the game server into a response class, by these rules:
//   - the text is one JSON object; its members match the class's by exact name, the wire
//     name spelled as the C++ member is (WireNames.h), in any order; others are skipped
//     whole, missing ones keep their initial value;
//   - an integer member takes a number without fraction or exponent in the signed 64-bit
//     range; a string member a string; a list a JSON array of entries by the same rules; a
//     record a JSON object; a date member a date text (DateTimeReader.h); null is taken by
//     strings, lists and records (leaving them absent) and by nothing else;
//   - any value that does not fit its member makes the whole answer undecodable.
// The text null decodes to nothing: no value and no error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "protocol/BaseResponse.h"

namespace protocol {

template <class T>
struct DecodeResult {
    std::unique_ptr<T> value;  // none on failure and for the text null
    std::string error;         // what did not fit, empty when decoding succeeded

    [[nodiscard]] bool ok() const { return error.empty(); }
};

// T is BaseResponse or one of the Response_ classes.
template <class T>
[[nodiscard]] DecodeResult<T> DecodeResponse(std::string_view text);

extern template DecodeResult<BaseResponse> DecodeResponse<BaseResponse>(std::string_view);
extern template DecodeResult<Response_Genealogy> DecodeResponse<Response_Genealogy>(std::string_view);
extern template DecodeResult<Response_Login> DecodeResponse<Response_Login>(std::string_view);
extern template DecodeResult<Response_Game> DecodeResponse<Response_Game>(std::string_view);
extern template DecodeResult<Response_Payment> DecodeResponse<Response_Payment>(std::string_view);
extern template DecodeResult<Response_Fair> DecodeResponse<Response_Fair>(std::string_view);

// The answer as the class its cmd names ("login", "game", "genealogy", "payment", "fair", exactly):
// what reading it as a BaseResponse and then as that class gives. None when the text does
// not decode, its cmd is absent or another text, or it does not decode as that class. An
// answer whose first cmd is its only one, as the server writes them, is read once.
[[nodiscard]] std::unique_ptr<BaseResponse> DecodeAnswer(std::string_view text);

}  // namespace protocol
