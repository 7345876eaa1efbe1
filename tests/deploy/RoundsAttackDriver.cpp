// Two attacks on the booking of rounds, made against a running cluster: the players' side of
// rounds-attacks.sh.
//   rounds_attack_driver lossy --url URL --players N --rounds R --prefix P --report FILE
//     the game's own network manager and libcurl client play R rounds a player through a relay
//     that loses every third answer after the server sent it; FILE gets "P-n SENT" a player, the
//     rounds the client sent, which the database must hold exactly
//   rounds_attack_driver race --url URL --players N --prefix P
//     for each fresh player a round and a reveal at the same moment; fails when a round both
//     answered is booked on the revealed seed without the reveal counting it
#include <httplib.h>
#include <rapidjson/document.h>

#include <fstream>
#include <iostream>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/protocol/EvenRounds.h"
#include "tests/server/AnswerDroppingRelay.h"
#include "tests/server/RequestBodies.h"

namespace {

struct Flags {
    std::string url, prefix = "attack", report;
    int players = 4, rounds = 12;
};

Flags Parse(int argc, char** argv) {
    Flags f;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--url") f.url = value;
        else if (flag == "--prefix") f.prefix = value;
        else if (flag == "--report") f.report = value;
        else if (flag == "--players") f.players = std::stoi(value);
        else if (flag == "--rounds") f.rounds = std::stoi(value);
        else throw std::invalid_argument("unknown flag " + flag);
    }
    if (f.url.empty()) throw std::invalid_argument("--url is needed");
    return f;
}

// http://127.0.0.1:PORT/ -> PORT
int PortOf(const std::string& url) {
    const std::size_t colon = url.rfind(':');
    if (colon == std::string::npos) throw std::invalid_argument("no port in " + url);
    return std::stoi(url.substr(colon + 1));
}

int Lossy(const Flags& flags) {
    std::ofstream report(flags.report);
    if (!report) throw std::runtime_error("cannot write " + flags.report);
    const int port = PortOf(flags.url);
    int answers = 0;  // the relay's thread alone
    server_test::AnswerDroppingRelay relay([port] { return server_test::AnswerDroppingRelay::ConnectToLoopback(port); },
                                           [&answers] { return ++answers % 3 == 0; });
    testing_support::NetworkHarness net("http://127.0.0.1:" + std::to_string(relay.port()) + "/");
    int lost = 0;
    for (int p = 0; p < flags.players; ++p) {
        const std::string id = flags.prefix + "-" + std::to_string(p);
        const testing_support::EvenRoundsPlayed played = testing_support::PlayEvenRounds(net, id, flags.rounds);
        if (!played.loggedIn) {
            std::cerr << id << ": no login was answered\n";
            return 1;
        }
        lost += played.sent - played.answered;
        report << id << ' ' << played.sent << '\n';
    }
    std::cout << "lossy: " << lost << " round answers lost\n";
    return lost > 0 ? 0 : 1;
}

struct Exchange {
    int status = 0;
    rapidjson::Document json;
};

Exchange Post(httplib::Client& client, const std::string& body) {
    Exchange exchange;
    if (auto result = client.Post("/", body, "text/json")) {
        exchange.status = result->status;
        exchange.json.Parse(result->body.c_str());
    }
    return exchange;
}

int Race(const Flags& flags) {
    constexpr int kAtOnce = 16;
    const std::string host = "127.0.0.1";
    const int port = PortOf(flags.url);
    int both = 0, wrong = 0;
    for (int first = 0; first < flags.players; first += kAtOnce) {
        const int count = std::min(kAtOnce, flags.players - first);
        std::vector<std::string> ids;
        for (int p = 0; p < count; ++p) ids.push_back(flags.prefix + "-" + std::to_string(first + p));
        std::vector<Exchange> rounds(static_cast<std::size_t>(count)), reveals(static_cast<std::size_t>(count));
        std::latch start(2 * count);
        std::vector<std::thread> threads;
        for (std::size_t p = 0; p < ids.size(); ++p) {
            httplib::Client login(host, port);
            Exchange in = Post(login, server_test::LoginBody(ids[p]));
            if (in.status != 200) throw std::runtime_error(ids[p] + ": login answered " + std::to_string(in.status));
            const std::int64_t balance = in.json["data"]["user_money"].GetInt64();
            threads.emplace_back([&, p, balance] {
                httplib::Client client(host, port);
                const std::string body = server_test::RoundBody(ids[p], balance, {{rules::big, 1'000}});
                start.arrive_and_wait();
                rounds[p] = Post(client, body);
            });
            threads.emplace_back([&, p] {
                httplib::Client client(host, port);
                const std::string body = server_test::FairBody(ids[p], "mine");
                start.arrive_and_wait();
                reveals[p] = Post(client, body);
            });
        }
        for (auto& thread : threads) thread.join();
        for (std::size_t p = 0; p < ids.size(); ++p) {
            if (rounds[p].status != 200 || reveals[p].status != 200) continue;
            ++both;
            const auto& seeds = rounds[p].json["data"]["fair"];
            const auto& previous = reveals[p].json["data"]["previous"];
            if (std::string(seeds["commitment"].GetString()) == previous["commitment"].GetString() &&
                previous["rounds"].GetInt64() <= seeds["nonce"].GetInt64()) {
                std::cerr << ids[p] << ": a round booked on the revealed seed that the reveal did not count\n";
                ++wrong;
            }
        }
    }
    std::cout << "race: " << both << " players had both answered, " << wrong << " rounds on a revealed seed\n";
    return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 2) throw std::invalid_argument("a mode is needed: lossy or race");
        const std::string mode = argv[1];
        const Flags flags = Parse(argc, argv);
        if (mode == "lossy") return Lossy(flags);
        if (mode == "race") return Race(flags);
        throw std::invalid_argument("unknown mode " + mode);
    } catch (const std::exception& error) {
        std::cerr << "rounds_attack_driver: " << error.what() << '\n';
        return 2;
    }
}
