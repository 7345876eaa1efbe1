// Live players against game servers on loopback, each a WebSocket at the live table: the load
// of the live table's benchmark (scripts/bench-live.sh) and the players of its cluster test
// (live-cluster-test.sh), out of the servers' processes.
//   live_load play --urls URL[,URL...] --players N [--betting B] [--rounds R] [--prefix P]
//                  [--ca-file FILE] [--threads T] [--log FILE] [--metrics URL[,URL...]]
//                  [--seconds S] [--first K] [--pause S]
//     N players log in, each from a device of its own, and sit at the table through the URLs in
//     turn (http:// or https://); B of them stake a chip or two every round and check each
//     answer, result and balance, and every player checks every roll against the seed chain.
//     A dropped socket joins again after a wait that doubles, and learns where its stakes stand.
//     It ends once R rounds after the one the last player sat down in have been settled (or
//     after S seconds), and prints a line of figures; with --metrics, the delay of each result
//     after the leader sent it out (sicbo_live_rolled_at_milliseconds) and how long each
//     settlement took. Players P-K to P-(K+N-1). --pause waits S seconds between the logins and
//     the seating, saying "logged in" on stderr, for a measure of what the sockets alone cost.
//     The log: "stake P ROUND AMOUNT" for each stake taken, "unsure P ROUND AMOUNT" for a stake
//     whose answer was lost with its socket, "result P ROUND STAKED WON BALANCE".
//   live_load check --log FILE --payouts FILE --balances FILE --start-balance B
//     FILE of payouts "user_id|round|total_bet|total_winnings", of balances "user_id|money":
//     every stake taken was settled or given back once, nothing else was, and every balance is
//     the start plus what its rounds paid less what they took.
//   live_load rounds --url URL --players N --connections C
//     single-player rounds of N new players over C connections: their time in all and p99.
//   live_load idle --url URL --connections N --seconds S
//     N kept-alive HTTP connections, idle after one request each, held S seconds.
#include <httplib.h>
#include <rapidjson/document.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/IdentityToken.h"
#include "protocol/LiveChain.h"
#include "protocol/WireNames.h"
#include "server/PayTable.h"
#include "tests/server/RequestBodies.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace key = wire::key;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Wall clock rather than the steady Clock, since Play subtracts a server's roll stamp from this
// time, and a steady clock's epoch means nothing in another process.
std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Empty parts are dropped, so "a,,b" gives two parts and an empty text gives none. Callers that
// count the parts, as Check does, see a row with an empty column come out short.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// One set of flags serves all the modes, and each mode reads the ones it needs. A flag that a mode
// does not use is accepted and has no effect there.
struct Flags {
    std::vector<std::string> urls, metrics;
    // In play mode `connections` also sets how many threads log the players in, while `threads` is
    // the number of event loops that carry their sockets.
    int players = 100, betting = 0, rounds = 3, threads = 4, seconds = 300, first = 0, connections = 16, pause = 0;
    std::string prefix = "live", caFile, log, payouts, balances;
    std::int64_t startBalance = 0;
};

// Starts at argv[2], since argv[1] is the mode. A flag takes exactly one value, so the loop moves
// two arguments at a time. A missing value, an unknown flag or a number that std::stoi cannot read
// throws, and main turns that into exit code 2.
Flags Parse(int argc, char** argv) {
    Flags f;
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--urls" || flag == "--url") f.urls = Split(value, ',');
        else if (flag == "--metrics") f.metrics = Split(value, ',');
        else if (flag == "--players") f.players = std::stoi(value);
        else if (flag == "--betting") f.betting = std::stoi(value);
        else if (flag == "--rounds") f.rounds = std::stoi(value);
        else if (flag == "--threads") f.threads = std::stoi(value);
        else if (flag == "--seconds") f.seconds = std::stoi(value);
        else if (flag == "--first") f.first = std::stoi(value);
        else if (flag == "--connections") f.connections = std::stoi(value);
        else if (flag == "--pause") f.pause = std::stoi(value);
        else if (flag == "--prefix") f.prefix = value;
        else if (flag == "--ca-file") f.caFile = value;
        else if (flag == "--log") f.log = value;
        else if (flag == "--payouts") f.payouts = value;
        else if (flag == "--balances") f.balances = value;
        else if (flag == "--start-balance") f.startBalance = std::stoll(value);
        else throw std::invalid_argument("unknown flag " + flag);
    }
    return f;
}

struct Address {
    bool tls = false;
    std::string host, port, base;  // base: scheme://host:port, for HTTP
};

Address AddressOf(const std::string& url) {
    Address address;
    address.tls = url.starts_with("https://");
    std::string rest = url.substr(url.find("://") + 3);
    rest = rest.substr(0, rest.find('/'));
    const std::size_t colon = rest.rfind(':');
    address.host = rest.substr(0, colon);
    address.port = colon == std::string::npos ? (address.tls ? "443" : "80") : rest.substr(colon + 1);
    address.base = (address.tls ? "https://" : "http://") + rest;
    return address;
}

// Callers make their own client for each thread and URL and keep it across requests, so keep-alive
// spares a new connection every time. Without TCP_NODELAY, small requests could wait in the kernel
// and add to the times that Rounds measures.
std::unique_ptr<httplib::Client> HttpClient(const Address& address, const std::string& caFile) {
    auto client = std::make_unique<httplib::Client>(address.base);
    if (!caFile.empty()) client->set_ca_cert_path(caFile.c_str());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_connection_timeout(5);
    client->set_read_timeout(20);
    return client;
}

// One line at a time from many threads.
class Log {
public:
    // Append mode keeps what earlier runs wrote to the same file, and Check adds up all of it.
    // With an empty path the file is never opened and Write does nothing.
    explicit Log(const std::string& path) {
        if (!path.empty()) out_.open(path, std::ios::app);
    }
    // out_ is opened in the constructor alone, so asking whether it is open needs no lock. The
    // lock keeps lines from different event loops from mixing.
    void Write(const std::string& line) {
        if (!out_.is_open()) return;
        std::lock_guard lock(mutex_);
        out_ << line << '\n';
    }

private:
    std::mutex mutex_;
    std::ofstream out_;
};

