// Plays rounds against game servers on loopback, writes down every answer, and checks those
// answers against what the database holds afterwards: the players' side of cluster-test.sh.
//   cluster_driver play --urls URL[,URL...] --players N --rounds R --answers FILE [--prefix P]
//                       [--seconds S] [--no-loss] [--at K --run COMMAND] [--ca-file FILE]
//     one thread a player, each round through the next URL; after K answered rounds in all,
//     COMMAND runs (a kill, a database restart) while the players go on
//   cluster_driver burst --urls URL,URL --players N --copies C --answers FILE [--prefix P]
//     each player stakes its whole balance C times at once, the copies spread over the URLs
//   cluster_driver check --answers FILE --rounds-file FILE --balances FILE --start-balance B [--exact]
//     FILE of rounds: "user_id|total_bet|total_winnings|money_after" in booking order;
//     FILE of balances: "user_id|money"
// Each player plays from a device of its own: it logs in with its secret and plays its rounds on
// the session the server answers with. URLs may be https://, checked against --ca-file.
// The answers file has one line an event: "login P MONEY", "round P BET WINNINGS AFTER",
// "refused P STATUS ERRCODE", "lost P WHAT" (no answer, or one that says nothing was decided)
// and "final P MONEY".
#include <httplib.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/IdentityToken.h"
#include "server/PayTable.h"
#include "tests/server/RequestBodies.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Flags {
    std::vector<std::string> urls;
    int players = 1, rounds = 10, copies = 8, seconds = 60, at = -1;
    std::string prefix = "cluster", answers, run, roundsFile, balancesFile, caFile;
    std::int64_t startBalance = 0;
    bool noLoss = false, exact = false;
};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

Flags Parse(int argc, char** argv) {
    Flags f;
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--no-loss" || flag == "--exact") {
            (flag == "--exact" ? f.exact : f.noLoss) = true;
            continue;
        }
        if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--urls") f.urls = Split(value, ',');
        else if (flag == "--players") f.players = std::stoi(value);
        else if (flag == "--rounds") f.rounds = std::stoi(value);
        else if (flag == "--copies") f.copies = std::stoi(value);
        else if (flag == "--seconds") f.seconds = std::stoi(value);
        else if (flag == "--at") f.at = std::stoi(value);
        else if (flag == "--run") f.run = value;
        else if (flag == "--prefix") f.prefix = value;
        else if (flag == "--answers") f.answers = value;
        else if (flag == "--rounds-file") f.roundsFile = value;
        else if (flag == "--balances") f.balancesFile = value;
        else if (flag == "--start-balance") f.startBalance = std::stoll(value);
        else if (flag == "--ca-file") f.caFile = value;
        else throw std::invalid_argument("unknown flag " + flag);
    }
    return f;
}

// One line at a time from many threads.
class AnswerLog {
public:
    explicit AnswerLog(const std::string& path) : out_(path, std::ios::app) {
        if (!out_) throw std::runtime_error("cannot write " + path);
    }
    void Write(const std::string& line) {
        std::lock_guard lock(mutex_);
        out_ << line << '\n';
    }

private:
    std::mutex mutex_;
    std::ofstream out_;
};

struct Answer {
    int status = 0;  // 0: no answer
    std::optional<std::int64_t> money;  // user_money, or nothing
    std::int64_t winnings = 0;
    int errCode = 0;
};

// A player's device: the secret it proves the player with at a login, and the session the
// server answers with, which its rounds carry.
struct Device {
    std::string secret = identity::NewKey();
    std::string session;

    [[nodiscard]] std::string Login() const { return "Device " + secret; }
    [[nodiscard]] std::string Play() const { return session.empty() ? Login() : "Bearer " + session; }
};

std::unique_ptr<httplib::Client> Connect(const std::string& url, const std::string& caFile) {
    auto client = std::make_unique<httplib::Client>(url.back() == '/' ? url.substr(0, url.size() - 1) : url);
    if (!caFile.empty()) client->set_ca_cert_path(caFile.c_str());
    client->enable_server_certificate_verification(true);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_connection_timeout(2);
    client->set_read_timeout(20);
    client->set_write_timeout(5);
    return client;
}

