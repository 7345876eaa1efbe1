/*
 * Passes the lookup on to the rules, adding nothing here.
 */
#include "board/GameTypeName.h"

#include "rules/BetTable.h"

std::string_view GameTypeName(std::int32_t gameType) { return rules::NameOf(gameType); }
