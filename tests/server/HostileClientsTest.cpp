// The server facing clients that mean it harm, on 127.0.0.1: one address holding connections
// open, many addresses holding all they may, many large requests read at once, accounts made by
// the thousand. 127.0.0.2 plays a second client.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ServerTestSupport.h"
#include "server/ConnectionLimits.h"
#include "server/NewPlayerLimit.h"

namespace {

using namespace std::chrono_literals;
using namespace server_test;

constexpr const char* kOtherClient = "127.0.0.2";
constexpr auto kPatience = 5s;

// Without a "\r\n" find gives npos and the whole answer comes back, so an empty or cut-off answer
// fails the comparison and shows as it is.
std::string Status(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

std::string Get(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"; }

// A figure of the server's /metrics, asked for on `asking`; -1 when it is not there.
std::int64_t Figure(RawConnection& asking, const std::string& name) {
    const std::string metrics = BodyOf(Answered(asking, Get("/metrics")));
    const std::size_t at = metrics.find("\n" + name + " ");
    if (at == std::string::npos) return -1;
    return std::stoll(metrics.substr(at + name.size() + 2));
}

// The same, asked for by the second client.
std::int64_t Figure(LiveServer& live, const std::string& name) {
    RawConnection raw(live.game->port(), kOtherClient);
    return Figure(raw, name);
}

TEST(HostileClients, OneAddressHoldingItsShareLeavesRoomForAnotherAndForTheHealthCheck) {
    struct Case {
        const char* name;
        std::vector<std::string> trusted;
        int opened;   // slow connections the first address opens
        int refused;  // of them, closed as they came
    } cases[] = {
        {"a client", {}, 12, 8},
        {"a trusted proxy, held by the server's cap alone", {"127.0.0.1"}, 8, 0},
    };
    for (const Case& c : cases) {
        LiveServer live(ServerTuning{[&](server::ServerOptions& o) {
            o.maxConnections = 12;
            o.maxConnectionsPerAddress = 4;
            o.trustedProxies = c.trusted;
        }});
        std::vector<std::unique_ptr<RawConnection>> slow;
        for (int i = 0; i < c.opened; ++i) {
            slow.push_back(std::make_unique<RawConnection>(live.game->port()));
            ASSERT_TRUE(slow.back()->connected()) << c.name;
            slow.back()->Send("POST / HTTP/1.1\r\nHost: x\r\n");  // and never the rest
        }
        RawConnection health(live.game->port(), kOtherClient);
        const std::string healthy = Answered(health, Get("/healthz"));
        EXPECT_EQ(Status(healthy), "HTTP/1.1 200 OK") << c.name << ": " << healthy;
        EXPECT_EQ(BodyOf(healthy), "ok\n") << c.name;
        RawConnection player(live.game->port(), kOtherClient);
        const std::string login = Answered(player, RawPost(LoginBody("honest")));
        EXPECT_EQ(Status(login), "HTTP/1.1 200 OK") << c.name << ": " << login;
        EXPECT_EQ(Figure(live, "sicbo_refused_connections_total"), c.refused) << c.name;

        // The share comes back as its connections close; the health check's and the player's
        // stay open.
        slow.clear();
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (Figure(health, "sicbo_open_connections") > 2 && std::chrono::steady_clock::now() < end) {
        }
        RawConnection again(live.game->port());
        EXPECT_EQ(Status(Answered(again, Get("/healthz"))), "HTTP/1.1 200 OK") << c.name;
    }
}

// Many addresses each holding all they may, as a dozen machines of one attacker would.
TEST(HostileClients, AddressesHoldingTheirSharesLeaveTheReserveToAddressesHoldingNone) {
    constexpr int kAddresses = 12, kEach = 20;
    LiveServer live(ServerTuning{[](server::ServerOptions& o) { o.maxConnections = 100; }});
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int a = 0; a < kAddresses; ++a) {
        const std::string from = "127.0.0." + std::to_string(10 + a);
        for (int i = 0; i < kEach; ++i) {
            slow.push_back(std::make_unique<RawConnection>(live.game->port(), from.c_str()));
            slow.back()->Send("POST / HTTP/1.1\r\nHost: x\r\n");
        }
    }
    // Every one of them taken or refused before anyone else comes.
    const auto end = std::chrono::steady_clock::now() + kPatience;
    std::int64_t seen = 0;
    while (seen < kAddresses * kEach && std::chrono::steady_clock::now() < end) {
        // Less the figures' own connection, open while they are written.
        seen = Figure(live, "sicbo_open_connections") - 1 + Figure(live, "sicbo_refused_connections_total");
    }
    ASSERT_GE(seen, kAddresses * kEach);
    RawConnection monitor(live.game->port(), "127.0.0.99");
    for (const char* target : {"/healthz", "/metrics"}) {
        EXPECT_EQ(Status(Answered(monitor, Get(target))), "HTTP/1.1 200 OK") << target;
    }
    RawConnection player(live.game->port(), "127.0.0.98");
    EXPECT_EQ(Status(Answered(player, RawPost(LoginBody("honest")))), "HTTP/1.1 200 OK");
}

// An IPv6 client holds its whole /64 (or /56, when told), and both forms of an IPv4 address are one.
TEST(HostileClients, AnAddressBlockHoldsOneShare) {
    struct Case {
        const char* name;
        int prefix;
        const char* first;
        const char* second;
        bool secondGetsIn;  // once the first holds the block's share
    } cases[] = {
        {"one /64", 64, "2001:db8:0:1::1", "2001:db8:0:1:ffff:ffff:ffff:ffff", false},
        {"the next /64", 64, "2001:db8:0:1::1", "2001:db8:0:2::1", true},
        {"one /56", 56, "2001:db8:0:100::1", "2001:db8:0:1ff::1", false},
        {"the next /56", 56, "2001:db8:0:100::1", "2001:db8:0:200::1", true},
        {"whole addresses", 128, "2001:db8::1", "2001:db8::2", true},
        {"an IPv4 address and its mapped form", 64, "192.0.2.7", "::ffff:192.0.2.7", false},
        {"two IPv4 addresses", 64, "192.0.2.7", "192.0.2.8", true},
    };
    for (const Case& c : cases) {
        const auto first = boost::asio::ip::make_address(c.first);
        const auto second = boost::asio::ip::make_address(c.second);
        server::ConnectionLimits limits({.maxConnections = 100, .perAddress = 2, .ipv6Prefix = c.prefix});
        ASSERT_TRUE(limits.TryOpen(first) && limits.TryOpen(first)) << c.name;
        EXPECT_EQ(limits.TryOpen(second), c.secondGetsIn) << c.name;

        server::NewPlayerLimit players(1, c.prefix);
        ASSERT_EQ(players.Take(c.first, kStart), 0) << c.name;
        EXPECT_EQ(players.Take(c.second, kStart) == 0, c.secondGetsIn) << c.name;
    }
}

TEST(HostileClients, RequestsBeingReadHoldNoMoreThanTheBudgetAndGiveItBack) {
    constexpr std::size_t kBudget = 32 * 1024;
    LiveServer live(ServerTuning{[&](server::ServerOptions& o) { o.maxBufferedBytes = kBudget; }});
    const auto bufferedReaches = [&](std::int64_t bytes, bool above) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::int64_t held = Figure(live, "sicbo_buffered_request_bytes");
        while ((above ? held < bytes : held > bytes) && std::chrono::steady_clock::now() < end) {
            held = Figure(live, "sicbo_buffered_request_bytes");
        }
        return held;
    };
    // Most of a body each: one fits the budget, two do not.
    const std::string part = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 60000\r\n\r\n" + std::string(20'000, 'x');
    auto first = std::make_unique<RawConnection>(live.game->port());
    first->Send(part);
    EXPECT_GE(bufferedReaches(20'000, true), 20'000);
    RawConnection second(live.game->port(), kOtherClient);
    second.Send(part);
    bool closed = false;
    const std::string refused = second.Read(kPatience, &closed);
    EXPECT_EQ(Status(refused), "HTTP/1.1 503 Service Unavailable") << refused;
    EXPECT_NE(BodyOf(refused).find("\"errCode\":103"), std::string::npos) << refused;
    EXPECT_TRUE(closed);
    EXPECT_LE(Figure(live, "sicbo_buffered_request_bytes"), static_cast<std::int64_t>(kBudget));
    EXPECT_EQ(Figure(live, "sicbo_buffer_refusals_total"), 1);

    first.reset();
    // What is left is the figures' own request.
    EXPECT_LT(bufferedReaches(1'000, false), 1'000);
    RawConnection after(live.game->port(), kOtherClient);
    EXPECT_EQ(Status(Answered(after, RawPost(LoginBody("later")))), "HTTP/1.1 200 OK");

    // Each answered request gives its bytes back while the connection stays open.
    const std::string large = R"({"cmd":"genealogy","pad":")" + std::string(20'000, 'x') + "\"}";
    for (int request = 0; request < 3; ++request) {
        EXPECT_EQ(Status(Answered(after, RawPost(large))), "HTTP/1.1 200 OK") << request;
    }
}

TEST(HostileClients, NewPlayersFromOneAddressAreHeldToTheRateWithARetryAfter) {
    server::GameRules rules;
    // Two a minute is one every 60 / 2 = 30 s, the wait the refusal below has to name.
    rules.newPlayersPerMinute = 2;
    LiveServer live(ServerTuning{{}, rules});
    ASSERT_EQ(live.Send(LoginBody("a")).status, 200);
    ASSERT_EQ(live.Send(LoginBody("b")).status, 200);

    const auto refused = live.client->Post("/", LoginBody("c"), "text/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("Retry-After"), "30");  // a player every 30 s
    rapidjson::Document error;
    error.Parse(refused->body.c_str());
    ASSERT_TRUE(error.IsObject()) << refused->body;
    EXPECT_STREQ(error["cmd"].GetString(), "login");
    EXPECT_EQ(error["errCode"].GetInt(), 100);
    EXPECT_NE(std::string(error["message"].GetString()).find("try again in 30 s"), std::string::npos);
    // The refused login must leave no account behind.
    EXPECT_EQ(live.Stored("c").first.userId, "");

    // A header the client writes itself names no one.
    RawConnection spoofed(live.game->port());
    EXPECT_EQ(Status(Answered(spoofed, RawPost(LoginBody("d"), "X-Real-IP: 203.0.113.9\r\n"))),
              "HTTP/1.1 429 Too Many Requests");
    EXPECT_EQ(live.Send(LoginBody("a")).status, 200) << "a player already made logs in";
    RawConnection other(live.game->port(), kOtherClient);
    EXPECT_EQ(Status(Answered(other, RawPost(LoginBody("e")))), "HTTP/1.1 200 OK");

    // The test moves the server's clock itself, so both sides of the 30 s edge are checked without
    // waiting. The refusals in between must not lengthen the wait.
    live.clock->Advance(29);
    EXPECT_EQ(live.Send(LoginBody("c")).status, 429);
    live.clock->Advance(1);
    // Spends the one login just regained, so the address has nothing left when the clock goes
    // back.
    EXPECT_EQ(live.Send(LoginBody("c")).status, 200);

    // A clock set two hours back holds no one back for two hours.
    live.clock->Advance(-2 * 3600);
    EXPECT_EQ(live.Send(LoginBody("f")).status, 429);
    live.clock->Advance(30);
    EXPECT_EQ(live.Send(LoginBody("f")).status, 200);
}

TEST(HostileClients, BehindATrustedProxyNewPlayersCountByTheAddressItNames) {
    server::GameRules rules;
    rules.newPlayersPerMinute = 1;
    LiveServer live(ServerTuning{[](server::ServerOptions& o) { o.trustedProxies = {"127.0.0.1"}; }, rules});
    // Order matters: p1 and p4 use up their address's single login before p2 and p5 try. Every id
    // is new, since a player already made would log in whatever the rate.
    struct Case {
        const char* id;
        const char* client;
        const char* status;
    } cases[] = {
        {"p1", "203.0.113.5", "HTTP/1.1 200 OK"},
        {"p2", "203.0.113.5", "HTTP/1.1 429 Too Many Requests"},
        {"p3", "203.0.113.6", "HTTP/1.1 200 OK"},
        {"p4", "2001:db8:0:1::1", "HTTP/1.1 200 OK"},
        {"p5", "2001:db8:0:1::2", "HTTP/1.1 429 Too Many Requests"},  // the same /64
    };
    // One connection carries all five requests, so the differing answers can come only from the
    // header. It also has to stay open after a 429.
    RawConnection proxy(live.game->port());
    for (const Case& c : cases) {
        const std::string answer = Answered(proxy, RawPost(LoginBody(c.id), "X-Real-IP: " + std::string(c.client) + "\r\n"));
        EXPECT_EQ(Status(answer), c.status) << c.id << ": " << answer;
    }
}

}  // namespace