// Takes the session an answer carries into `session`, when given.
Answer Post(httplib::Client& client, const std::string& body, const std::string& authorization,
            std::string* session = nullptr) {
    Answer answer;
    const auto result = client.Post("/", {{"Authorization", authorization}}, body, "text/json");
    if (!result) return answer;
    answer.status = result->status;
    if (session != nullptr && result->has_header("Session-Token")) *session = result->get_header_value("Session-Token");
    rapidjson::Document json;
    json.Parse(result->body.c_str());
    if (json.HasParseError() || !json.IsObject()) return answer;
    if (json.HasMember("errCode") && json["errCode"].IsInt()) answer.errCode = json["errCode"].GetInt();
    if (answer.status != 200 || !json.HasMember("data") || !json["data"].IsObject()) return answer;
    const auto& data = json["data"];
    if (data.HasMember("user_money") && data["user_money"].IsInt64()) answer.money = data["user_money"].GetInt64();
    if (data.HasMember("total_winnings") && data["total_winnings"].IsInt64()) {
        answer.winnings = data["total_winnings"].GetInt64();
    }
    return answer;
}

std::string LoginBody(const std::string& id) {
    return server_test::LoginBody(id, "cluster");
}

// The whole stake comes off the balance the round is sent with.
std::string GameBody(const std::string& id, std::int64_t balance, const server::BetList& bets) {
    std::int64_t total = 0;
    for (std::int64_t amount : bets) total += amount;
    return server_test::GameBody(id, balance - total, total, {bets.begin(), bets.end()});
}

// A 4xx with an error document: refused, nothing booked. Anything else but a 200 may or may
// not have been booked, or says the database could not be reached.
bool Refused(const Answer& answer) { return answer.status >= 400 && answer.status < 500 && answer.errCode != 0; }

std::string Lost(const Answer& answer) { return answer.status == 0 ? "no-answer" : std::to_string(answer.status); }

// Runs a command once the players have had `at` rounds answered, beside them.
class Hook {
public:
    Hook(int at, std::string command) : at_(at), command_(std::move(command)) {
        if (at_ >= 0) thread_ = std::thread([this] { Wait(); });
    }
    ~Hook() { Finish(); }
    void Answered() {
        if (++answered_ == at_) {
            std::lock_guard lock(mutex_);
            due_ = true;
            wake_.notify_one();
        }
    }
    // Whether the command ran and succeeded, or none was asked for.
    bool Finish() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            wake_.notify_one();
            thread_.join();
        }
        return at_ < 0 || status_ == 0;
    }
    [[nodiscard]] int answered() const { return answered_; }

private:
    void Wait() {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return due_ || stopping_; });
        if (!due_) {
            std::cerr << "cluster_driver: only " << answered_ << " rounds were answered; \"" << command_
                      << "\" never ran\n";
            return;
        }
        lock.unlock();
        std::cerr << "cluster_driver: " << answered_ << " rounds answered, running: " << command_ << '\n';
        status_ = std::system(command_.c_str());
        if (status_ != 0) std::cerr << "cluster_driver: \"" << command_ << "\" failed (" << status_ << ")\n";
    }

    const int at_;
    const std::string command_;
    std::atomic<int> answered_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false, stopping_ = false;
    int status_ = -1;
    std::thread thread_;
};

struct Counts {
    std::atomic<int> rounds{0}, refused{0}, lost{0}, unfinished{0};
};

// Logs in until an answer gives the balance or the time is up.
std::optional<std::int64_t> LogIn(std::vector<std::unique_ptr<httplib::Client>>& clients, std::size_t& turn,
                                  const std::string& id, Device& device, Clock::time_point deadline, AnswerLog& log,
                                  Counts& counts, const char* what) {
    auto pause = std::chrono::milliseconds(20);
    while (Clock::now() < deadline) {
        const Answer answer = Post(*clients[turn++ % clients.size()], LoginBody(id), device.Login(), &device.session);
        if (answer.status == 200 && answer.money) {
            log.Write(std::string(what) + " " + id + " " + std::to_string(*answer.money));
            return answer.money;
        }
        log.Write("lost " + id + " login-" + Lost(answer));
        ++counts.lost;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(500));
    }
    return std::nullopt;
}

