#include "table/RefusalText.h"

namespace table {

lang::Text RefusalText(std::int64_t errCode, const std::optional<std::string>& serverText) {
    switch (errCode) {
        case 101: return lang::Tr("the game server cannot reach its records just now");
        case 102: return lang::Tr("another round of this player was booked at the same moment");
        case 103: return lang::Tr("the game server could not read the request");
        case 104: return lang::Tr("this player belongs to another device");
        case 202: return lang::Tr("there are not enough chips for that");
        case 203: return lang::Tr("another screen of this player changed the balance");
        case 204: return lang::Tr("this round was played long ago and its answer is no longer kept");
        case 205: return lang::Tr("the round is past the table's limits");
        default: break;
    }
    if (serverText && !serverText->empty()) return *serverText;
    return lang::Tr("the game server refused");
}

}  // namespace table