// What the players found, added up.
struct Figures {
    // Atomics, because seats on different event loops count into them at the same time.
    std::atomic<std::int64_t> results{0}, verified{0}, unchecked{0}, mismatches{0}, stakes{0}, refused{0}, late{0},
        reconnects{0}, voided{0}, seated{0};
    std::mutex mutex;
    std::vector<std::string> faults;  // the first few mismatches

    // Every call counts, but no more than ten texts are kept, so a run gone wrong does not flood
    // the output. Play's exit code rests on the count, not on the texts.
    void Fault(const std::string& what) {
        ++mismatches;
        std::lock_guard lock(mutex);
        if (faults.size() < 10) faults.push_back(what);
    }
};

// The table as the players saw it: the round the run counts from, and the first it ends at.
struct Course {
    // `first` stays 0 until the last player has sat down, and readers take 0 as "not started
    // counting".
    std::atomic<std::int64_t> first{0}, last{0};
    // Set by the first seat to see the closing round, or by Play at its deadline. It stops new
    // stakes, reconnects and the polling of RollWatch.
    std::atomic<bool> done{false};
};

struct Player {
    std::string id;
    // Made once for each Player and copied along with it into the seat, so the login over HTTP and
    // the later WebSocket handshake present the same secret.
    std::string secret = identity::NewKey();
    bool bets = false;
};

// Draws one or two bets of 1000 to 10000 and stops at the first that the balance cannot cover.
// With a balance of 5000 and draws of 3000 and 4000, only the 3000 stands, as 2000 is left. The
// result can be all zeros, which Bet takes as sitting the round out.
server::BetList RandomStakes(std::mt19937_64& random, std::int64_t balance) {
    server::BetList stakes{};
    const int spots = std::uniform_int_distribution<int>(1, 2)(random);
    std::int64_t left = balance;
    for (int spot = 0; spot < spots; ++spot) {
        const auto type = std::uniform_int_distribution<std::size_t>(0, server::kBetTypeCount - 1)(random);
        const std::int64_t amount = 1000 * std::uniform_int_distribution<std::int64_t>(1, 10)(random);
        if (amount > left) break;
        // Added rather than assigned, since both draws may land on the same bet type.
        stakes[type] += amount;
        left -= amount;
    }
    return stakes;
}

std::int64_t Sum(const server::BetList& stakes) {
    std::int64_t sum = 0;
    for (const std::int64_t amount : stakes) sum += amount;
    return sum;
}

// Entries are matched by bet type index. A shorter array leaves the remaining stakes at zero, and
// entries past the list's size are ignored.
server::BetList StakesOf(const rapidjson::Value& array) {
    server::BetList stakes{};
    for (rapidjson::SizeType type = 0; type < array.Size() && type < stakes.size(); ++type) stakes[type] = array[type].GetInt64();
    return stakes;
}

// The stakes go out as a full array with the zeros included, because the position in it is the bet
// type. A stake of 1000 on type 1 begins [0,1000,0 and so on to the last type.
std::string BetText(std::int64_t round, const server::BetList& stakes) {
    std::string text = "{\"" + std::string(key::cmd) + "\":\"" + wire::cmd::live_bet + "\",\"" + key::round +
                       "\":" + std::to_string(round) + ",\"" + key::stakes + "\":[";
    for (std::size_t type = 0; type < stakes.size(); ++type) {
        if (type > 0) text += ',';
        text += std::to_string(stakes[type]);
    }
    return text + "]}";
}

// Holds references to objects on Play's stack. Play joins the loop threads before it returns, so
// no handler runs after these are gone.
struct Shared {
    const Flags& flags;
    asio::ssl::context* tls;
    Figures& figures;
    Course& course;
    Log& log;
};

// A player's socket at the table, on one of the driver's event loops.
template <class Stream>
class Seat : public std::enable_shared_from_this<Seat<Stream>> {
public:
    // The seat's state is used from the one thread that runs `io`, which is why none of it is
    // locked. Running a loop on more than one thread would break that. Handlers hold a shared_ptr
    // to the seat, so it outlives its pending operations.
    Seat(asio::io_context& io, Shared& shared, Player player, Address address, std::uint64_t seed)
        : io_(io), shared_(shared), player_(std::move(player)), address_(std::move(address)), timer_(io),
          random_(seed), chain_(wire::live::default_table) {}

    // Kept apart from the constructor because Connect calls shared_from_this, which works only
    // once a shared_ptr owns the seat.
    void Start() { Connect(); }
    // Once the seat's loop has stopped.
    [[nodiscard]] const std::map<std::int64_t, std::int64_t>& received() const { return received_; }
    // Called from Play's thread, so the work is posted to the seat's own loop. stopping_ is set
    // before the socket closes, so that the failed read that follows neither counts as a reconnect
    // nor arms the timer again.
    void Stop() {
        asio::post(io_, [self = this->shared_from_this()] {
            self->stopping_ = true;
            self->timer_.cancel();
            if (self->ws_) {
                beast::get_lowest_layer(*self->ws_).close();
            }
        });
    }

private:
    // Runs for the first join and again after each drop. The stream is built anew every time,
    // since a WebSocket stream that has failed or closed is not used for a second handshake.
    void Connect() {
        if (stopping_) return;
        // The stream type is fixed at compile time, and only the TLS stream takes a context. Both
        // branches leave ws_ filled for the steps below.
        if constexpr (std::is_same_v<Stream, websocket::stream<beast::ssl_stream<beast::tcp_stream>>>) {
            ws_.emplace(io_, *shared_.tls);
        } else {
            ws_.emplace(io_);
        }
        auto self = this->shared_from_this();
        // Held by the handler's capture, because the resolver must live until its answer arrives.
        auto resolver = std::make_shared<tcp::resolver>(io_);
        resolver->async_resolve(address_.host, address_.port,
                                [self, resolver](beast::error_code error, tcp::resolver::results_type found) {
                                    if (error) return self->Dropped();
                                    // This limit stays in force through the TLS handshake in
                                    // Secure, so connecting and securing share the ten seconds.
                                    // Handshake lifts it.
                                    beast::get_lowest_layer(*self->ws_).expires_after(std::chrono::seconds(10));
                                    beast::get_lowest_layer(*self->ws_).async_connect(
                                        found, [self](beast::error_code failed, auto) {
                                            if (failed) return self->Dropped();
                                            self->Secure();
                                        });
                                });
    }

