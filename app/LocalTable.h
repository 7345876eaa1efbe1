// Opens the table without a game server, as start-up would leave it: the session starts
// with the given balance and the stored sound switches (music playing when it is on), the
// chip selector, options and quit popup are set up, the money labels are drawn and the
// loading panel is closed.
#pragma once

#include <cstdint>

class KobalSystem;

void OpenLocalTable(KobalSystem& table, std::int64_t balance);