// One to three spots, 1,000 to 10,000 each, within the balance.
server::BetList RandomBets(std::mt19937_64& random, std::int64_t balance) {
    server::BetList bets{};
    std::int64_t left = balance;
    const int spots = std::uniform_int_distribution<int>(1, 3)(random);
    for (int spot = 0; spot < spots; ++spot) {
        const auto type = std::uniform_int_distribution<std::size_t>(0, server::kBetTypeCount - 1)(random);
        const std::int64_t amount = 1000 * std::uniform_int_distribution<std::int64_t>(1, 10)(random);
        if (amount > left) break;
        bets[type] += amount;
        left -= amount;
    }
    return bets;
}

void PlayOne(const Flags& f, int index, Clock::time_point deadline, AnswerLog& log, Counts& counts, Hook& hook) {
    const std::string id = f.prefix + "-" + std::to_string(index);
    std::vector<std::unique_ptr<httplib::Client>> clients;
    for (const std::string& url : f.urls) clients.push_back(Connect(url, f.caFile));
    Device device;
    std::size_t turn = static_cast<std::size_t>(index);
    std::mt19937_64 random(static_cast<std::uint64_t>(index) * 7919 + 1);
    // The balance as the server last said it; none until a login asks for it.
    std::int64_t balance = 0;
    bool known = false;
    int played = 0;
    auto pause = std::chrono::milliseconds(20);
    while (played < f.rounds && Clock::now() < deadline) {
        if (!known) {
            const std::optional<std::int64_t> loggedIn = LogIn(clients, turn, id, device, deadline, log, counts, "login");
            if (!loggedIn) break;
            balance = *loggedIn;
            known = true;
        }
        const server::BetList bets = RandomBets(random, balance);
        std::int64_t total = 0;
        for (std::int64_t amount : bets) total += amount;
        if (total == 0) break;  // the balance is spent
        const Answer answer =
            Post(*clients[turn++ % clients.size()], GameBody(id, balance, bets), device.Play(), &device.session);
        if (answer.status == 200 && answer.money) {
            log.Write("round " + id + " " + std::to_string(total) + " " + std::to_string(answer.winnings) + " " +
                      std::to_string(*answer.money));
            balance = *answer.money;
            ++played;
            ++counts.rounds;
            hook.Answered();
            pause = std::chrono::milliseconds(20);
            continue;
        }
        if (Refused(answer)) {
            log.Write("refused " + id + " " + std::to_string(answer.status) + " " + std::to_string(answer.errCode));
            ++counts.refused;
        } else {
            log.Write("lost " + id + " " + Lost(answer));
            ++counts.lost;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(500));
        }
        known = false;  // asks the server again, as the game does
    }
    if (played < f.rounds) ++counts.unfinished;
    if (!LogIn(clients, turn, id, device, deadline + std::chrono::seconds(10), log, counts, "final")) {
        ++counts.unfinished;
    }
}

int Play(const Flags& f) {
    AnswerLog log(f.answers);
    Counts counts;
    Hook hook(f.at, f.run);
    const auto deadline = Clock::now() + std::chrono::seconds(f.seconds);
    std::vector<std::thread> players;
    for (int index = 0; index < f.players; ++index) {
        players.emplace_back([&, index] { PlayOne(f, index, deadline, log, counts, hook); });
    }
    for (std::thread& player : players) player.join();
    const bool hookOk = hook.Finish();
    std::cout << "played " << counts.rounds << " rounds of " << f.players << " players, refused " << counts.refused
              << ", lost " << counts.lost << ", players short of " << f.rounds << " rounds " << counts.unfinished
              << '\n';
    const bool ok = hookOk && counts.unfinished == 0 && (!f.noLoss || (counts.refused == 0 && counts.lost == 0));
    return ok ? 0 : 1;
}