    void Secure() {
        auto self = this->shared_from_this();
        if constexpr (std::is_same_v<Stream, websocket::stream<beast::ssl_stream<beast::tcp_stream>>>) {
            // The server name travels in the first TLS message, so it has to be set before the
            // handshake starts.
            SSL_set_tlsext_host_name(ws_->next_layer().native_handle(), address_.host.c_str());
            ws_->next_layer().async_handshake(asio::ssl::stream_base::client, [self](beast::error_code error) {
                if (error) return self->Dropped();
                self->Handshake();
            });
        } else {
            Handshake();
        }
    }

    void Handshake() {
        // The WebSocket layer keeps its own timeouts from here on. A deadline left on the TCP
        // stream would cut a healthy socket ten seconds after it began to connect.
        beast::get_lowest_layer(*ws_).expires_never();
        // The client settings limit the handshake but set no idle timeout, so a quiet table does
        // not cost the player its socket.
        ws_->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        // The secret goes into the upgrade request under the same scheme LogIn used, which is how
        // the socket is tied to the logged-in player.
        ws_->set_option(websocket::stream_base::decorator([secret = player_.secret](websocket::request_type& request) {
            request.set(beast::http::field::authorization, std::string(wire::scheme::device) + " " + secret);
        }));
        const std::string target = std::string(wire::live::path) + "?" + wire::live::player_query + "=" + player_.id;
        auto self = this->shared_from_this();
        ws_->async_handshake(address_.host + ":" + address_.port, target, [self](beast::error_code error) {
            if (error) return self->Dropped();
            // Back to the shortest wait once a join succeeds, so the doubling counts failures in a
            // row and not drops over the whole run.
            self->wait_ = std::chrono::milliseconds(100);
            self->joined_ = true;
            self->Read();
        });
    }

    // A chain in which each read starts the next, so one read is outstanding at a time and
    // messages are handled in the order they came.
    void Read() {
        auto self = this->shared_from_this();
        ws_->async_read(buffer_, [self](beast::error_code error, std::size_t) {
            if (error) return self->Dropped();
            // OnResult takes this as the arrival time. Read any later, it would add the JSON
            // parsing and the checks to the push delay.
            self->readAt_ = WallMs();  // before the work the message makes
            const auto bytes = self->buffer_.cdata();
            self->OnMessage(std::string_view(static_cast<const char*>(bytes.data()), bytes.size()));
            // Only after OnMessage, whose text is a view into this buffer.
            self->buffer_.consume(self->buffer_.size());
            self->Read();
        });
    }

    // The socket is gone: a stake on its way may or may not have been taken.
    void Dropped() {
        // The amount can no longer be told apart as taken or not. With 3000 on its way for round
        // 12, the log gets "unsure P 12 3000" and Check then accepts a ledger with or without it.
        // unsure_ also exempts that round from the stake comparisons in OnStakes and OnResult.
        if (inflight_ > 0) {
            shared_.log.Write("unsure " + player_.id + " " + std::to_string(inflightRound_) + " " + std::to_string(inflight_));
            unsure_[inflightRound_] += inflight_;
            inflight_ = 0;
        }
        // A socket that never finished its handshake is a failed attempt, not a reconnect, hence
        // the test of joined_.
        if (joined_ && !stopping_ && !shared_.course.done) ++shared_.figures.reconnects;
        joined_ = false;
        // Makes the next table message after the rejoin reload the round, stakes and balance from
        // the server.
        seated_ = false;
        if (stopping_ || shared_.course.done) return;
        // Up to 99 ms of chance keeps players dropped together from returning in step. The timer
        // is also the one a delayed bet waits on, so arming it here cancels a bet planned on the
        // lost socket.
        timer_.expires_after(wait_ + std::chrono::milliseconds(random_() % 100));
        // The waits run 100, 200, 400, 800 and 1600 ms, then stay at 2000.
        wait_ = std::min(wait_ * 2, std::chrono::milliseconds(2000));
        timer_.async_wait([self = this->shared_from_this()](beast::error_code cancelled) {
            if (!cancelled) self->Connect();
        });
    }

    // The shared_ptr in the handler keeps the text alive until the write is over, as async_write
    // does not copy it. A WebSocket stream allows one write at a time, and Bet keeps to that by
    // sending nothing while an answer is due.
    void Send(std::string text) {
        auto message = std::make_shared<std::string>(std::move(text));
        auto self = this->shared_from_this();
        ws_->async_write(asio::buffer(*message), [self, message](beast::error_code error, std::size_t) {
            // Closes the socket and leaves the rest to the pending read, which then fails and
            // calls Dropped. Calling Dropped here as well would run it twice for one loss.
            if (error) beast::get_lowest_layer(*self->ws_).close();
        });
    }

