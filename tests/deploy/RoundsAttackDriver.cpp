// Two attacks on the booking of rounds, made against a running cluster: the players' side of
// rounds-attacks.sh.
//   rounds_attack_driver lossy --url URL --players N --rounds R --prefix P --report FILE
//     the game's own network manager and libcurl client play R rounds a player at URL, a relay
//     that loses every third answer after the server sent it; FILE gets "P-n SENT" a player, the
//     rounds the client sent, which the database must hold exactly
//   rounds_attack_driver race --url URL --players N --prefix P
//     for each fresh player a round and a reveal at the same moment; fails when a round both
//     answered is booked on the revealed seed without the reveal counting it
// Each player plays from a device of its own, as the game does: it logs in with the device's
// secret and plays on the session the server answers with. An https:// URL is checked against
// --ca-file.
#include <httplib.h>
#include <rapidjson/document.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/GamesServicesClient.h"
#include "platform/IdentityToken.h"
#include "protocol/WireNames.h"
#include "tests/protocol/EvenRounds.h"
#include "tests/server/RequestBodies.h"

namespace {

struct Flags {
    std::string url, prefix = "attack", report, caFile;
    int players = 4, rounds = 12;
};

Flags Parse(int argc, char** argv) {
    Flags f;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--url") f.url = value;
        else if (flag == "--prefix") f.prefix = value;
        else if (flag == "--report") f.report = value;
        else if (flag == "--ca-file") f.caFile = value;
        else if (flag == "--players") f.players = std::stoi(value);
        else if (flag == "--rounds") f.rounds = std::stoi(value);
        else throw std::invalid_argument("unknown flag " + flag);
    }
    if (f.url.empty()) throw std::invalid_argument("--url is needed");
    return f;
}

// The signed-in player of a device with a secret of its own, which the game's network manager
// proves the player with while it is installed.
class PlayerDevice final : public GamesServicesClient {
public:
    explicit PlayerDevice(std::string playerId) : playerId_(std::move(playerId)) {
        Install(this);
        Activate();
    }
    ~PlayerDevice() override { Install(nullptr); }
    PlayerDevice(const PlayerDevice&) = delete;
    PlayerDevice& operator=(const PlayerDevice&) = delete;

    void Initialize(const Configuration&) override {}
    void SetDebugLogging(bool) override {}
    [[nodiscard]] bool IsAuthenticated() const override { return true; }
    void Authenticate(std::function<void(bool signedIn)> done) override {
        if (done) done(true);
    }
    [[nodiscard]] std::string DisplayName() const override { return playerId_; }
    [[nodiscard]] std::string PlayerId() const override { return playerId_; }
    [[nodiscard]] std::optional<PlayerPicture> Picture() const override { return std::nullopt; }
    void ReportScore(std::int64_t, const std::string&, std::function<void(bool accepted)> done) override {
        if (done) done(false);
    }
    void SignOut() override {}
    [[nodiscard]] std::string DeviceSecret() const override { return secret_; }

private:
    std::string playerId_;
    std::string secret_ = identity::NewKey();
};

int Lossy(const Flags& flags) {
    std::ofstream report(flags.report);
    if (!report) throw std::runtime_error("cannot write " + flags.report);
    testing_support::NetworkHarness net(flags.url, flags.caFile);
    int lost = 0;
    for (int p = 0; p < flags.players; ++p) {
        const std::string id = flags.prefix + "-" + std::to_string(p);
        const PlayerDevice device(id);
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

std::unique_ptr<httplib::Client> Connect(const Flags& flags) {
    const std::string& url = flags.url;
    auto client = std::make_unique<httplib::Client>(url.back() == '/' ? url.substr(0, url.size() - 1) : url);
    if (!flags.caFile.empty()) client->set_ca_cert_path(flags.caFile.c_str());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    return client;
}

// Takes the session an answer carries into `session`, when given.
Exchange Post(httplib::Client& client, const std::string& body, const std::string& authorization,
              std::string* session = nullptr) {
    Exchange exchange;
    if (auto result = client.Post("/", {{"Authorization", authorization}}, body, "text/json")) {
        exchange.status = result->status;
        exchange.json.Parse(result->body.c_str());
        if (session != nullptr) *session = result->get_header_value(wire::header::session_token);
    }
    return exchange;
}

int Race(const Flags& flags) {
    constexpr int kAtOnce = 16;
    int both = 0, wrong = 0;
    for (int first = 0; first < flags.players; first += kAtOnce) {
        const int count = std::min(kAtOnce, flags.players - first);
        std::vector<std::string> ids;
        for (int p = 0; p < count; ++p) ids.push_back(flags.prefix + "-" + std::to_string(first + p));
        std::vector<Exchange> rounds(static_cast<std::size_t>(count)), reveals(static_cast<std::size_t>(count));
        std::latch start(2 * count);
        std::vector<std::thread> threads;
        for (std::size_t p = 0; p < ids.size(); ++p) {
            std::string session;
            const std::string device = "Device " + identity::NewKey();
            Exchange in = Post(*Connect(flags), server_test::LoginBody(ids[p]), device, &session);
            if (in.status != 200 || session.empty()) {
                throw std::runtime_error(ids[p] + ": login answered " + std::to_string(in.status) +
                                         (session.empty() ? " with no session" : ""));
            }
            const std::int64_t balance = in.json["data"]["user_money"].GetInt64();
            const std::string authorization = "Bearer " + session;
            auto send = [&, authorization](Exchange& into, std::string body) {
                return [&into, &start, authorization, body = std::move(body), client = Connect(flags)] {
                    (void)client->Get("/healthz");  // connected before the start
                    start.arrive_and_wait();
                    into = Post(*client, body, authorization);
                };
            };
            threads.emplace_back(send(rounds[p], server_test::RoundBody(ids[p], balance, {{rules::big, 1'000}})));
            threads.emplace_back(send(reveals[p], server_test::FairBody(ids[p], "mine")));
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
