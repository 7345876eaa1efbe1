// The headless player's rounds a second beside a bare loop of the same rounds against the same
// embedded server in the same run: one keep-alive connection posting the game request and
// reading its answer, nothing else. The headless player runs as `sicbo --headless` does (the
// real pace, the leaderboard, the checkable rolls and the settings in files); each figure is
// taken over the rounds after the first, the best of the runs.
//   build/release/bench/headless_figures [rounds] [runs]
#include <curl/curl.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/GameRuntime.h"
#include "app/HeadlessPlayer.h"
#include "app/Options.h"
#include "app/TableScene.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "platform/Crypto.h"
#include "platform/IdentityToken.h"
#include "table/Constants.h"
#include "table/KobalSystem.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

// A running total for the calling thread; only the difference of two readings is used.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The zeros matter: main starts its best-of search from them, so the first run with a positive
// rate replaces them. The bare loop has no frames and leaves framesPerRound at 0.
struct Figures {
    double roundsPerSecond = 0;
    double cpuMsPerRound = 0;  // of the main thread
    double framesPerRound = 0;
};

// The player of `sicbo --headless --rounds N --bet BETS` after its table has opened.
Figures PlayHeadless(engine::Engine& engine, KobalSystem& table, engine::SkippingClock& clock,
                     platform::HttpClient* pumped, const std::vector<Stake>& stakes, int rounds) {
    auto& player = engine.CreateObject("HeadlessPlayer").AddComponent<HeadlessPlayer>(table, stakes, rounds);
    Clock::time_point first{};
    double cpuAtFirst = 0;
    std::int64_t framesAtFirst = 0;
    // Measuring starts when round 1 is reported, so the first round's extra costs stay out. The
    // callback holds references to locals here, so the player must be gone before this function
    // returns.
    player.onRound = [&](const HeadlessPlayer::Round& round) {
        if (round.number != 1) return;
        first = Clock::now();
        cpuAtFirst = ThreadCpuMs();
        framesAtFirst = engine.time().frameCount();
    };
    RealPace pace(engine, clock, pumped);
    while (!player.done()) StepHeadless(engine, &table, pace);
    const double span = Seconds(Clock::now() - first);
    // The round that started the measuring is not counted: 1000 played rounds give 999 measured
    // ones, and all three figures divide by that or into it.
    const int measured = player.played() - 1;
    Figures figures;
    figures.roundsPerSecond = measured / span;
    figures.cpuMsPerRound = (ThreadCpuMs() - cpuAtFirst) / measured;
    figures.framesPerRound = static_cast<double>(engine.time().frameCount() - framesAtFirst) / measured;
    // The figures are already taken, so this clean-up is not in them. The extra step gives the
    // engine a frame to finish the removal before the next run adds its own player to the same
    // table; player must not be used past this point.
    engine.Destroy(player.gameObject());
    engine.Step();
    return figures;
}

// libcurl may deliver one body in several pieces, so each is appended and the caller has to empty
// the string between requests. Returning a count other than the one received would make libcurl
// abort the transfer.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// The session the server sends back to a login.
std::size_t CollectSession(char* data, std::size_t size, std::size_t count, void* into) {
    // libcurl hands over one header line per call, without a terminating null, hence the view with
    // an explicit length.
    const std::string_view line(data, size * count);
    constexpr std::string_view kName = "session-token:";
    // Header names are case-insensitive, so "Session-Token: abc" matches as well; the trimming
    // below then leaves "abc", without the space in front or the line end behind.
    if (line.size() > kName.size() && ::strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
        std::string_view token = line.substr(kName.size());
        while (!token.empty() && std::strchr(" \t\r\n", token.front()) != nullptr) token.remove_prefix(1);
        while (!token.empty() && std::strchr(" \t\r\n", token.back()) != nullptr) token.remove_suffix(1);
        *static_cast<std::string*>(into) = token;
    }
    // Lines that don't match are reported as consumed too, or the transfer would stop at the first
    // of them.
    return size * count;
}

