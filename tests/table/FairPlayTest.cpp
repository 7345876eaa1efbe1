/*
 * Plays the server's side of the fair-dice protocol against FairPlay: a login or round names a
 * seed, a click asks for the reveal, and the test words the answer. The fixture's sender keeps the
 * request's callback instead of sending anything, and its warner keeps the notices, so each step
 * happens when the test calls it. The expected order is wire, login, rounds, new seed, answer. The
 * rounds played are also kept in a file per commitment in the fixture's folder. That file outlives
 * a FairPlay object, which lets a test restart the game, and must be removed before a test replays
 * the same seed.
 */
#include "table/FairPlay.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "protocol/BaseResponse.h"
#include "support/TempDir.h"

namespace {

using table::FairPlay;

// From the dice's known answers: rounds 0, 1 and 21 of this seed with client seed "player".
const std::string kSeed = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// Has to be the SHA-256 of kSeed, or the reveals meant to succeed would be refused. Its first
// twelve digits are also written out in the expected verdicts below.
const std::string kCommitment = "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd";
// The server seed behind this one is never revealed here; what counts is that it differs from
// kCommitment. Its first twelve digits appear in expected verdicts too.
const std::string kNext = "5c5cfbd0d57154c7d850850aca75ec190560e99bd34032f1e69c2f75883595da";
// The order of the dice counts: 6 5 1 is not accepted for 5 6 1.
const std::vector<std::int64_t> kRound0{4, 3, 5}, kRound1{5, 6, 1}, kRound21{3, 2, 5};

// Nonces start at 0 with each seed, while the messages count rounds from 1: nonce 1 is "Round 2".
FairSeed Seed(const std::string& commitment, const std::string& clientSeed, std::int64_t nonce) {
    FairSeed seed;
    seed.commitment = commitment;
    seed.client_seed = clientSeed;
    seed.nonce = nonce;
    return seed;
}

// The defaults give a reveal that fits PlayTwo when rounds is 2, so a test changes just the field
// it is about. The rounds value is the server's own count for the old seed, one more than the last
// nonce it used.
Response_Fair Revealed(const std::string& serverSeed, std::int64_t rounds, const std::string& commitment = kCommitment,
                       const std::string& clientSeed = "player") {
    Response_Fair answer;
    answer.cmd = "fair";
    answer.data.emplace();
    answer.data->previous.emplace();
    answer.data->previous->server_seed = serverSeed;
    answer.data->previous->commitment = commitment;
    answer.data->previous->client_seed = clientSeed;
    answer.data->previous->rounds = rounds;
    answer.data->current = Seed(kNext, "player", 0);
    return answer;
}

struct Notice {
    std::string title;
    std::string text;
};

struct FairPlayTest : ::testing::Test {
    engine::LogCapture log;
    testing_support::TempDir dir;
    std::vector<std::string> sentSeeds;
    // The callback of the request in flight; empty once Answer has run it.
    FairPlay::Answered pending;
    std::vector<Notice> strip;