    // Text that does not parse, or has no command, counts as a mismatch. Commands other than these
    // three are passed over without a word.
    void OnMessage(std::string_view text) {
        rapidjson::Document message;
        message.Parse(text.data(), text.size());
        if (message.HasParseError() || !message.IsObject() || !message.HasMember(key::cmd)) {
            return shared_.figures.Fault(player_.id + ": a message that is no JSON object");
        }
        const std::string cmd = message[key::cmd].GetString();
        const rapidjson::Value& data = message[key::data];
        if (cmd == wire::cmd::live_table) return OnTable(data);
        if (cmd == wire::cmd::live_stakes) return OnStakes(message, data);
        if (cmd == wire::cmd::live_result) return OnResult(data);
    }

    // Brings the seat's own picture in line with the table, then decides whether the run is over
    // and whether to plan a stake. The order matters: the round and balance must be current before
    // the bet below is scheduled on them.
    void OnTable(const rapidjson::Value& data) {
        const std::int64_t round = data[key::round].GetInt64();
        const std::string phase = data[key::phase].GetString();
        // Passed on from every table message, ahead of the results, so that chain_ has the head
        // when OnResult asks it to check a roll.
        chain_.Head(round, data[key::head].GetString());
        if (!seated_) {
            // Joined, or joined again: the table says where this player's stakes stand.
            seated_ = true;
            if (!counted_) {
                // counted_ is never cleared, so a player who rejoins is not counted as seated
                // twice. The atomic increment gives each seat its own number, and therefore
                // exactly one seat matches the number of players and sets the first round.
                counted_ = true;
                // The run counts from the round after the last player sat down: a roll pushed
                // while sockets still open (TLS handshakes and all) is not one to every player.
                if (++shared_.figures.seated == shared_.flags.players) shared_.course.first = round + 1;
            }
            round_ = round;
            stakes_ = StakesOf(data[key::stakes]);
            balance_ = data[key::balance].GetInt64();
        }
        if (data.HasMember(key::voided)) {
            const std::int64_t voided = data[key::voided].GetInt64();
            // The same voided round may come in several messages, and insert reports it as new
            // just once for this seat. The figure adds up over players: one voided round seen by
            // 100 of them counts 100.
            if (seen_.insert(voided).second) ++shared_.figures.voided;
        }
        // A new round starts with no stakes. Without this, the last round's stakes would be
        // compared with the new round's answers.
        if (round != round_) {
            round_ = round;
            stakes_ = {};
        }
        balance_ = data[key::balance].GetInt64();
        // With first at 11 and 3 rounds, last is 14: the run ends when round 14 opens for betting,
        // by which time 11, 12 and 13 are behind it. The test of first > 0 below keeps this from
        // firing before everyone is seated.
        const std::int64_t last = shared_.course.first + shared_.flags.rounds;
        if (shared_.course.first > 0 && round >= last && phase == wire::live_phase::betting) {
            shared_.course.done = true;
            return;
        }
        if (player_.bets && phase == wire::live_phase::betting && betRound_ != round && inflight_ == 0 &&
            !shared_.course.done) {
            // Marked when the bet is planned, not when it is sent, so further table messages in
            // the same round do not plan another one.
            betRound_ = round;
            const double left = data[key::seconds_left].GetDouble();
            // Spreads the stakes over the first half of the time left: with 20 seconds to go, the
            // delay falls between 0 and 9999 ms. The floor of 1.0 keeps the modulus from being
            // zero when no time is left.
            const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(
                                                                                       std::max(left * 500.0, 1.0))));
            timer_.expires_after(delay);
            // The round is captured, so that Bet can tell whether the table has moved on while the
            // timer ran.
            timer_.async_wait([self = this->shared_from_this(), round](beast::error_code cancelled) {
                if (!cancelled) self->Bet(round);
            });
        }
    }

    // Checks again what held when the timer was set, since the socket may have dropped or the
    // round changed in between.
    void Bet(std::int64_t round) {
        if (!seated_ || round != round_ || inflight_ > 0) return;
        const server::BetList stakes = RandomStakes(random_, balance_);
        if (Sum(stakes) == 0) return;
        // Recorded before sending, so that a drop at any moment after this is logged as unsure.
        inflight_ = Sum(stakes);
        inflightRound_ = round;
        Send(BetText(round, stakes));
    }

    // The answer to the stake that Bet sent. It is judged against the seat's own stakes_ and
    // balance_, and both are then replaced by the server's values.
    void OnStakes(const rapidjson::Document& message, const rapidjson::Value& data) {
        const std::int64_t round = data[key::round].GetInt64();
        // Cleared whatever the answer says, because an answered stake is no longer in doubt and
        // the next one may go out.
        const std::int64_t taken = std::exchange(inflight_, 0);
        const int errCode = message.HasMember(key::errCode) ? message[key::errCode].GetInt() : 0;
        if (errCode == 0) {
            ++shared_.figures.stakes;
            shared_.log.Write("stake " + player_.id + " " + std::to_string(round) + " " + std::to_string(taken));
            // The server lists the player's whole stake for the round, so it must equal what stood
            // before plus this one: 0 before and 3000 taken must read 3000. A round with an
            // unanswered stake is exempt, as that amount may or may not be in the list.
            if (round == round_ && Sum(StakesOf(data[key::stakes])) != Sum(stakes_) + taken && !unsure_.contains(round)) {
                shared_.figures.Fault(player_.id + ": round " + std::to_string(round) + "'s stakes are not those it made");
            }
            // A stake leaves the balance at once: 50000 less a stake of 3000 must now read 47000.
            if (data[key::balance].GetInt64() != balance_ - taken) {
                shared_.figures.Fault(player_.id + ": a stake of " + std::to_string(taken) + " took " +
                                      std::to_string(balance_ - data[key::balance].GetInt64()));
            }
        } else if (errCode == wire::live_error::betting_closed) {
            // A stake that came after betting closed is expected under load, so it is counted by
            // itself and fails nothing.
            ++shared_.figures.late;
        } else {
            ++shared_.figures.refused;
        }
        // Taking over the server's values, even after a fault or a refusal, keeps one difference
        // from being reported again at every later message.
        if (round == round_) stakes_ = StakesOf(data[key::stakes]);
        balance_ = data[key::balance].GetInt64();
    }

    // Tests a result in four ways: the roll against the seed chain, the winnings against the pay
    // table, the stakes against those the seat remembers, and the balance against what it held
    // before.
    void OnResult(const rapidjson::Value& data) {
        const std::int64_t round = data[key::round].GetInt64(), now = readAt_;
        ++shared_.figures.results;
        // Noted for every player, staking or not, since Play measures the push delay over all the
        // results.
        received_[round] = now;
        const rapidjson::Value& faces = data[key::dice];
        const protocol::fair::Roll dice{faces[0].GetInt(), faces[1].GetInt(), faces[2].GetInt()};
        const protocol::live::ChainCheck::Verdict verdict = chain_.Check(round, data[key::seed].GetString(), dice);
        // A roll that the chain could not check is counted apart. It is neither verified nor a
        // mismatch, so it does not fail the run.
        if (!verdict.checked) ++shared_.figures.unchecked;
        else if (verdict.verified) ++shared_.figures.verified;
        else shared_.figures.Fault(player_.id + ": " + verdict.why);
        const server::BetList stakes = StakesOf(data[key::stakes]);
        const std::int64_t won = data[key::total_winnings].GetInt64(), balance = data[key::balance].GetInt64();
        // Works the winnings out again from the stakes and dice in the message, so a wrong payout
        // shows even for a player whose stakes are in doubt.
        if (server::Settle(stakes, dice, server::MacauPayTable()).totalWinnings != won) {
            shared_.figures.Fault(player_.id + ": round " + std::to_string(round) + " paid " + std::to_string(won) +
                                  " for stakes that win otherwise");
        }
        // Compared only for the round the seat is in, because stakes_ is about that one alone.
        if (round == round_ && stakes != stakes_ && !unsure_.contains(round)) {
            shared_.figures.Fault(player_.id + ": round " + std::to_string(round) + " settled other stakes");
        }
        // The stake already left the balance when it was taken, so only the winnings are added:
        // 47000 with 6000 won must give 53000, whatever was staked.
        if (round == round_ && balance != balance_ + won) {
            shared_.figures.Fault(player_.id + ": round " + std::to_string(round) + " left " + std::to_string(balance) +
                                  ", not " + std::to_string(balance_ + won));
        }
        // Players who staked nothing leave no line, which keeps the log to the rounds that moved
        // money.
        if (Sum(stakes) > 0) {
            shared_.log.Write("result " + player_.id + " " + std::to_string(round) + " " + std::to_string(Sum(stakes)) +
                              " " + std::to_string(won) + " " + std::to_string(balance));
        }
        balance_ = balance;
    }

    asio::io_context& io_;
    Shared& shared_;
    const Player player_;
    const Address address_;
    // Empty until the first Connect, and refilled by each later one.
    std::optional<Stream> ws_;
    beast::flat_buffer buffer_;
    // Serves both the wait before a rejoin and the delay before a bet. Arming it for one cancels
    // the other.
    asio::steady_timer timer_;
    std::mt19937_64 random_;
    protocol::live::ChainCheck chain_;
    std::chrono::milliseconds wait_{100};
    // joined_ means the WebSocket handshake is done, seated_ that a table message has come since
    // then. Both fall with the socket, while counted_ lasts for the whole run.
    bool stopping_ = false, joined_ = false, seated_ = false, counted_ = false;
    std::int64_t round_ = 0, balance_ = 0, betRound_ = 0, readAt_ = 0;
    server::BetList stakes_{};
    // The amount and round of the one stake awaiting its answer. Zero in inflight_ means none is
    // out.
    std::int64_t inflight_ = 0, inflightRound_ = 0;
    std::map<std::int64_t, std::int64_t> unsure_;  // stakes whose answers were lost, by round
    // Voided rounds this seat has already counted.
    std::set<std::int64_t> seen_;
    // When each round's result came, kept by the seat so that the players share no lock.
    std::map<std::int64_t, std::int64_t> received_;
};

