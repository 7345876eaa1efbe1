/*
 * Follows the server's seed from login to reveal and judges whether the dice came from it. OnLogin
 * opens the record for a commitment, OnRound adds each accepted roll to it, and Reveal asks for
 * the seed, whose answer OnRevealed checks before it opens the record for the next one. A mismatch
 * seen during play is remembered and decides the verdict at the reveal. The record, the status and
 * the revision move together through Changed.
 */
#include "table/FairPlay.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "platform/Crypto.h"
#include "protocol/BaseResponse.h"
#include "protocol/FairDice.h"

namespace table {

namespace fair = protocol::fair;

namespace {

constexpr const char* kNotKeptTitle = "NOT KEPT";

// The first digits of a commitment, enough to tell two apart on the strip.
std::string Short(const std::string& commitment) {
    return commitment.size() > 12 ? commitment.substr(0, 12) + "..." : commitment;
}

std::string RoundName(std::int64_t nonce) { return "round " + std::to_string(nonce + 1); }

}  // namespace

FairPlay::FairPlay() = default;
FairPlay::~FairPlay() = default;

std::string FairPlay::PlayerClientSeed(engine::SettingsStore& settings) {
    // A stored seed that breaks the rule is replaced like a missing one. The 16 random bytes give
    // 32 hex characters, within the 64 allowed.
    if (auto seed = settings.GetString(kClientSeedKey); seed && fair::IsClientSeed(*seed)) return *seed;
    std::string seed = platform::HexText(platform::SecureRandomBytes(16));
    settings.SetString(kClientSeedKey, seed);
    settings.Save();
    return seed;
}

std::string FairPlay::VerifiedText(std::int64_t verified, std::int64_t unseen) {
    // The count stands on both sides because this text is used once all kept rounds have matched:
    // 10 kept and 2 unseen read "10 of 10 rounds verified (2 unseen)".
    std::string text = std::to_string(verified) + " of " + std::to_string(verified) + " rounds verified";
    if (unseen > 0) text += " (" + std::to_string(unseen) + " unseen)";
    return text;
}

std::string FairPlay::RollMismatchText(std::int64_t nonce, const fair::Roll& said, const fair::Roll& derived) {
    return "Round " + std::to_string(nonce + 1) + " (nonce " + std::to_string(nonce) + "): server said " +
           fair::RollText(said) + ", seed gives " + fair::RollText(derived);
}

void FairPlay::Open(std::optional<std::filesystem::path> folder, std::string clientSeed) {
    folder_ = std::move(folder);
    status_.clientSeed = std::move(clientSeed);
    Changed();
}

// Must follow a change to the record or the status: it copies the record's commitment and round
// count over and raises the revision that tells readers to look again.
void FairPlay::Changed() {
    status_.commitment = record_.commitment();
    status_.rounds = static_cast<std::int64_t>(record_.rounds().size());
    ++revision_;
}

void FairPlay::Warn(const std::string& title, const std::string& text) {
    if (warn_) warn_(title, text);
}

void FairPlay::Mismatch(const std::string& why) {
    engine::Log::Warning("checkable rolls: " + why);
    // The first mismatch is kept for the reveal, while the status shows the latest one.
    if (seedMismatch_.empty()) seedMismatch_ = why;
    status_.verdict = why;
    status_.mismatch = true;
    status_.verified = false;
    Changed();
    Warn(kMismatchTitle, why);
}

// Takes the result of a record operation, where no value means success. A failure to store is
// logged and shown but is not a mismatch, so it does not affect the verdict.
void FairPlay::Keep(std::optional<std::string> problem) {
    if (!problem) return;
    engine::Log::Warning("checkable rolls: " + *problem);
    Warn(kNotKeptTitle, "The rounds to check cannot be kept in the data folder; the log says why.");
}

void FairPlay::Hold(const std::string& commitment, const std::string& clientSeed, std::int64_t at) {
    // Cleared first, since a mismatch of the seed before must not count against this one, while
    // the client seed check at the end may already record a new one.
    seedMismatch_.clear();
    Keep(record_.Open(folder_, commitment, clientSeed, at));
    Changed();
    CheckClientSeed(clientSeed);
}

void FairPlay::CheckClientSeed(const std::string& named) {
    if (named == record_.clientSeed()) return;
    Mismatch("The server names client seed \"" + named + "\" for the seed played with \"" +
             record_.clientSeed() + "\"");
}

void FairPlay::OnLogin(const FairSeed* seed) {
    if (seed == nullptr) {
        active_ = false;
        Changed();
        return;
    }
    const std::string commitment = seed->commitment.value_or("");
    const std::string clientSeed = seed->client_seed.value_or("");
    if (!fair::IsCommitment(commitment) || !fair::IsClientSeed(clientSeed) || seed->nonce < 0) {
        active_ = false;
        Mismatch("The server's seed is not of the form of a commitment, a client seed and a round");
        return;
    }
    // Read before active_ is set: a changed commitment is suspicious only if a seed was already in
    // play in this session.
    const bool held = active_ && record_.open();
    active_ = true;
    // Reported before Hold replaces the record, as the text counts the rounds of the old seed.
    // After a lost reveal a new commitment is expected and raises nothing.
    if (held && commitment != record_.commitment() && !revealLost_) {
        Mismatch("The server left seed " + Short(record_.commitment()) + " unasked; its " +
                 std::to_string(record_.rounds().size()) + " rounds cannot be checked");
    }
    revealLost_ = false;
    if (!record_.open() || commitment != record_.commitment()) {
        Hold(commitment, clientSeed, seed->nonce);
    } else {
        CheckClientSeed(clientSeed);
    }
    // Ahead: rounds whose answers never came. Behind: the server would play a nonce again.
    if (seed->nonce < record_.nextNonce()) {
        Mismatch("The server is back at " + RoundName(seed->nonce) + " after round " +
                 std::to_string(record_.nextNonce()));
    } else {
        Keep(record_.SkipTo(seed->nonce));
    }
    Changed();
    // Comes last, because the reveal's check needs the record already moved to the server's nonce.
    // Not being asked for, it shows no notice on success.
    if (clientSeed != status_.clientSeed) Reveal(false);
}

void FairPlay::OnRound(const FairSeed* seed, const std::vector<std::int64_t>& dice) {
    if (!active_) return;
    if (seed == nullptr) {
        Mismatch("A round came without its seed");
        return;
    }
    fair::Roll roll{};
    // Dice missing from the answer stay 0, and any beyond the roll's size are dropped.
    for (std::size_t i = 0; i < roll.size() && i < dice.size(); ++i) roll[i] = static_cast<int>(dice[i]);
    const std::string commitment = seed->commitment.value_or("");
    const std::string clientSeed = seed->client_seed.value_or("");
    const std::int64_t nonce = seed->nonce;
    if (commitment != record_.commitment()) {
        // A reveal whose answer was lost did reach the server: this is the seed it started.
        if (revealLost_ && nonce == 0 && fair::IsCommitment(commitment) && clientSeed == status_.clientSeed) {
            revealLost_ = false;
            Hold(commitment, clientSeed, 0);
        } else {
            Mismatch("Round " + std::to_string(nonce + 1) + " was played with seed " + Short(commitment) +
                     ", not " + Short(record_.commitment()));
            return;
        }
    }
    revealLost_ = false;
    // A wrong client seed is reported, but the round is still kept.
    if (clientSeed != record_.clientSeed()) {
        Mismatch("Round " + std::to_string(nonce + 1) + " names client seed \"" + clientSeed + "\", not \"" +
                 record_.clientSeed() + "\"");
    }
    const std::int64_t next = record_.nextNonce();
    // With 5 as the next nonce, nonce 4 is a repeat and is not added again. Nonce 7 is added, but
    // the gap is a mismatch here, unlike at login.
    if (nonce < next) {
        Mismatch("Round " + std::to_string(nonce + 1) + " came again after round " + std::to_string(next));
        return;
    }
    if (nonce > next) {
        Mismatch("Round " + std::to_string(nonce + 1) + " came after round " + std::to_string(next));
    }
    Keep(record_.Add(nonce, roll));
    Changed();
}

void FairPlay::OnClickNewSeed() { Reveal(true); }

std::optional<std::string> FairPlay::UseClientSeed(const std::string& seed, engine::SettingsStore& settings) {
    if (!fair::IsClientSeed(seed)) return std::string(kClientSeedRule);
    // The reveal under way was sent with the old client seed, and OnRevealed compares the server's
    // choice with the one in the status, so it must not change in between.
    if (status_.busy) return std::string("A reveal is on its way; try again when it has ended.");
    settings.SetString(kClientSeedKey, seed);
    settings.Save();
    status_.clientSeed = seed;
    Changed();
    Reveal(true);
    return std::nullopt;
}

void FairPlay::Reveal(bool asked) {
    if (status_.busy || !active_ || !send_) return;
    // Set before sending, so that an answer arriving within the call can clear it again. When
    // nothing was sent no answer will clear it, so that is done below.
    status_.busy = true;
    Changed();
    const bool sent = send_(status_.clientSeed, [this, asked](const Response_Fair* answer) { OnRevealed(answer, asked); });
    if (!sent) {
        status_.busy = false;
        Changed();
    }
}

// Goes from the identity of the seed to its rolls and returns the first thing wrong, so the dice
// are derived only from a seed that hashes to the commitment. The unseen count is written only
// when all matches.
std::string FairPlay::Check(const std::string& serverSeedHex, const std::string& commitment,
                            const std::string& clientSeed, std::int64_t rounds, std::int64_t* unseen) const {
    if (commitment != record_.commitment()) {
        return "The server revealed seed " + Short(commitment) + ", not " + Short(record_.commitment());
    }
    const std::optional<platform::Bytes> seed = platform::BytesFromHex(serverSeedHex);
    if (!seed || fair::Commitment(*seed) != record_.commitment()) {
        return "The revealed seed's SHA-256 is not the commitment " + Short(record_.commitment());
    }
    if (clientSeed != record_.clientSeed()) {
        return "The revealed seed names client seed \"" + clientSeed + "\", not \"" + record_.clientSeed() + "\"";
    }
    // If the next nonce is 10, a server that counts 8 rounds leaves out some already accounted
    // for. A count of 12 passes, and the difference to the rounds kept becomes the unseen count.
    if (rounds < record_.nextNonce()) {
        return "The server counts " + std::to_string(rounds) + " rounds with the seed; " +
               std::to_string(record_.nextNonce()) + " were played";
    }
    std::vector<FairRecord::Round> kept = record_.rounds();
    // Sorted so that the roll named in the verdict is the mismatch with the lowest nonce.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.nonce < b.nonce; });
    for (const FairRecord::Round& round : kept) {
        const fair::Roll derived = fair::Dice(*seed, record_.clientSeed(), round.nonce);
        if (derived != round.dice) return RollMismatchText(round.nonce, round.dice, derived);
    }
    *unseen = rounds - static_cast<std::int64_t>(kept.size());
    return "";
}

void FairPlay::OnRevealed(const Response_Fair* answer, bool asked) {
    status_.busy = false;
    if (answer == nullptr) {
        // The record stays as it is, so the next reveal can still check this seed if the server
        // never moved on.
        revealLost_ = true;
        status_.verdict = "The reveal got no answer";
        status_.verified = false;
        Changed();
        Warn(kNotRevealedTitle, "The server did not answer. Please try again.");
        return;
    }
    // A refusal leaves the seed in play and its record untouched, and play goes on with them.
    if (!answer->data || !answer->data->previous || !answer->data->current) {
        status_.verdict = "The server refused the reveal";
        status_.verified = false;
        if (answer->message) status_.verdict += ": " + *answer->message;
        Changed();
        Warn(kNotRevealedTitle, status_.verdict);
        return;
    }
    const Response_Fair::Previous& previous = *answer->data->previous;
    const FairSeed& current = *answer->data->current;
    const std::string revealed = previous.commitment.value_or("");
    // After a lost reveal the server may be on the seed that one started, unseen in any round.
    if (revealLost_ && revealed != record_.commitment() && fair::IsCommitment(revealed)) {
        // Holding that seed first lets the check below run against it, where it would otherwise
        // fail on the commitment.
        Hold(revealed, status_.clientSeed, 0);
    }
    revealLost_ = false;

    std::int64_t unseen = 0;
    // A mismatch seen during play stands as the verdict, so a seed that checks out now cannot turn
    // it into a verified one.
    std::string wrong = seedMismatch_;
    if (wrong.empty()) {
        wrong = Check(previous.server_seed.value_or(""), revealed, previous.client_seed.value_or(""),
                      previous.rounds, &unseen);
    }
    // Counted here, before the record is removed or opened for the next seed.
    const auto kept = static_cast<std::int64_t>(record_.rounds().size());
    status_.revealedSeed = previous.server_seed.value_or("");
    if (wrong.empty() && kept == 0 && unseen == 0) {
        // A seed no round was played with checks out, but there was nothing to verify: say nothing.
        status_.verdict.clear();
        status_.mismatch = false;
        status_.verified = false;
        record_.Remove();
        if (asked) Warn(kNewSeedTitle, "No round was played with the seed before: there was nothing to check.");
    } else if (wrong.empty()) {
        status_.verdict = VerifiedText(kept, unseen);
        status_.mismatch = false;
        status_.verified = true;
        engine::Log::Info("checkable rolls: seed " + revealed + ": " + status_.verdict);
        record_.Remove();  // checked: nothing left to keep it for
        if (asked) Warn(kVerifiedTitle, status_.verdict);
    } else {
        // The file stays, with what did not match.
        status_.verdict = wrong;
        status_.mismatch = true;
        status_.verified = false;
        engine::Log::Warning("checkable rolls: seed " + revealed + ": " + wrong);
        Warn(kMismatchTitle, wrong);
    }

    const std::string next = current.commitment.value_or("");
    const std::string nextClientSeed = current.client_seed.value_or("");
    if (!fair::IsCommitment(next)) {
        record_.Remove();
        active_ = false;
        Mismatch("The server's next commitment is not a SHA-256");
        return;
    }
    // The record may move on only now, as all the checks above read the rounds of the revealed
    // seed.
    Hold(next, nextClientSeed, current.nonce);
    // Compared after Hold, which clears the remembered mismatch: what is found here belongs to the
    // new seed and counts at its own reveal.
    if (nextClientSeed != status_.clientSeed) {
        Mismatch("The server took client seed \"" + nextClientSeed + "\", not \"" + status_.clientSeed + "\"");
    } else if (current.nonce != 0) {
        Mismatch("The server starts the next seed at " + RoundName(current.nonce) + ", not round 1");
    }
    Changed();
}

}  // namespace table