    // The player's own seed is "player", as the server's is: no reveal at login.
    void Wire(FairPlay& fair) {
        fair.Open(dir.path(), "player");
        // The callbacks write into the fixture, which outlives the FairPlay objects because those
        // are locals of the tests.
        fair.SetSender([this](const std::string& clientSeed, FairPlay::Answered answered) {
            sentSeeds.push_back(clientSeed);
            pending = std::move(answered);
            return true;
        });
        // Title and text are kept in English, so the expected strings don't depend on the language
        // in use.
        fair.SetWarner([this](const lang::Text& title, const lang::Text& text) {
            strip.push_back({title.english(), text.english()});
        });
    }
    // Needs a request in flight; nullptr plays a request that got no answer. Pending is emptied
    // before the callback runs, so a request sent from inside the callback would be kept and not
    // wiped afterwards.
    void Answer(const Response_Fair* answer) { std::exchange(pending, nullptr)(answer); }
    // Plays two rounds in a game that then quits, and logs in again at nonce `at`.
    void RestartAt(FairPlay& fair, std::int64_t at) {
        {
            // Destroyed at the end of this block, so the next object can know the two rounds only
            // from the file in the folder.
            FairPlay before;
            PlayTwo(before);
        }
        Wire(fair);
        const FairSeed login = Seed(kCommitment, "player", at);
        fair.OnLogin(&login);
    }
    // Logs in at nonce 0 and plays the rounds of nonce 0 and 1 as the server rolled them.
    void PlayTwo(FairPlay& fair, const std::vector<std::int64_t>& second = kRound1) {
        // Passing other dice as the second round plays a server that reports a roll its seed does
        // not give.
        Wire(fair);
        const FairSeed login = Seed(kCommitment, "player", 0);
        fair.OnLogin(&login);
        const FairSeed first = Seed(kCommitment, "player", 0), next = Seed(kCommitment, "player", 1);
        fair.OnRound(&first, kRound0);
        fair.OnRound(&next, second);
    }
};

// The full good path: the rounds are kept on disk, the click sends the player's client seed, and
// the matching reveal deletes the file and starts the count again at 0 under the next commitment.
TEST_F(FairPlayTest, RevealVerifiesEveryKeptRoundAndStartsTheNextSeed) {
    FairPlay fair;
    PlayTwo(fair);
    EXPECT_EQ(fair.Status().commitment, kCommitment);
    EXPECT_EQ(fair.Status().rounds, 2);
    EXPECT_TRUE(std::filesystem::exists(table::FairRecord::FileOf(dir.path(), kCommitment)));

    fair.OnClickNewSeed();
    EXPECT_TRUE(fair.Status().busy);
    ASSERT_EQ(sentSeeds, (std::vector<std::string>{"player"}));
    fair.OnClickNewSeed();  // busy: nothing more is sent
    EXPECT_EQ(sentSeeds.size(), 1U);
    const Response_Fair answer = Revealed(kSeed, 2);
    Answer(&answer);

    EXPECT_EQ(fair.Status().verdict, "2 of 2 rounds verified");
    EXPECT_EQ(fair.Status().revealedSeed, kSeed);  // for checking the rolls elsewhere
    EXPECT_FALSE(fair.Status().mismatch);
    EXPECT_FALSE(fair.Status().busy);
    EXPECT_EQ(fair.Status().commitment, kNext);
    EXPECT_EQ(fair.Status().rounds, 0);
    ASSERT_EQ(strip.size(), 1U);
    EXPECT_EQ(strip[0].title, "VERIFIED");
    EXPECT_FALSE(std::filesystem::exists(table::FairRecord::FileOf(dir.path(), kCommitment)));
    const FairSeed round = Seed(kNext, "player", 0);
    fair.OnRound(&round, kRound0);
    EXPECT_EQ(fair.Status().rounds, 1);
    EXPECT_FALSE(fair.Status().mismatch);
}

TEST_F(FairPlayTest, RollTheSeedDoesNotGiveIsNamedOnTheStrip) {
    FairPlay fair;
    // The right roll with its first two dice swapped, so the sum is the same and only a comparison
    // die by die finds it. It can't be found in play, because the dice follow from a seed still
    // hidden then.
    PlayTwo(fair, {6, 5, 1});
    fair.OnClickNewSeed();
    const Response_Fair answer = Revealed(kSeed, 2);
    Answer(&answer);
    const std::string why = "Round 2 (nonce 1): server said 6 5 1, seed gives 5 6 1";
    EXPECT_EQ(fair.Status().verdict, why);
    EXPECT_TRUE(fair.Status().mismatch);
    ASSERT_EQ(strip.size(), 1U);
    EXPECT_EQ(strip[0].title, "NOT VERIFIED");
    EXPECT_EQ(strip[0].text, why);
    // The evidence stays in the data folder.
    EXPECT_TRUE(std::filesystem::exists(table::FairRecord::FileOf(dir.path(), kCommitment)));
}

TEST_F(FairPlayTest, RevealThatDoesNotMatchWhatWasHeldIsAMismatch) {
    struct Case {
        const char* name;
        Response_Fair answer;
        std::string verdict;
    };
    // Each reveal is wrong in one respect. The first drops the leading "00" and appends "20",
    // which keeps 64 hex digits, so it fails by its hash and not by its form.
    const Case cases[] = {
        {"seed of another commitment", Revealed(kSeed.substr(2) + "20", 2),
         "The revealed seed's SHA-256 is not the commitment 630dcd2966c4..."},
        {"seed that is not hex", Revealed("not hex", 2), "The revealed seed's SHA-256 is not the commitment 630dcd2966c4..."},
        {"fewer rounds than played", Revealed(kSeed, 1), "The server counts 1 rounds with the seed; 2 were played"},
        {"another seed revealed", Revealed(kSeed, 2, kNext), "The server revealed seed 5c5cfbd0d571..., not 630dcd2966c4..."},
        {"another client seed", Revealed(kSeed, 2, kCommitment, "other"),
         "The revealed seed names client seed \"other\", not \"player\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FairPlay fair;
        strip.clear();
        PlayTwo(fair);
        fair.OnClickNewSeed();
        Answer(&c.answer);
        EXPECT_EQ(fair.Status().verdict, c.verdict);
        EXPECT_TRUE(fair.Status().mismatch);
        ASSERT_FALSE(strip.empty());
        EXPECT_EQ(strip.back().title, "NOT VERIFIED");
        // A mismatch leaves the file in place. Without this, the next case would log in at nonce 0
        // with two rounds already kept, and that is a mismatch of its own.
        std::filesystem::remove(table::FairRecord::FileOf(dir.path(), kCommitment));
    }
}

TEST_F(FairPlayTest, RoundOfAnotherSeedOrOutOfTurnIsAMismatchAtOnce) {
    struct Case {
        const char* name;
        std::optional<FairSeed> seed;
        std::string why;
    };
    // After PlayTwo the next round due is nonce 2, shown as round 3. So nonce 3 reads as round 4
    // after round 2, and nonce 1 as round 2 again.
    const Case cases[] = {
        {"another commitment", Seed(kNext, "player", 2), "Round 3 was played with seed 5c5cfbd0d571..., not 630dcd2966c4..."},
        {"nonce skipped", Seed(kCommitment, "player", 3), "Round 4 came after round 2"},
        {"nonce again", Seed(kCommitment, "player", 1), "Round 2 came again after round 2"},
        {"another client seed", Seed(kCommitment, "other", 2), "Round 3 names client seed \"other\", not \"player\""},
        {"no seed at all", std::nullopt, "A round came without its seed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FairPlay fair;
        strip.clear();
        PlayTwo(fair);
        // Makes sure the alarm below comes from the case's round and not from the two before it.
        ASSERT_FALSE(fair.Status().mismatch);
        fair.OnRound(c.seed ? &*c.seed : nullptr, kRound0);
        EXPECT_TRUE(fair.Status().mismatch);
        EXPECT_EQ(fair.Status().verdict, c.why);
        ASSERT_EQ(strip.size(), 1U);
        EXPECT_EQ(strip[0].title, "NOT VERIFIED");
        EXPECT_EQ(strip[0].text, c.why);
        // Found in play, it stays the seed's verdict after the reveal.
        fair.OnClickNewSeed();
        // Four rounds cover the highest nonce used in the cases, 3, so the server's count gives no
        // second reason for a mismatch.
        const Response_Fair answer = Revealed(kSeed, 4);
        Answer(&answer);
        EXPECT_EQ(fair.Status().verdict, c.why);
        EXPECT_TRUE(fair.Status().mismatch);
        std::filesystem::remove(table::FairRecord::FileOf(dir.path(), kCommitment));
    }
}

// Rounds 3 to 21 were played but never answered (a crash, lost answers): the login after
// the restart says where the server stands.
TEST_F(FairPlayTest, RoundsKeptBeforeARestartAreVerifiedAndLostOnesAreUnseenNotAnAlarm) {
    FairPlay fair;
    RestartAt(fair, 21);
    EXPECT_EQ(fair.Status().rounds, 2);
    const FairSeed round = Seed(kCommitment, "player", 21);
    fair.OnRound(&round, kRound21);
    EXPECT_FALSE(fair.Status().mismatch) << fair.Status().verdict;
    fair.OnClickNewSeed();
    // The server counts 22 rounds, nonces 0 to 21. Nonces 0, 1 and 21 were seen, which leaves 2 to
    // 20, 19 rounds, unseen.
    const Response_Fair answer = Revealed(kSeed, 22);
    Answer(&answer);
    EXPECT_EQ(fair.Status().verdict, "3 of 3 rounds verified (19 unseen)");
    EXPECT_FALSE(fair.Status().mismatch);
    // The list is shared by both games, so neither login sent a request; only the click did.
    EXPECT_EQ(sentSeeds.size(), 1U);
}

TEST_F(FairPlayTest, LoginBehindTheRoundsKeptIsAMismatch) {
    FairPlay fair;
    // Two rounds are kept, so the server should stand at nonce 2 or later; nonce 1 would roll
    // round 2 a second time.
    RestartAt(fair, 1);
    EXPECT_TRUE(fair.Status().mismatch);
    EXPECT_EQ(fair.Status().verdict, "The server is back at round 2 after round 2");
}

TEST_F(FairPlayTest, NewSeedBeforeAnyRoundClaimsNothing) {
    FairPlay fair;
    Wire(fair);
    fair.Open(dir.path(), "player");
    const FairSeed login = Seed(kCommitment, "player", 0);
    fair.OnLogin(&login);
    fair.OnClickNewSeed();
    const Response_Fair answer = Revealed(kSeed, 0);
    Answer(&answer);
    // An empty verdict with neither flag set: zero rounds checked must not count as verified. The
    // strip still speaks, because the player asked for the new seed.
    EXPECT_EQ(fair.Status().verdict, "");
    EXPECT_FALSE(fair.Status().verified);
    EXPECT_FALSE(fair.Status().mismatch);
    EXPECT_EQ(fair.Status().commitment, kNext);
    ASSERT_EQ(strip.size(), 1U);
    EXPECT_EQ(strip[0].title, "NEW SEED");
    EXPECT_EQ(strip[0].text, "No round was played with the seed before: there was nothing to check.");
}

TEST_F(FairPlayTest, LoginWithTheServersClientSeedRevealsItAndStartsThePlayers) {
    FairPlay fair;
    Wire(fair);
    // Opens again over what Wire set, so the player's own seed differs from the one the server
    // names at login. That difference alone sends the request, without a click.
    fair.Open(dir.path(), "mine");
    const FairSeed login = Seed(kCommitment, "player", 0);
    fair.OnLogin(&login);
    ASSERT_EQ(sentSeeds, (std::vector<std::string>{"mine"}));
    Response_Fair answer = Revealed(kSeed, 0);
    // Revealed names "player" for the next seed too; here the server has taken up the seed it was
    // sent.
    answer.data->current = Seed(kNext, "mine", 0);
    Answer(&answer);
    EXPECT_EQ(fair.Status().verdict, "");  // no round was played with it: nothing to claim
    EXPECT_FALSE(fair.Status().verified);
    EXPECT_FALSE(fair.Status().mismatch);
    EXPECT_EQ(fair.Status().commitment, kNext);
    EXPECT_TRUE(strip.empty());  // not asked for: nothing to tell
}

// The server did reveal and move on, but its answer never came.
TEST_F(FairPlayTest, LostRevealIsToldAndTheSeedItStartedIsTakenUpWithoutAnAlarm) {
    FairPlay fair;
    PlayTwo(fair);
    fair.OnClickNewSeed();
    Answer(nullptr);
    EXPECT_FALSE(fair.Status().busy);
    EXPECT_EQ(fair.Status().verdict, "The reveal got no answer");
    ASSERT_EQ(strip.size(), 1U);
    EXPECT_EQ(strip[0].title, "NOT REVEALED");
    // In play a change of commitment is a mismatch, but here a reveal was asked for and its answer
    // lost, so the new seed is taken up from nonce 0.
    const FairSeed round = Seed(kNext, "player", 0);
    fair.OnRound(&round, kRound0);
    EXPECT_FALSE(fair.Status().mismatch) << fair.Status().verdict;
    EXPECT_EQ(fair.Status().commitment, kNext);
    EXPECT_EQ(fair.Status().rounds, 1);
}

TEST_F(FairPlayTest, NothingIsSentBeforeALoginThatNamesASeed) {
    FairPlay fair;
    Wire(fair);
    fair.OnClickNewSeed();
    fair.OnLogin(nullptr);  // a server whose dice come from a script
    fair.OnClickNewSeed();
    // A round without a seed is a mismatch only after a login that named one; here none did.
    fair.OnRound(nullptr, kRound0);
    EXPECT_TRUE(sentSeeds.empty());
    EXPECT_FALSE(fair.Status().mismatch);
    EXPECT_TRUE(strip.empty());
}

TEST(FairPlay, PlayersClientSeedIsMadeOnceAndKeptWithTheSettings) {
    engine::MemorySettingsStore settings;
    const std::string seed = FairPlay::PlayerClientSeed(settings);
    EXPECT_EQ(seed.size(), 32U);
    EXPECT_EQ(seed.find_first_not_of("0123456789abcdef"), std::string::npos) << seed;
    EXPECT_EQ(settings.GetString(FairPlay::kClientSeedKey), seed);
    EXPECT_EQ(settings.saveCount(), 1);
    EXPECT_EQ(FairPlay::PlayerClientSeed(settings), seed);
    // A second, empty store gets a different seed, so the value is not a constant shared by
    // players.
    engine::MemorySettingsStore other;
    EXPECT_NE(FairPlay::PlayerClientSeed(other), seed);
}

}  // namespace