// Logs `players` in, `threads` at a time, each on a client of its own per URL.
bool LogIn(const Flags& flags, const std::vector<Player>& players) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < std::max(1, flags.connections); ++t) {
        threads.emplace_back([&] {
            std::vector<std::unique_ptr<httplib::Client>> clients;
            for (const std::string& url : flags.urls) clients.push_back(HttpClient(AddressOf(url), flags.caFile));
            // The shared counter hands each index to one thread, so a slow login holds up its own
            // thread and no other.
            for (std::size_t i = next++; i < players.size(); i = next++) {
                const Player& player = players[i];
                bool done = false;
                for (int attempt = 0; attempt < 20 && !done; ++attempt) {
                    // A retry moves on to the next URL: with three of them, player 5 starts at
                    // index 2 and tries index 0 next. One server that is down therefore does not
                    // keep its players out.
                    auto& client = *clients[(i + static_cast<std::size_t>(attempt)) % clients.size()];
                    const auto answer =
                        client.Post("/", {{wire::header::authorization, std::string(wire::scheme::device) + " " + player.secret}},
                                    server_test::LoginBody(player.id, "live"), "text/json");
                    // The answer tests false when no response came at all, so that has to be asked
                    // before its status is read.
                    done = answer && answer->status == 200;
                    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                if (!done) failed = true;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    return !failed;
}

// The leaders' roll times, by round, read off the instances' figures while the players play.
class RollWatch {
public:
    // Without metrics URLs no thread starts and both maps stay empty. The thread keeps references
    // to flags and course, which must outlive this object.
    RollWatch(const Flags& flags, Course& course) {
        if (flags.metrics.empty()) return;
        thread_ = std::thread([this, &flags, &course] {
            std::vector<std::unique_ptr<httplib::Client>> clients;
            for (const std::string& url : flags.metrics) clients.push_back(HttpClient(AddressOf(url), {}));
            while (!stopping_ && !course.done) {
                for (auto& client : clients) Read(*client);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    // Covers the paths on which rolls() was never called. Destroying a thread that is still
    // joinable would end the program.
    ~RollWatch() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Stops and joins the thread before handing out the map, which has no lock. settlements() does
    // no joining of its own, so it must be read after this call, as Play does.
    std::map<std::int64_t, std::int64_t> rolls() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        return rolls_;
    }
    // Milliseconds each round's settlement took, by round.
    [[nodiscard]] const std::map<std::int64_t, double>& settlements() const { return settlements_; }

private:
    // Takes one snapshot of an instance's figures. A failed request is skipped, and the next poll
    // 50 ms later tries again.
    void Read(httplib::Client& client) {
        const auto answer = client.Get("/metrics");
        if (!answer || answer->status != 200) return;
        std::int64_t leader = 0, round = 0, phase = 0, rolled = 0;
        double settled = 0;
        std::istringstream lines(answer->body);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t space = line.rfind(' ');
            if (space == std::string::npos || line.starts_with("#")) continue;
            // The name ends at the label block: a line such as sicbo_live_round{a="b"} 12 gives
            // "sicbo_live_round", with the value taken after the last space.
            const std::string name = line.substr(0, line.find('{'));
            // The one figure read as a fraction, turned from seconds to milliseconds. The rest go
            // through std::stoll as whole numbers.
            if (name == "sicbo_live_settlement_seconds") settled = std::stod(line.substr(space + 1)) * 1000.0;
            if (name == "sicbo_live_settlement_seconds") continue;
            const std::int64_t value = std::stoll(line.substr(space + 1));
            if (name == "sicbo_live_leader") leader = value;
            if (name == "sicbo_live_round") round = value;
            if (name == "sicbo_live_phase") phase = value;
            if (name == "sicbo_live_rolled_at_milliseconds") rolled = value;
        }
        // Settled and not yet on: the roll time is this round's.
        if (leader == 1 && phase == 2 && rolled > 0) {
            // Polls that find the same round again overwrite its entry. A round that no poll
            // caught in this phase has no entry, and Play leaves it out of the delays.
            rolls_[round] = rolled;
            settlements_[round] = settled;
        }
    }

    std::atomic<bool> stopping_{false};
    std::map<std::int64_t, std::int64_t> rolls_;
    std::map<std::int64_t, double> settlements_;
    std::thread thread_;
};

// Nearest rank on a sorted copy: for 100 values and a share of 0.99, 0.99 * 99 + 0.5 is 98.51, so
// index 98, the 99th smallest. An empty list gives 0.
std::int64_t Percentile(std::vector<std::int64_t> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Logs the players in, seats them on the event loops, waits for the run to end and then reports.
// Returns 0 only if the rounds were finished in time and nothing mismatched. Late, refused and
// unchecked figures are printed but do not fail it.
int Play(const Flags& flags) {
    if (flags.urls.empty()) throw std::invalid_argument("play needs --urls");
    std::vector<Player> players(static_cast<std::size_t>(flags.players));
    for (std::size_t i = 0; i < players.size(); ++i) {
        // With first at 200, 100 players and 10 betting, the names end in 200 to 299 and the first
        // ten of them, 200 to 209, stake.
        players[i].id = flags.prefix + "-" + std::to_string(flags.first + static_cast<int>(i));
        players[i].bets = static_cast<int>(i) < flags.betting;
    }
    // The deadline below counts from here too, so the logins and the pause use up part of
    // --seconds.
    const auto started = Clock::now();
    if (!LogIn(flags, players)) {
        std::cerr << "live_load: players could not log in\n";
        return 1;
    }
    const double loginSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (flags.pause > 0) {
        std::cerr << "logged in" << std::endl;
        std::this_thread::sleep_for(std::chrono::seconds(flags.pause));
    }
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_peer);
    if (!flags.caFile.empty()) tls.load_verify_file(flags.caFile);
    Figures figures;
    Course course;
    Log log(flags.log);
    Shared shared{flags, &tls, figures, course, log};
    RollWatch watch(flags, course);
    std::vector<std::unique_ptr<asio::io_context>> loops;
    // Each loop gets a single thread further down, which is what the hint of 1 promises and what
    // the unlocked seats rely on. They are held by pointer since an io_context cannot be moved.
    for (int t = 0; t < std::max(1, flags.threads); ++t) loops.push_back(std::make_unique<asio::io_context>(1));
    using Plain = websocket::stream<beast::tcp_stream>;
    using Secure = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
    std::vector<std::shared_ptr<Seat<Plain>>> plain;
    std::vector<std::shared_ptr<Seat<Secure>>> secure;
    std::random_device seeds;
    for (std::size_t i = 0; i < players.size(); ++i) {
        // Players go round the URLs and the loops in turn, so both carry near enough the same
        // number.
        const Address address = AddressOf(flags.urls[i % flags.urls.size()]);
        asio::io_context& io = *loops[i % loops.size()];
        if (address.tls) {
            secure.push_back(std::make_shared<Seat<Secure>>(io, shared, players[i], address, seeds()));
            // Queued now and run once the loop's thread starts, so that even the first step of a
            // seat happens on its own loop.
            asio::post(io, [seat = secure.back()] { seat->Start(); });
        } else {
            plain.push_back(std::make_shared<Seat<Plain>>(io, shared, players[i], address, seeds()));
            asio::post(io, [seat = plain.back()] { seat->Start(); });
        }
    }
    std::vector<std::thread> threads;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    for (auto& loop : loops) {
        // Without a work guard, run() would return as soon as a loop had nothing to do, as it
        // would with more loops than players.
        work.emplace_back(loop->get_executor());
        threads.emplace_back([&io = *loop] { io.run(); });
    }
    const auto deadline = started + std::chrono::seconds(flags.seconds);
    while (!course.done && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Read before done is set on the next line. The other way round, a run cut off by the deadline
    // would look finished.
    const bool finished = course.done;
    course.done = true;
    // Joins the polling thread, so settlements() can be read further down without a lock.
    std::map<std::int64_t, std::int64_t> rolls = watch.rolls();
    for (auto& seat : plain) seat->Stop();
    for (auto& seat : secure) seat->Stop();
    work.clear();
    for (auto& loop : loops) loop->stop();
    // The seats' received() maps are read after this, once no loop can still write to them.
    for (std::thread& thread : threads) thread.join();

    // Each round's delays from the leader's roll to each player's result.
    std::map<std::int64_t, std::vector<std::int64_t>> received;  // by round, when each result came
    // A generic lambda, as the plain and the TLS seats are different types.
    const auto gather = [&received](const auto& seats) {
        for (const auto& seat : seats) {
            for (const auto& [round, at] : seat->received()) received[round].push_back(at);
        }
    };
    gather(plain);
    gather(secure);
    std::vector<std::int64_t> p50s, p99s, maxima;
    std::string byRound;
    for (auto& [round, times] : received) {
        const auto rolled = rolls.find(round);
        // Leaves out rounds whose roll time was never caught, and those before every player was
        // seated, where missing results would say nothing about the push.
        if (rolled == rolls.end() || round < course.first) continue;
        std::vector<std::int64_t> delays;
        for (const std::int64_t at : times) delays.push_back(at - rolled->second);
        p50s.push_back(Percentile(delays, 0.5));
        p99s.push_back(Percentile(delays, 0.99));
        maxima.push_back(*std::max_element(delays.begin(), delays.end()));
        // Reads as round:results/p99, so " 14:100/12" is round 14 with 100 results and a p99 of 12
        // ms.
        byRound += " " + std::to_string(round) + ":" + std::to_string(times.size()) + "/" + std::to_string(p99s.back());
    }
    std::cout << "players=" << flags.players << " seated=" << figures.seated << " betting=" << flags.betting
              << " login_s=" << loginSeconds << " results=" << figures.results << " verified=" << figures.verified
              << " unchecked=" << figures.unchecked << " mismatches=" << figures.mismatches
              << " stakes=" << figures.stakes << " late=" << figures.late << " refused=" << figures.refused
              << " voided=" << figures.voided << " reconnects=" << figures.reconnects;
    std::vector<double> settled;
    for (const auto& [round, ms] : watch.settlements()) {
        if (round >= course.first) settled.push_back(ms);
    }
    if (!settled.empty()) {
        std::sort(settled.begin(), settled.end());
        std::cout << " settle_ms=" << settled[settled.size() / 2] << " settle_max_ms=" << settled.back();
    }
    if (!p99s.empty()) {
        // push_p99_ms is the median over the rounds of each round's p99, so one slow round does
        // not set it. The worst round and the slowest single result are printed beside it.
        std::cout << " push_p50_ms=" << Percentile(p50s, 0.5) << " push_p99_ms=" << Percentile(p99s, 0.5)
                  << " push_p99_worst_ms=" << *std::max_element(p99s.begin(), p99s.end())
                  << " push_max_ms=" << *std::max_element(maxima.begin(), maxima.end()) << " rounds:" << byRound;
    }
    std::cout << std::endl;
    for (const std::string& fault : figures.faults) std::cerr << "live_load: " << fault << '\n';
    if (!finished) std::cerr << "live_load: the table did not get through " << flags.rounds << " rounds in time\n";
    return finished && figures.mismatches == 0 ? 0 : 1;
}

// Every stake the players logged against the ledger and the balances.
int Check(const Flags& flags) {
    struct Round {
        std::int64_t taken = 0, unsure = 0;
    };
    std::map<std::pair<std::string, std::int64_t>, Round> logged;
    std::ifstream log(flags.log);
    for (std::string line; std::getline(log, line);) {
        std::istringstream words(line);
        std::string kind, player;
        std::int64_t round = 0, amount = 0;
        words >> kind >> player >> round >> amount;
        // Summed, since a player can have more than one line for a round. The "result" lines in
        // the log are not used here.
        if (kind == "stake") logged[{player, round}].taken += amount;
        if (kind == "unsure") logged[{player, round}].unsure += amount;
    }
    std::map<std::pair<std::string, std::int64_t>, std::pair<std::int64_t, std::int64_t>> ledger;
    std::map<std::string, std::int64_t> net;
    std::ifstream payouts(flags.payouts);
    for (std::string line; std::getline(payouts, line);) {
        const std::vector<std::string> fields = Split(line, '|');
        if (fields.size() != 4) continue;
        const auto placed = std::make_pair(fields[0], std::stoll(fields[1]));
        // emplace refuses a second row for the same player and round. That ends the check at once,
        // as the sums after it would mean nothing.
        if (!ledger.emplace(placed, std::make_pair(std::stoll(fields[2]), std::stoll(fields[3]))).second) {
            std::cerr << "live_load check: " << fields[0] << " was paid twice for round " << fields[1] << '\n';
            return 1;
        }
        // What the round did to the balance: 3000 staked and 6000 paid adds 3000.
        net[fields[0]] += std::stoll(fields[3]) - std::stoll(fields[2]);
    }
    int faults = 0;
    // Counts every fault but prints ten at most.
    const auto fault = [&](const std::string& what) {
        if (++faults <= 10) std::cerr << "live_load check: " << what << '\n';
    };
    for (const auto& [placed, round] : logged) {
        const auto paid = ledger.find(placed);
        const std::string name = placed.first + " round " + std::to_string(placed.second);
        if (paid == ledger.end()) {
            // An unsure stake with no payout row is no fault: it was lost on the way and never
            // taken.
            if (round.taken > 0) fault(name + ": " + std::to_string(round.taken) + " taken, never settled nor given back");
            continue;
        }
        // With 2000 taken and 3000 unsure, the ledger may hold anything from 2000 to 5000. With
        // nothing unsure, it must match to the unit.
        if (paid->second.first < round.taken || paid->second.first > round.taken + round.unsure) {
            fault(name + ": the ledger settled " + std::to_string(paid->second.first) + ", the players staked " +
                  std::to_string(round.taken) + " (and " + std::to_string(round.unsure) + " unanswered)");
        }
    }
    for (const auto& [placed, paid] : ledger) {
        // A round with just an unsure line is in `logged` too, so a lost answer does not make its
        // payout look unfounded.
        if (!logged.contains(placed)) fault(placed.first + " round " + std::to_string(placed.second) + ": settled, never staked");
    }
    std::ifstream balances(flags.balances);
    int players = 0;
    for (std::string line; std::getline(balances, line);) {
        const std::vector<std::string> fields = Split(line, '|');
        if (fields.size() != 2) continue;
        ++players;
        // Indexing net for a player without payouts gives 0, so that player is expected to hold
        // exactly the starting balance.
        const std::int64_t expected = flags.startBalance + net[fields[0]];
        if (std::stoll(fields[1]) != expected) {
            fault(fields[0] + " holds " + fields[1] + ", its rounds leave " + std::to_string(expected));
        }
    }
    std::cout << "checked " << logged.size() << " stakes of " << players << " players against " << ledger.size()
              << " payouts: " << faults << " faults" << std::endl;
    // A missing or empty balances file leaves players at 0 and fails the check, so it cannot pass
    // for lack of data.
    return faults == 0 && players > 0 ? 0 : 1;
}

// The baseline of a settlement: as many single-player rounds, one a new player, side by side.
int Rounds(const Flags& flags) {
    const Address address = AddressOf(flags.urls.at(0));
    std::atomic<int> next{0}, failed{0};
    std::mutex mutex;
    std::vector<std::int64_t> micros;
    std::vector<std::string> secrets(static_cast<std::size_t>(flags.players));
    for (auto& secret : secrets) secret = identity::NewKey();
    const auto logIn = [&](httplib::Client& client, int i) {
        return client.Post("/", {{wire::header::authorization, std::string(wire::scheme::device) + " " + secrets[i]}},
                           server_test::LoginBody(flags.prefix + "-" + std::to_string(i), "live"), "text/json");
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < flags.connections; ++t) {
        threads.emplace_back([&] {
            auto client = HttpClient(address, flags.caFile);
            for (int i = next++; i < flags.players; i = next++) {
                if (const auto in = logIn(*client, i); !in || in->status != 200) ++failed;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    // Reset only after all the login threads are joined, so that the second pass starts again from
    // the first player.
    next = 0;
    const auto started = Clock::now();
    for (int t = 0; t < flags.connections; ++t) {
        threads.emplace_back([&] {
            // A fresh client, so the first round on each thread also pays for opening its
            // connection.
            auto client = HttpClient(address, flags.caFile);
            for (int i = next++; i < flags.players; i = next++) {
                const auto sent = Clock::now();
                const auto answer = client->Post(
                    "/", {{wire::header::authorization, std::string(wire::scheme::device) + " " + secrets[i]}},
                    server_test::RoundBody(flags.prefix + "-" + std::to_string(i), flags.startBalance, {{0, 1000}}),
                    "text/json");
                // A failed round is still timed below, so the percentiles cover every request
                // sent. The failure shows in the count and the exit code.
                if (!answer || answer->status != 200) ++failed;
                std::lock_guard lock(mutex);
                micros.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::cout << "rounds=" << flags.players << " connections=" << flags.connections << " failed=" << failed
              << " all_ms=" << ms << " p50_ms=" << static_cast<double>(Percentile(micros, 0.5)) / 1000.0
              << " p99_ms=" << static_cast<double>(Percentile(micros, 0.99)) / 1000.0 << std::endl;
    return failed == 0 ? 0 : 1;
}

// Kept-alive HTTP connections, idle after one request: what a connection costs the server.
int Idle(const Flags& flags) {
    const Address address = AddressOf(flags.urls.at(0));
    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    tcp::resolver resolver(io);
    const auto found = resolver.resolve(address.host, address.port);
    // HTTP/1.1 keeps a connection open unless told otherwise, so no header is needed to ask for
    // it.
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: " + address.host + "\r\n\r\n";
    int open = 0;
    for (int i = 0; i < flags.connections; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        beast::error_code error;
        asio::connect(*socket, found, error);
        if (error) continue;
        asio::write(*socket, asio::buffer(request), error);
        char answer[512];
        // One read is enough to show that the server answered. What the answer says is not looked
        // at.
        if (!error) socket->read_some(asio::buffer(answer), error);
        if (!error) ++open;
        // Kept in the vector until the function returns, as destroying a socket would close it
        // before the hold is over.
        sockets.push_back(std::move(socket));
    }
    // Printed and flushed before the sleep, so that a script can tell when the connections are up
    // and measure the server while they are held.
    std::cout << "idle=" << open << std::endl;
    std::this_thread::sleep_for(std::chrono::seconds(flags.seconds));
    return open == flags.connections ? 0 : 1;
}

}  // namespace

// Returns 0 for a pass, 1 when the chosen mode found failures, and 2 for wrong arguments or any
// other exception that reaches this point.
int main(int argc, char** argv) {
    try {
        if (argc < 2) throw std::invalid_argument("live_load play|check|rounds|idle ...");
        const std::string mode = argv[1];
        const Flags flags = Parse(argc, argv);
        if (mode == "play") return Play(flags);
        if (mode == "check") return Check(flags);
        if (mode == "rounds") return Rounds(flags);
        if (mode == "idle") return Idle(flags);
        throw std::invalid_argument("unknown mode " + mode);
    } catch (const std::exception& error) {
        std::cerr << "live_load: " << error.what() << '\n';
        return 2;
    }
}
