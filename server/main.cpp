/*
 * Runs the server from its command line until a stop signal comes. The exit code is 0 after a
 * normal stop, --help or --version, 1 when the server fails, and 2 for flags that cannot be
 * parsed.
 */
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <iostream>

#include "engine/Version.h"
#include "server/GameServer.h"
#include "server/ServerFlags.h"
#include "server/StopSignals.h"

int main(int argc, char** argv) {
    // Declared first, so it is in place before the server starts and outlives it.
    const server::StopSignals stopSignals;
    // A connection is a descriptor and no more, so let the server have as many as it may.
    rlimit files{};
    // A process may raise its soft limit up to the hard one without privileges; if that fails, the
    // server runs with the old limit.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    server::ServerFlags flags;
    try {
        flags = server::ParseServerFlags({argv + 1, argv + argc});
    } catch (const std::exception& error) {
        std::cerr << "sicbo-server: " << error.what() << "\nTry --help.\n";
        return 2;
    }
    if (flags.help) {
        std::cout << server::kServerUsage;
        return 0;
    }
    if (flags.version) {
        std::cout << "sicbo-server " << SICBO_VERSION << '\n' << SICBO_COPYRIGHT_NOTICE;
        return 0;
    }
    if (!flags.options.rules.ownerCheck) {
        std::cerr << "sicbo-server: --no-owner-check: anyone may play any player's chips; for tests only\n";
    }
    try {
        server::GameServer game(std::move(flags.options));
        game.Start();
        // endl flushes, so a reader on a pipe gets the address before Wait blocks.
        std::cout << "listening on " << game.url() << std::endl;
        stopSignals.Wait();
        game.Stop();
    } catch (const server::NoDatabaseError& error) {
        std::cerr << "sicbo-server: " << error.what() << "; give --create-db to make a new one there, or --db the path "
                  << "of an existing one\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "sicbo-server: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
