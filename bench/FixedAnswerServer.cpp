// The game server's own HTTP stack answering one fixed body to every request, with the game
// server's settings: the baseline that wrk's real rounds are measured against.
//   fixed_answer_server ANSWER_FILE [--port N] [--threads N]
// Prints "listening on http://127.0.0.1:PORT/" once it answers; stops on SIGINT or SIGTERM.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "server/GameServer.h"
#include "server/HttpServer.h"
#include "server/StopSignals.h"

int main(int argc, char** argv) {
    const server::StopSignals stopSignals;

    if (argc < 2) {
        std::cerr << "usage: fixed_answer_server ANSWER_FILE [--port N] [--threads N]\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string answer = text.str();
    if (!file || answer.empty()) {
        std::cerr << "fixed_answer_server: cannot read an answer from " << argv[1] << '\n';
        return 1;
    }
    const server::ServerOptions game;  // the game server's defaults
    server::HttpOptions options;
    options.handlerThreads = server::GameServer::HandlerThreads(game);
    options.ioThreads = game.ioThreads;
    options.maxConnections = game.maxConnections;
    options.maxBodyBytes = server::kMaxBodyBytes;
    options.requestTimeout = game.requestTimeout;
    options.idleTimeout = game.idleTimeout;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--port") options.port = std::stoi(argv[i + 1]);
        else if (flag == "--threads") options.handlerThreads = std::stoul(argv[i + 1]);
    }
    server::HttpServer http(
        options, [&answer](const server::HttpRequest&) { return server::HttpReply{200, answer}; },
        [](int, const std::string& message) { return message; });
    const int port = http.Start();
    std::cout << "listening on http://127.0.0.1:" << port << "/" << std::endl;
    stopSignals.Wait();
    http.Stop();
    return 0;
}
