/*
 * Runs this server's live tables and lets players' WebSockets in to them. One stepping thread
 * ticks each table in turn, then sleeps until the earliest step a table asks for, or until Heard
 * wakes it through mutex_, heard_ and wake_. Apart from that loop, Upgrade turns an HTTP request
 * into a socket bound to one table once the table is found and the player authorized, and
 * MetricsText reports the tables' state. The set of tables is built in the constructor, before
 * Start; Stop ends the stepping thread first and the worker pool after it.
 */
#include "server/LiveHall.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <utility>

#include "protocol/WireNames.h"

namespace server {

namespace {

constexpr std::chrono::milliseconds kLongestSleep{1'000};

// Sets only status and body, so the content type stays HttpReply's default, application/json.
HttpReply Refusal(int status, ErrCode code, const std::string& message) {
    return {status, ErrorDocument("", code, message)};
}

// Gives -1 for anything but a hex digit, since 0 is a valid value and can't signal failure.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded; a % without two hex digits after it is kept as it is.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the %: in "%41" i is 0 and 2 < 3, so it becomes 'A' (4 * 16 +
        // 1 = 65), while "%4" is copied as it stands. A '+' isn't turned into a space.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

// The result points into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Upper case is refused, not folded: "vip-1" passes, "VIP-1" doesn't.
bool IsLiveTableName(std::string_view name) {
    if (name.empty() || name.size() > 32) return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
    }
    return true;
}

// Wall-clock time since the Unix epoch, so it can jump when the system clock is set.
std::int64_t SystemMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct LiveHall::Workers {
    explicit Workers(std::size_t threads) : pool(threads) {}
    boost::asio::thread_pool pool;
};

LiveHall::LiveHall(std::vector<LiveTableOptions> tables, LiveStore& store, LiveLink& link, RequestHandler& requests,
                   std::function<std::int64_t()> now, std::size_t workers)
    : link_(link), requests_(requests) {
    // Each table takes its options by move, leaving the vector's entries spent. lastFailure_ gets
    // one slot per table, matched by index.
    for (LiveTableOptions& options : tables) tables_.push_back(std::make_unique<LiveTable>(std::move(options), store, link));
    lastFailure_.resize(tables_.size());
    context_.now = std::move(now);
    if (workers > 0) {
        workers_ = std::make_unique<Workers>(workers);
        // Set only when there are workers. It holds a bare pointer to the pool, so nothing may
        // call it once workers_ is gone.
        context_.run = [pool = &workers_->pool](std::function<void()> work) { boost::asio::post(*pool, std::move(work)); };
    }
}

// Destroying a std::thread that is still joinable would end the process, so the destructor stops
// the hall even if the owner didn't.
LiveHall::~LiveHall() { Stop(); }

void LiveHall::Start() {
    // A second call while the thread runs does nothing. stopping_ is not reset, so a Start after
    // Stop gives a thread that leaves its loop at once.
    if (stepper_.joinable()) return;
    stepper_ = std::thread([this] { Loop(); });
}

void LiveHall::Stop() {
    {
        // Set under the lock so the loop can't check its condition, miss the change and then sleep
        // through the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (stepper_.joinable()) stepper_.join();
    // The players' messages in hand are answered; a stopped hall takes no more.
    if (workers_) workers_->pool.join();
}

// Asleep until a table has something to do, or another server is heard from: an idle table
// costs a wake a second.
void LiveHall::Loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Cleared before the tables are stepped, not after: a Heard that arrives during Step then
        // leaves the flag set, and the wait below returns at once.
        heard_ = false;
        // The tables are stepped without the lock, so Heard and Stop needn't wait for a slow tick.
        lock.unlock();
        const std::int64_t now = context_.now();
        Step(now);
        std::int64_t next = now + kLongestSleep.count();
        for (const auto& table : tables_) next = std::min(next, table->NextStep(now));
        // The clock is read again so that time spent stepping comes off the sleep: with now 5000,
        // a next step at 5200 and 50 ms of work, it sleeps 150 ms. An overdue step still waits 1
        // ms.
        const auto sleep = std::chrono::milliseconds(std::clamp<std::int64_t>(next - context_.now(), 1, kLongestSleep.count()));
        lock.lock();
        wake_.wait_for(lock, sleep, [this] { return stopping_ || heard_; });
    }
}

void LiveHall::Step(std::int64_t now) {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        // Caught per table, so one that fails doesn't keep those after it from their tick.
        try {
            tables_[i]->Tick(now);
            LogOnce(tables_[i]->name(), "");
        } catch (const std::exception& error) {
            LogOnce(tables_[i]->name(), error.what());
        }
    }
}

void LiveHall::LogOnce(const std::string& table, const std::string& why) {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        // A reason is printed only when it differs from the table's last one. Success passes an
        // empty reason, which prints nothing but clears the slot, so the same failure is reported
        // again after a recovery.
        if (tables_[i]->name() != table || lastFailure_[i] == why) continue;
        lastFailure_[i] = why;
        if (!why.empty()) std::cerr << "sicbo-server: live table " << table << ": " << why << std::endl;
    }
}

void LiveHall::Heard(const std::string& table) {
    // The table is told before the loop is woken, so the step that follows finds it already
    // informed. A name not held here still wakes the loop.
    if (LiveTable* live = Find(table)) live->Heard();
    {
        std::lock_guard lock(mutex_);
        heard_ = true;
    }
    wake_.notify_all();
}

// Gives null for an unknown name. The hall keeps ownership of the table.
LiveTable* LiveHall::Find(std::string_view name) {
    for (const auto& table : tables_) {
        if (table->name() == name) return table.get();
    }
    return nullptr;
}

