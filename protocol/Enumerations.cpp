/*
 * Turns the text of an error code into its value. An exact, case-sensitive name from the table
 * wins; otherwise the whole text must be a decimal number, and what is neither ends in an
 * exception.
 */
#include "protocol/Enumerations.h"

#include <array>
#include <charconv>
#include <string>
#include <utility>

#include "protocol/HelperErrors.h"

namespace OrvandaApi {
namespace {

using ErrCode = Enumerations::ErrCode;

// A new ErrCode needs an entry here, or its name is refused while its number still parses. Keep
// the size equal to the entries: a spare slot would hold an empty name with code 0, and empty text
// would match it.
constexpr std::array<std::pair<std::string_view, ErrCode>, 21> ErrCodeNames{{
    {"None", ErrCode::None},
    {"OK", ErrCode::OK},
    {"DEFAULT_ERROR", ErrCode::DEFAULT_ERROR},
    {"SQL_CONNECT_ERROR", ErrCode::SQL_CONNECT_ERROR},
    {"SQL_ERROR", ErrCode::SQL_ERROR},
    {"UNKNOW_PARAMETER", ErrCode::UNKNOW_PARAMETER},
    {"NOT_LOGIN", ErrCode::NOT_LOGIN},
    {"SESSIONKEY_EXPIRE", ErrCode::SESSIONKEY_EXPIRE},
    {"GOOGLE_TOKEN_ERROR", ErrCode::GOOGLE_TOKEN_ERROR},
    {"GOOGLE_ACCESS_TOKEN_ERROR", ErrCode::GOOGLE_ACCESS_TOKEN_ERROR},
    {"BLOCK_STATUS", ErrCode::BLOCK_STATUS},
    {"UNLIMITBLOCK_STATUS", ErrCode::UNLIMITBLOCK_STATUS},
    {"INSPECT_STATUS", ErrCode::INSPECT_STATUS},
    {"APK_VERSION_UPDATE", ErrCode::APK_VERSION_UPDATE},
    {"DUPLICATION_LOGIN", ErrCode::DUPLICATION_LOGIN},
    {"NETWORK_ERROR_CAN_NOT_CONNECTED", ErrCode::NETWORK_ERROR_CAN_NOT_CONNECTED},
    {"EMPTY_DATA", ErrCode::EMPTY_DATA},
    {"NOT_ENOUGHT_GOODS", ErrCode::NOT_ENOUGHT_GOODS},
    {"NOT_PLATFORM_MATCH", ErrCode::NOT_PLATFORM_MATCH},
    {"UNKNOW_ACCOUNTID", ErrCode::UNKNOW_ACCOUNTID},
    {"Max", ErrCode::Max},
}};

}  // namespace

Enumerations::ErrCode Enumerations::ParseErrCode(std::string_view text) {
    for (const auto& [name, code] : ErrCodeNames) {
        if (name == text) return code;
    }
    std::string_view digits = text;
    // from_chars takes a minus sign but no plus, so a leading plus is removed first. "+-5" keeps
    // its plus and fails instead of being read as -5.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The end check refuses "12abc", and error catches numbers beyond 32 bits. "108" passes
    // although no enumerator has that value.
    if (!digits.empty() && error == std::errc{} && end == digits.data() + digits.size()) {
        return static_cast<ErrCode>(number);
    }
    throw FormatError("\"" + std::string(text) + "\" is neither a name nor a number of ErrCode");
}

}  // namespace OrvandaApi
