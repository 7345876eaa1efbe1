// The shared vocabulary of the game-server interface. The values travel as plain integers:
// never renumber them.
#pragma once

#include <cstdint>
#include <string_view>

namespace OrvandaApi {

class Enumerations {
public:
    Enumerations() = delete;

    enum class PacketType : std::int32_t {
        None = 0,
        Join = 1,
        Login = 2,
        Max = 3,
    };

    enum class ErrCode : std::int32_t {
        None = 0,
        OK = 1,
        DEFAULT_ERROR = 100,
        SQL_CONNECT_ERROR = 101,
        SQL_ERROR = 102,
        UNKNOW_PARAMETER = 103,
        NOT_LOGIN = 104,
        SESSIONKEY_EXPIRE = 105,
        GOOGLE_TOKEN_ERROR = 106,
        GOOGLE_ACCESS_TOKEN_ERROR = 107,
        BLOCK_STATUS = 109,
        UNLIMITBLOCK_STATUS = 110,
        INSPECT_STATUS = 111,
        APK_VERSION_UPDATE = 112,
        DUPLICATION_LOGIN = 113,
        NETWORK_ERROR_CAN_NOT_CONNECTED = 200,
        EMPTY_DATA = 201,
        NOT_ENOUGHT_GOODS = 202,
        NOT_PLATFORM_MATCH = 1000,
        UNKNOW_ACCOUNTID = 1001,
        Max = 1003,
    };

    enum class PlatformType : std::int32_t {
        None = 0,
        Guest = 1,
        Google = 2,
        Facebook = 3,
        Max = 4,
    };

    enum class AccountStatus : std::int32_t {
        None = 0,
        Normal = 1,
        Block = 2,
        Max = 3,
    };

    // A name of ErrCode, or a decimal number in the 32-bit range (a number no name carries
    // is kept as it is). FormatError for any other text.
    [[nodiscard]] static ErrCode ParseErrCode(std::string_view text);
};

}  // namespace OrvandaApi