// The same rounds with nothing but the request and its answer: one connection, kept alive,
// logged in with a device secret and playing on the session it is given, as the game does.
Figures PlayBare(const std::string& url, const std::string& player, const std::vector<Stake>& stakes, int rounds) {
    // One handle serves the login and all rounds, which lets libcurl reuse its connection; the
    // options set below stay in force from one request to the next.
    CURL* easy = curl_easy_init();
    std::string answer;
    std::string session;
    // The session is known only after the login, so this list gets its Authorization line later,
    // and the login uses a separate list with a newly made device key.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/json");
    curl_slist* loginHeaders = curl_slist_append(curl_slist_append(nullptr, "Content-Type: text/json"),
                                                 ("Authorization: Device " + identity::NewKey()).c_str());
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, loginHeaders);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CollectSession);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &session);
    // Sends small requests at once instead of letting TCP hold them back to be merged.
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    auto post = [&](const std::string& body) {
        // Collect only appends, so the last answer has to go first.
        answer.clear();
        // The size must be set before the body: COPYPOSTFIELDS copies as many bytes as the size in
        // force at that moment, and an earlier request's length would otherwise apply.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
        // Catches transport failures only. An HTTP error status still counts as CURLE_OK here and
        // shows up through the content of the answer.
        if (curl_easy_perform(easy) != CURLE_OK) {
            std::fprintf(stderr, "headless_figures: the bare loop's request failed\n");
            std::exit(1);
        }
        // An answer without the field gives -1, which the check in round turns into an exit. The
        // 13 is the length of the searched text, so parsing starts at the number.
        const std::size_t at = answer.find("\"user_money\":");
        return at == std::string::npos ? -1 : std::strtoll(answer.c_str() + at + 13, nullptr, 10);
    };
    // This one call yields both things the rounds need: the starting balance from the body and,
    // through CollectSession, the session from the headers.
    std::int64_t balance = post(R"({"data":{"user_id":")" + player + R"(","user_name":"bare"},"cmd":"login"})");
    headers = curl_slist_append(headers, ("Authorization: Bearer " + session).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    std::vector<std::int64_t> bets(Constants::Max, 0);
    std::int64_t total = 0;
    for (const Stake& stake : stakes) {
        // The bet type is the index in the list, and stakes on the same type add up.
        bets[static_cast<std::size_t>(stake.betType)] += stake.amount;
        total += stake.amount;
    }
    std::string list = "[";
    for (std::size_t i = 0; i < bets.size(); ++i) list += (i == 0 ? "" : ",") + std::to_string(bets[i]);
    list += "]";
    // Each round as the game sends it: named by a key of its own, on the kept connection.
    auto round = [&] {
        // A fresh key for each round keeps the rounds distinct requests rather than repeats of
        // one. curl_slist_append copies the text, so keyed owns its lines and can be freed without
        // touching headers.
        curl_slist* keyed = curl_slist_append(nullptr, ("Idempotency-Key: " + platform::NewUuid()).c_str());
        for (curl_slist* line = headers; line != nullptr; line = line->next) keyed = curl_slist_append(keyed, line->data);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, keyed);
        // The balance is sent with the stake already deducted: 50,000 with a stake of 1,000 goes
        // out as 49,000. The answer's balance then replaces it for the next round.
        balance = post(R"({"data":{"user_id":")" + player + R"(","user_money":)" + std::to_string(balance - total) +
                       R"(,"total_bet":)" + std::to_string(total) + R"(,"bet_list":)" + list + R"(},"cmd":"game"})");
        // The handle keeps a pointer to the list and not a copy, so it is moved back to headers
        // before keyed is freed.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_slist_free_all(keyed);
        // Reached by the -1 of an answer without a balance, and also by a balance too small to pay
        // for another round.
        if (balance < total) {
            std::fprintf(stderr, "headless_figures: the bare loop's round was refused: %s\n", answer.c_str());
            std::exit(1);
        }
    };
    // Played before the readings start, to match the first round left out in PlayHeadless; the
    // loop below then runs rounds - 1 times.
    round();
    const double cpuAtFirst = ThreadCpuMs();
    const Clock::time_point first = Clock::now();
    for (int i = 1; i < rounds; ++i) round();
    Figures figures;
    figures.roundsPerSecond = (rounds - 1) / Seconds(Clock::now() - first);
    figures.cpuMsPerRound = (ThreadCpuMs() - cpuAtFirst) / (rounds - 1);
    // The handle goes first, as it still points to headers.
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(loginHeaders);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    // At least two rounds, because the first is not measured and the figures divide by rounds - 1.
    // Text that is no number reads as 0 and so becomes 2.
    const int rounds = std::max(2, argc > 1 ? std::atoi(argv[1]) : 1000);
    const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
    std::string pattern = (std::filesystem::temp_directory_path() / "sicbo-headless-XXXXXX").string();
    const std::filesystem::path dir = mkdtemp(pattern.data());
    engine::Log::SetStderr(false);
    // Goes through the option parser, so the stake is read just as one given on the command line.
    const std::vector<Stake> stakes = ParseOptions({"--headless", "--bet", "big=1000"}).bets;

    Figures headless, bare;
    {
        // Declared in order of dependence: the runtime is destroyed first, then the engine, then
        // the settings and clock they were built on.
        engine::SkippingClock clock;
        engine::FileSettingsStore settings(dir / "settings");
        engine::Engine engine(clock, settings);
        RuntimeOptions options;
        options.serverArgs = {"--db", (dir / "server.db").string(), "--create-db"};
        options.dataFolder = dir;
        options.games.leaderboardFile = dir / "leaderboard";
        // Goes with handing the runtime's HTTP client to RealPace, here and in PlayHeadless.
        options.httpThreading = platform::HttpClient::Threading::Caller;
        GameRuntime runtime(engine, options);
        RegisterTableScene(engine);
        engine.LoadScene(kTableScene);
        runtime.ConfigureScene();
        // This pace only brings the table to the point where it takes bets; PlayHeadless makes its
        // own for each run, so none of the opening is measured.
        RealPace pace(engine, clock, &runtime.http());
        KobalSystem& table = *KobalSystem::Instance();
        while (!table.takesBets()) StepHeadless(engine, &table, pace);
        // The two loops alternate within each run, so both meet much the same state of the machine
        // and of the server.
        for (int run = 0; run < runs; ++run) {
            const Figures played = PlayHeadless(engine, table, clock, &runtime.http(), stakes, rounds);
            // A new name for each run, since PlayBare logs in with a new device key each time.
            const Figures looped = PlayBare(runtime.serverUrl(), "bare-" + std::to_string(run), stakes, rounds);
            std::printf("run %d: headless %.0f rounds/s (main thread %.3f ms CPU over %.1f frames a round), "
                        "bare loop %.0f rounds/s (%.3f ms CPU): %.2f\n",
                        run + 1, played.roundsPerSecond, played.cpuMsPerRound, played.framesPerRound,
                        looped.roundsPerSecond, looped.cpuMsPerRound, played.roundsPerSecond / looped.roundsPerSecond);
            // The bests are kept separately and may come from different runs: 800 against 1000,
            // then 900 against 950, ends as 900 against 1000, or 0.90.
            if (played.roundsPerSecond > headless.roundsPerSecond) headless = played;
            if (looped.roundsPerSecond > bare.roundsPerSecond) bare = looped;
        }
        engine.Shutdown();
    }
    std::printf("best of %d runs of %d rounds: headless %.0f rounds/s, bare loop %.0f rounds/s: %.2f (goal 0.8)\n",
                runs, rounds, headless.roundsPerSecond, bare.roundsPerSecond,
                headless.roundsPerSecond / bare.roundsPerSecond);
    std::error_code ignored;
    // The server, settings and leaderboard files all lie under this folder, so it goes only after
    // the block above has closed; a failure is ignored.
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
