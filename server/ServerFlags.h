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

// The folder under the user's data directory that keeps the server's files unless its flags
// say otherwise: the server's own, apart from the one the game's embedded server keeps
// (kGameDataFolder), so that either starts while the other runs.
inline constexpr const char* kServerDataFolder = "sicbo-server";
inline constexpr const char* kGameDataFolder = "sicbo";

// Throws std::invalid_argument with a message for the user. Picks the dice source too.
ServerFlags ParseServerFlags(const std::vector<std::string>& args, const std::string& dataFolder = kServerDataFolder);

// $XDG_DATA_HOME/FOLDER/server.db, else ~/.local/share/FOLDER/server.db.
std::string DefaultDatabasePath(const std::string& dataFolder = kServerDataFolder);

// Where the key that signs the sessions of a server on `db` is kept unless a flag says.
std::string DefaultSessionKeyPath(const std::string& db, const std::string& dataFolder = kServerDataFolder);

extern const char* const kServerUsage;

}  // namespace server