std::variant<HttpReply, WebSocketAccept> LiveHall::Upgrade(const HttpRequest& request) {
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    if (target.substr(0, question) != wire::live::path) {
        return Refusal(404, ErrCode::UNKNOW_PARAMETER, std::string("the live table's WebSocket is at ") + wire::live::path);
    }
    std::string table = wire::live::default_table, userId;
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        const std::size_t equals = pair.find('=');
        // A pair without '=' is skipped; when a name comes twice, the last value wins. A table
        // given as empty replaces the default and is refused below.
        if (equals == std::string_view::npos) continue;
        const std::string_view name = pair.substr(0, equals);
        if (name == wire::live::table_query) table = PercentDecoded(pair.substr(equals + 1));
        if (name == wire::live::player_query) userId = PercentDecoded(pair.substr(equals + 1));
    }
    // Checked after decoding, so the name put into the 404 message below holds only these
    // characters.
    if (!IsLiveTableName(table)) {
        return Refusal(400, ErrCode::UNKNOW_PARAMETER, "a table is 1 to 32 of a-z, 0-9, - and _");
    }
    LiveTable* live = Find(table);
    if (live == nullptr) return Refusal(404, ErrCode::UNKNOW_PARAMETER, "this server runs no live table " + table);
    if (userId.empty()) return Refusal(400, ErrCode::UNKNOW_PARAMETER, std::string(wire::live::player_query) + " is missing");

    // A browser offers its session among the protocols, as it cannot set Authorization.
    std::string authorization = request.authorization, protocol;
    std::string_view offered = request.webSocketProtocols;
    const std::string_view sessionPrefix = wire::live::session_protocol_prefix;
    while (!offered.empty()) {
        const std::size_t comma = offered.find(',');
        const std::string_view item = Trimmed(offered.substr(0, comma));
        offered = comma == std::string_view::npos ? std::string_view() : offered.substr(comma + 1);
        if (item == wire::live::protocol) protocol = wire::live::protocol;
        // The Authorization header goes before an offered session, and the first session offered
        // goes before later ones. The session item is never chosen as the protocol to answer with.
        if (authorization.empty() && item.starts_with(sessionPrefix)) {
            authorization = std::string(wire::scheme::bearer) + " " + std::string(item.substr(sessionPrefix.size()));
        }
    }
    RequestHandler::Authorized authorized = requests_.Authorize(userId, authorization, request.peer);
    if (!authorized.player) {
        HttpReply refused{authorized.refusal.status, std::move(authorized.refusal.body)};
        // HTTP requires a 401 to name the schemes the client may use.
        if (refused.status == 401) {
            refused.headers.emplace_back("WWW-Authenticate", std::string(wire::scheme::device) + ", " + wire::scheme::bearer);
        }
        return refused;
    }
    // Runs later, when the connection has a peer, so it captures the player by value and nothing
    // of the request. The hall and the table are captured as pointers and must still exist then.
    return WebSocketAccept{protocol, [this, live, player = std::move(*authorized.player)](std::shared_ptr<WebSocketPeer> peer) {
                               auto socket = std::make_shared<LiveSocket>(*live, player, peer, context_);
                               socket->Open();
                               return std::shared_ptr<WebSocketListener>(socket);
                           }};
}

// Goes over the tables once per metric, since the Prometheus text format wants all lines of one
// metric together under its HELP and TYPE.
std::string LiveHall::MetricsText() const {
    std::string text =
        "# HELP sicbo_live_seats Players' sockets at each live table on this server.\n# TYPE sicbo_live_seats gauge\n";
    for (const auto& table : tables_) {
        text += "sicbo_live_seats{table=\"" + table->name() + "\"} " + std::to_string(table->seats()) + "\n";
    }
    text += "# HELP sicbo_live_leader Whether this server leads the table.\n# TYPE sicbo_live_leader gauge\n";
    for (const auto& table : tables_) {
        text += "sicbo_live_leader{table=\"" + table->name() + "\"} " + (table->leading() ? "1" : "0") + "\n";
    }
    text += "# HELP sicbo_live_round The round each table is at, as this server knows it.\n# TYPE sicbo_live_round gauge\n";
    for (const auto& table : tables_) {
        const auto view = table->View();
        // One View serves both the test and the value; a table without one reports round 0.
        text += "sicbo_live_round{table=\"" + table->name() + "\"} " + std::to_string(view ? view->round : 0) + "\n";
    }
    text += "# HELP sicbo_live_phase The phase each table is in: 0 betting, 1 closed, 2 settled, 3 called off.\n"
            "# TYPE sicbo_live_phase gauge\n";
    for (const auto& table : tables_) {
        text += "sicbo_live_phase{table=\"" + table->name() + "\"} " +
                std::to_string(static_cast<std::int64_t>(table->phase())) + "\n";
    }
    text += "# HELP sicbo_live_settlement_seconds How long this server's last settlement of the table took.\n"
            "# TYPE sicbo_live_settlement_seconds gauge\n";
    for (const auto& table : tables_) {
        text += "sicbo_live_settlement_seconds{table=\"" + table->name() + "\"} " +
                std::to_string(static_cast<double>(table->lastSettlement().count()) / 1e6) + "\n";
    }
    text += "# HELP sicbo_live_rolled_at_milliseconds When this server last rolled and settled a round of the table, "
            "by the system clock.\n# TYPE sicbo_live_rolled_at_milliseconds gauge\n";
    for (const auto& table : tables_) {
        text += "sicbo_live_rolled_at_milliseconds{table=\"" + table->name() + "\"} " +
                std::to_string(table->lastRollAt()) + "\n";
    }
    return text;
}

}  // namespace server
