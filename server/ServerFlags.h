// The command line of `sicbo-server`: one table of its flags, from which both its parser and
// its --help are made. The game reads the table for the flags of the server it embeds.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "server/CommandLineFlag.h"
#include "server/GameServer.h"

namespace server {

struct ServerFlags {
    ServerOptions options;
    bool help = false;
    bool version = false;
};

struct ServerFlagsReading;
using ServerFlag = CommandLineFlag<ServerFlagsReading>;

// In the order of the help.
[[nodiscard]] std::span<const ServerFlag> ServerFlagTable();

// Throws std::invalid_argument with a message for the user. Picks the dice source too.
ServerFlags ParseServerFlags(const std::vector<std::string>& args);

// $XDG_DATA_HOME/sicbo/server.db, else ~/.local/share/sicbo/server.db.
std::string DefaultDatabasePath();

// Where the key that signs the sessions of a server on `db` is kept unless a flag says.
std::string DefaultSessionKeyPath(const std::string& db);

extern const char* const kServerUsage;

}  // namespace server