// Every copy stakes the whole balance with the same user_money: at most one can be booked.
int Burst(const Flags& f) {
    AnswerLog log(f.answers);
    Counts counts;
    int failures = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(f.seconds);
    for (int index = 0; index < f.players; ++index) {
        const std::string id = f.prefix + "-" + std::to_string(index);
        std::vector<std::unique_ptr<httplib::Client>> login;
        login.push_back(Connect(f.urls[0], f.caFile));
        Device device;
        std::size_t turn = 0;
        std::optional<std::int64_t> balance = LogIn(login, turn, id, device, deadline, log, counts, "login");
        for (int burst = 0; burst < 2 && balance && *balance > 0; ++burst) {
            std::vector<std::unique_ptr<httplib::Client>> clients;
            for (int copy = 0; copy < f.copies; ++copy) {
                clients.push_back(Connect(f.urls[static_cast<std::size_t>(copy) % f.urls.size()], f.caFile));
                (void)clients.back()->Get("/healthz");  // connected before the start
            }
            server::BetList bets{};
            bets[rules::small] = *balance;
            const std::string body = GameBody(id, *balance, bets);
            // Every copy on the one session, whichever instance it reaches.
            const std::string authorization = device.Play();
            std::vector<Answer> answers(clients.size());
            std::latch start(static_cast<std::ptrdiff_t>(clients.size()));
            std::vector<std::thread> senders;
            for (std::size_t copy = 0; copy < clients.size(); ++copy) {
                senders.emplace_back([&, copy] {
                    start.arrive_and_wait();
                    answers[copy] = Post(*clients[copy], body, authorization);
                });
            }
            for (std::thread& sender : senders) sender.join();
            int accepted = 0;
            std::int64_t expected = *balance;
            for (const Answer& answer : answers) {
                if (answer.status == 200 && answer.money) {
                    ++accepted;
                    expected = *answer.money;
                    log.Write("round " + id + " " + std::to_string(*balance) + " " + std::to_string(answer.winnings) +
                              " " + std::to_string(*answer.money));
                } else if (Refused(answer)) {
                    log.Write("refused " + id + " " + std::to_string(answer.status) + " " +
                              std::to_string(answer.errCode));
                } else {
                    log.Write("lost " + id + " " + Lost(answer));
                    std::cerr << id << ": a copy got " << Lost(answer) << ", neither an answer nor a refusal\n";
                    ++failures;
                }
            }
            std::cout << id << " balance " << *balance << ": " << accepted << " of " << answers.size()
                      << " copies booked\n";
            if (accepted != 1) {
                std::cerr << id << ": " << accepted << " copies of a stake of the whole balance " << *balance
                          << " were booked, not 1\n";
                ++failures;
            }
            balance = LogIn(login, turn, id, device, deadline, log, counts, "login");
            if (balance && *balance != expected) {
                std::cerr << id << ": logs in with " << *balance << " after the burst left " << expected << '\n';
                ++failures;
            }
        }
        if (!balance || !LogIn(login, turn, id, device, deadline, log, counts, "final")) {
            std::cerr << id << ": could not log in\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

struct Round {
    std::int64_t bet = 0, winnings = 0, after = 0;
    auto operator<=>(const Round&) const = default;
};

struct History {
    bool greeted = false;                  // a login was answered
    std::optional<std::int64_t> balance;  // as the last answer left it, if that is known
    std::vector<Round> answered;
    std::optional<std::int64_t> final;
    std::vector<std::string> faults;
};

// The answers of each player must follow from each other: a round's balance is the one before
// less the stake plus the winnings, and a login gives the balance the last answer left.
std::map<std::string, History> ReadAnswers(const Flags& f) {
    std::ifstream in(f.answers);
    if (!in) throw std::runtime_error("cannot read " + f.answers);
    std::map<std::string, History> players;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, id;
        words >> kind >> id;
        History& history = players[id];
        const bool first = !history.greeted;
        std::optional<std::int64_t>& balance = history.balance;
        auto fault = [&](const std::string& what) { history.faults.push_back(what + " (" + line + ")"); };
        if (kind == "login" || kind == "final") {
            std::int64_t money = 0;
            words >> money;
            if (first && money != f.startBalance) fault("first login not at the start balance");
            history.greeted = true;
            if (balance && *balance != money) fault("login shows " + std::to_string(money) + ", answers gave " +
                                                    std::to_string(*balance));
            balance = money;
            if (kind == "final") history.final = money;
        } else if (kind == "round") {
            Round round;
            words >> round.bet >> round.winnings >> round.after;
            if (!balance) fault("a round with no balance known before it");
            else if (round.after != *balance - round.bet + round.winnings) fault("balance does not follow");
            balance = round.after;
            history.answered.push_back(round);
        } else if (kind == "lost") {
            balance.reset();
        } else if (kind != "refused") {
            fault("unknown line");
        }
    }
    return players;
}

int Check(const Flags& f) {
    std::map<std::string, History> players = ReadAnswers(f);
    std::map<std::string, std::vector<Round>> booked;
    std::map<std::string, std::int64_t> money;
    {
        std::ifstream in(f.roundsFile);
        if (!in) throw std::runtime_error("cannot read " + f.roundsFile);
        for (std::string line; std::getline(in, line);) {
            const auto fields = Split(line, '|');
            if (fields.size() != 4) throw std::runtime_error("not a round: " + line);
            booked[fields[0]].push_back({std::stoll(fields[1]), std::stoll(fields[2]), std::stoll(fields[3])});
        }
        std::ifstream balances(f.balancesFile);
        if (!balances) throw std::runtime_error("cannot read " + f.balancesFile);
        for (std::string line; std::getline(balances, line);) {
            const auto fields = Split(line, '|');
            if (fields.size() != 2) throw std::runtime_error("not a balance: " + line);
            money[fields[0]] = std::stoll(fields[1]);
        }
    }
    std::size_t answeredRounds = 0, bookedRounds = 0, faults = 0;
    for (auto& [id, history] : players) {
        auto fault = [&, &history = history](const std::string& what) { history.faults.push_back(what); };
        const auto stored = money.find(id);
        std::vector<Round>& rounds = booked[id];
        answeredRounds += history.answered.size();
        bookedRounds += rounds.size();
        if (stored == money.end()) {
            fault("not in the database");
        } else {
            // The database's own history: each round from the balance the one before left.
            std::int64_t balance = f.startBalance;
            for (const Round& round : rounds) {
                if (round.after != balance - round.bet + round.winnings) {
                    fault("booked round leaves " + std::to_string(round.after) + " from " + std::to_string(balance) +
                          " less " + std::to_string(round.bet) + " plus " + std::to_string(round.winnings));
                }
                balance = round.after;
            }
            if (balance != stored->second) {
                fault("database balance " + std::to_string(stored->second) + ", its rounds leave " +
                      std::to_string(balance));
            }
            if (history.final && *history.final != stored->second) {
                fault("last login gave " + std::to_string(*history.final) + ", the database holds " +
                      std::to_string(stored->second));
            }
        }
        std::vector<Round> answered = history.answered, inDatabase = rounds;
        std::sort(answered.begin(), answered.end());
        std::sort(inDatabase.begin(), inDatabase.end());
        std::vector<Round> missing;
        std::set_difference(answered.begin(), answered.end(), inDatabase.begin(), inDatabase.end(),
                            std::back_inserter(missing));
        if (!missing.empty()) {
            fault(std::to_string(missing.size()) + " answered rounds are not in the database, such as one leaving " +
                  std::to_string(missing.front().after));
        }
        if (f.exact && rounds.size() != history.answered.size()) {
            fault(std::to_string(rounds.size()) + " rounds booked, " + std::to_string(history.answered.size()) +
                  " answered");
        }
        for (const std::string& what : history.faults) {
            if (++faults <= 20) std::cerr << id << ": " << what << '\n';
        }
    }
    std::cout << "checked " << players.size() << " players: " << answeredRounds << " rounds answered, "
              << bookedRounds << " booked, " << faults << " faults\n";
    return faults == 0 && !players.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: cluster_driver play|burst|check FLAGS (see the source)\n";
        return 2;
    }
    try {
        const std::string mode = argv[1];
        const Flags flags = Parse(argc, argv);
        if (mode == "play") return Play(flags);
        if (mode == "burst") return Burst(flags);
        if (mode == "check") return Check(flags);
        std::cerr << "cluster_driver: unknown mode " << mode << '\n';
    } catch (const std::exception& error) {
        std::cerr << "cluster_driver: " << error.what() << '\n';
    }
    return 2;
}
