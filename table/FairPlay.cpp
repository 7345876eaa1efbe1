/*
 * Follows one server seed at a time from its commitment to its reveal. OnLogin and OnRound compare
 * what the server names with the record and add nonces and dice to it. Reveal sends the player's
 * client seed, and OnRevealed checks the kept rounds against the seed handed over, then opens the
 * record of the next one. Open comes before these, as it sets the folder and client seed they use.
 * Disagreements meet in Mismatch, which remembers the first one for a seed, so a later reveal
 * cannot call that seed verified.
 */
#include "table/FairPlay.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "platform/Crypto.h"
#include "protocol/BaseResponse.h"
#include "protocol/FairDice.h"
#include "table/RefusalText.h"

namespace table {

namespace fair = protocol::fair;

namespace {

constexpr const char* kNotKeptTitle = "NOT KEPT";

// The first digits of a commitment, enough to tell two apart on the strip.
std::string Short(const std::string& commitment) {
    // A text of 12 characters or fewer comes back whole, without the dots.
    return commitment.size() > 12 ? commitment.substr(0, 12) + "..." : commitment;
}

std::string Number(std::int64_t n) { return std::to_string(n); }

}  // namespace

FairPlay::FairPlay() = default;
FairPlay::~FairPlay() = default;

std::string FairPlay::PlayerClientSeed(engine::SettingsStore& settings) {
    // A stored seed that fails the rule is replaced just like a missing one. The new one is 16
    // random bytes as 32 hex digits, well within the 64 characters allowed.
    if (auto seed = settings.GetString(kClientSeedKey); seed && fair::IsClientSeed(*seed)) return *seed;
    std::string seed = platform::HexText(platform::SecureRandomBytes(16));
    settings.SetString(kClientSeedKey, seed);
    settings.Save();
    return seed;
}

lang::Text FairPlay::Verified(std::int64_t verified, std::int64_t unseen) {
    // TRANSLATORS: English says "1 of 1 rounds verified" too; {n} is the rounds verified.
    lang::Text text = lang::TrN("{n} of {n} rounds verified", "{n} of {n} rounds verified", verified);
    // With 5 verified and 2 unseen this reads "5 of 5 rounds verified (2 unseen)"; with none
    // unseen the bracket is left out.
    if (unseen > 0) text = text + " " + lang::Tr("({unseen} unseen)").With("unseen", Number(unseen));
    return text;
}

lang::Text FairPlay::RollMismatch(std::int64_t nonce, const fair::Roll& said, const fair::Roll& derived) {
    return lang::Tr("Round {number} (nonce {index}): server said {said}, seed gives {derived}")
        .With("number", Number(nonce + 1))
        .With("index", Number(nonce))
        .With("said", fair::RollText(said))
        .With("derived", fair::RollText(derived));
}

void FairPlay::Open(std::optional<std::filesystem::path> folder, std::string clientSeed) {
    folder_ = std::move(folder);
    status_.clientSeed = std::move(clientSeed);
    Changed();
}

// Copies the commitment and round count from the record and moves the revision on. Call it after
// writing other status fields, so that whoever sees the new revision also finds those fields up to
// date.
void FairPlay::Changed() {
    status_.commitment = record_.commitment();
    status_.rounds = static_cast<std::int64_t>(record_.rounds().size());
    ++revision_;
}

void FairPlay::Warn(const lang::Text& title, const lang::Text& text) {
    if (warn_) warn_(title, text);
}

void FairPlay::SetVerdict(lang::Text verdict) {
    // The English text is read before the move below takes the argument's contents.
    status_.verdict = verdict.english();
    status_.shownVerdict = std::move(verdict);
}

void FairPlay::Mismatch(const lang::Text& why) {
    engine::Log::Warning("checkable rolls: " + why.english());
    // Only the first reason is kept for the seed. OnRevealed uses it as the verdict in place of
    // running Check, even if the kept dice would all match; Hold clears it for the next seed.
    if (seedMismatch_.empty()) seedMismatch_ = why;
    SetVerdict(why);
    status_.mismatch = true;
    status_.verified = false;
    Changed();
    Warn(lang::Tr(kMismatchTitle), why);
}

// Takes the result of a record call, where nullopt means it worked. A failure to write is logged
// and shown, but it leaves the status alone: it says nothing against the server's rolls.
void FairPlay::Keep(std::optional<std::string> problem) {
    if (!problem) return;
    engine::Log::Warning("checkable rolls: " + *problem);
    Warn(lang::Tr(kNotKeptTitle), lang::Tr("The rounds to check cannot be kept in the data folder; the log says why."));
}

void FairPlay::Hold(const std::string& commitment, const std::string& clientSeed, std::int64_t at) {
    // Cleared before the client seed check at the end, which may set it again for this seed. That
    // check follows the opening because a record read back from a file brings its own client seed,
    // which can differ from the one passed in.
    seedMismatch_ = {};
    Keep(record_.Open(folder_, commitment, clientSeed, at));
    Changed();
    CheckClientSeed(clientSeed);
}

void FairPlay::CheckClientSeed(const std::string& named) {
    if (named == record_.clientSeed()) return;
    Mismatch(lang::Tr("The server names client seed \"{named}\" for the seed played with \"{kept}\"")
                 .With("named", named)
                 .With("kept", record_.clientSeed()));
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
        Mismatch(lang::Tr("The server's seed is not of the form of a commitment, a client seed and a round"));
        return;
    }
    // Read before active_ is set, so that only a login following an active one can report a seed
    // left unasked. A first login simply opens the record the server names.
    const bool held = active_ && record_.open();
    active_ = true;
    if (held && commitment != record_.commitment() && !revealLost_) {
        Mismatch(lang::TrN("The server left seed {hash} unasked; its {n} rounds cannot be checked",
                           "The server left seed {hash} unasked; its {n} rounds cannot be checked",
                           static_cast<std::int64_t>(record_.rounds().size()))
                     .With("hash", Short(record_.commitment())));
    }
    // The doubt about a lost reveal ends here, since the login has named the seed in play.
    revealLost_ = false;
    if (!record_.open() || commitment != record_.commitment()) {
        Hold(commitment, clientSeed, seed->nonce);
    } else {
        CheckClientSeed(clientSeed);
    }
    // Ahead: rounds whose answers never came. Behind: the server would play a nonce again.
    if (seed->nonce < record_.nextNonce()) {
        Mismatch(lang::Tr("The server is back at round {number} after round {last}")
                     .With("number", Number(seed->nonce + 1))
                     .With("last", Number(record_.nextNonce())));
    } else {
        // With the next nonce at 5 and the server at 7, nonces 5 and 6 become unseen rounds. The
        // opposite case, a server at 3, is reported above as back at round 4 after round 5.
        Keep(record_.SkipTo(seed->nonce));
    }
    Changed();
    // The server still holds another client seed than the player's, so a reveal sends the player's
    // own. It passes false because nobody pressed the button: a good result then stays off the
    // strip, while a failure is still shown.
    if (clientSeed != status_.clientSeed) Reveal(false);
}

void FairPlay::OnRound(const FairSeed* seed, const std::vector<std::int64_t>& dice) {
    if (!active_) return;
    if (seed == nullptr) {
        Mismatch(lang::Tr("A round came without its seed"));
        return;
    }
    // Starts at zeros, so a short dice list leaves zeros in the roll, and dice beyond its size are
    // ignored.
    fair::Roll roll{};
    for (std::size_t i = 0; i < roll.size() && i < dice.size(); ++i) roll[i] = static_cast<int>(dice[i]);
    const std::string commitment = seed->commitment.value_or("");
    const std::string clientSeed = seed->client_seed.value_or("");
    const std::int64_t nonce = seed->nonce;
    if (commitment != record_.commitment()) {
        // A reveal whose answer was lost did reach the server: this is the seed it started.
        if (revealLost_ && nonce == 0 && fair::IsCommitment(commitment) && clientSeed == status_.clientSeed) {
            revealLost_ = false;
            // Control goes on below after this, so the round that revealed the new seed is itself
            // compared and kept in the new record.
            Hold(commitment, clientSeed, 0);
        } else {
            Mismatch(lang::Tr("Round {number} was played with seed {hash}, not {held}")
                         .With("number", Number(nonce + 1))
                         .With("hash", Short(commitment))
                         .With("held", Short(record_.commitment())));
            // A round of another seed is not added: its dice could not be recomputed from the seed
            // held.
            return;
        }
    }
    revealLost_ = false;
    // This reports but does not return, so the round is still kept. The remembered mismatch
    // already decides the verdict at the reveal.
    if (clientSeed != record_.clientSeed()) {
        Mismatch(lang::Tr("Round {number} names client seed \"{named}\", not \"{kept}\"")
                     .With("number", Number(nonce + 1))
                     .With("named", clientSeed)
                     .With("kept", record_.clientSeed()));
    }
    // With next at 4, nonce 3 is a repeat and is dropped, so the dice kept first stand. Nonce 5
    // leaves a gap, which is reported, but its dice are new and are kept.
    const std::int64_t next = record_.nextNonce();
    if (nonce < next) {
        Mismatch(lang::Tr("Round {number} came again after round {last}").With("number", Number(nonce + 1)).With("last", Number(next)));
        return;
    }
    if (nonce > next) {
        Mismatch(lang::Tr("Round {number} came after round {last}").With("number", Number(nonce + 1)).With("last", Number(next)));
    }
    Keep(record_.Add(nonce, roll));
    Changed();
}

void FairPlay::OnClickNewSeed() { Reveal(true); }

std::optional<std::string> FairPlay::UseClientSeed(const std::string& seed, engine::SettingsStore& settings) {
    if (!fair::IsClientSeed(seed)) return std::string(kClientSeedRule);
    // The client seed must not change during a reveal, because OnRevealed compares the one the
    // server took with status_.clientSeed.
    if (status_.busy) return std::string(kRevealOnItsWay);
    settings.SetString(kClientSeedKey, seed);
    settings.Save();
    status_.clientSeed = seed;
    Changed();
    Reveal(true);
    return std::nullopt;
}

void FairPlay::Reveal(bool asked) {
    if (status_.busy || !active_ || !send_) return;
    // Set before the send, so that an answer arriving inside the call clears it last. If nothing
    // was sent no answer will clear it, hence the reset below.
    status_.busy = true;
    Changed();
    // The callback holds a plain this, so the object has to outlive the request.
    const bool sent = send_(status_.clientSeed, [this, asked](const Response_Fair* answer) { OnRevealed(answer, asked); });
    if (!sent) {
        status_.busy = false;
        Changed();
    }
}

// Returns the first thing found wrong, or an empty text when all agrees; unseen is written only in
// that last case.
lang::Text FairPlay::Check(const std::string& serverSeedHex, const std::string& commitment,
                            const std::string& clientSeed, std::int64_t rounds, std::int64_t* unseen) const {
    if (commitment != record_.commitment()) {
        return lang::Tr("The server revealed seed {revealed}, not {held}")
            .With("revealed", Short(commitment))
            .With("held", Short(record_.commitment()));
    }
    const std::optional<platform::Bytes> seed = platform::BytesFromHex(serverSeedHex);
    // The hash is computed here from the revealed bytes, so a matching commitment named in the
    // answer is not enough. Text that does not decode as hex fails in the same way.
    if (!seed || fair::Commitment(*seed) != record_.commitment()) {
        return lang::Tr("The revealed seed's SHA-256 is not the commitment {held}").With("held", Short(record_.commitment()));
    }
    if (clientSeed != record_.clientSeed()) {
        return lang::Tr("The revealed seed names client seed \"{named}\", not \"{kept}\"")
            .With("named", clientSeed)
            .With("kept", record_.clientSeed());
    }
    // A count below the rounds played is a mismatch. A higher one is allowed: 10 counted with 8
    // kept gives 2 unseen.
    if (rounds < record_.nextNonce()) {
        return lang::Tr("The server counts {counted} rounds with the seed; {played} were played")
            .With("counted", Number(rounds))
            .With("played", Number(record_.nextNonce()));
    }
    std::vector<FairRecord::Round> kept = record_.rounds();
    // Sorted by nonce so that the roll named in the verdict is the earliest that differs.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.nonce < b.nonce; });
    for (const FairRecord::Round& round : kept) {
        const fair::Roll derived = fair::Dice(*seed, record_.clientSeed(), round.nonce);
        if (derived != round.dice) return RollMismatch(round.nonce, round.dice, derived);
    }
    *unseen = rounds - static_cast<std::int64_t>(kept.size());
    return {};
}

void FairPlay::OnRevealed(const Response_Fair* answer, bool asked) {
    status_.busy = false;
    if (answer == nullptr) {
        // From now on OnLogin and OnRound may accept a new commitment without an alarm, as the
        // server may have acted on the request.
        revealLost_ = true;
        SetVerdict(lang::Tr("The reveal got no answer"));
        status_.verified = false;
        Changed();
        Warn(lang::Tr(kNotRevealedTitle), lang::Tr("The server did not answer. Please try again."));
        return;
    }
    // An answer lacking either seed counts as a refusal. The record stays as it was, so the reveal
    // can be asked for again.
    if (!answer->data || !answer->data->previous || !answer->data->current) {
        lang::Text refused = lang::Tr("The server refused the reveal");
        if (answer->errCode != 0 || answer->message) refused = refused + ": " + RefusalText(answer->errCode, answer->message);
        SetVerdict(refused);
        status_.verified = false;
        Changed();
        Warn(lang::Tr(kNotRevealedTitle), refused);
        return;
    }
    const Response_Fair::Previous& previous = *answer->data->previous;
    const FairSeed& current = *answer->data->current;
    const std::string revealed = previous.commitment.value_or("");
    // After a lost reveal the server may be on the seed that one started, unseen in any round.
    if (revealLost_ && revealed != record_.commitment() && fair::IsCommitment(revealed)) {
        Hold(revealed, status_.clientSeed, 0);
    }
    revealLost_ = false;

    std::int64_t unseen = 0;
    // A mismatch seen during play wins over the check, which is then skipped.
    lang::Text wrong = seedMismatch_;
    if (wrong.empty()) {
        wrong = Check(previous.server_seed.value_or(""), revealed, previous.client_seed.value_or(""),
                      previous.rounds, &unseen);
    }
    const auto kept = static_cast<std::int64_t>(record_.rounds().size());
    status_.revealedSeed = previous.server_seed.value_or("");
    if (wrong.empty() && kept == 0 && unseen == 0) {
        // A seed no round was played with checks out, but there was nothing to verify: say nothing.
        SetVerdict({});
        status_.mismatch = false;
        status_.verified = false;
        record_.Remove();
        if (asked) {
            Warn(lang::Tr(kNewSeedTitle), lang::Tr("No round was played with the seed before: there was nothing to check."));
        }
    } else if (wrong.empty()) {
        SetVerdict(Verified(kept, unseen));
        status_.mismatch = false;
        status_.verified = true;
        engine::Log::Info("checkable rolls: seed " + revealed + ": " + status_.verdict);
        record_.Remove();  // checked: nothing left to keep it for
        if (asked) Warn(lang::Tr(kVerifiedTitle), status_.shownVerdict);
    } else {
        // The file stays, with what did not match.
        SetVerdict(wrong);
        status_.mismatch = true;
        status_.verified = false;
        engine::Log::Warning("checkable rolls: seed " + revealed + ": " + wrong.english());
        Warn(lang::Tr(kMismatchTitle), wrong);
    }

    const std::string next = current.commitment.value_or("");
    const std::string nextClientSeed = current.client_seed.value_or("");
    if (!fair::IsCommitment(next)) {
        record_.Remove();
        // Without a usable commitment OnRound and Reveal return at once, until a login names a
        // proper seed.
        active_ = false;
        Mismatch(lang::Tr("The server's next commitment is not a SHA-256"));
        return;
    }
    // Runs once the old seed has its verdict, and before the checks below: Hold clears the
    // remembered mismatch, so one reported earlier would not count against the new seed.
    Hold(next, nextClientSeed, current.nonce);
    if (nextClientSeed != status_.clientSeed) {
        Mismatch(lang::Tr("The server took client seed \"{taken}\", not \"{sent}\"")
                     .With("taken", nextClientSeed)
                     .With("sent", status_.clientSeed));
    } else if (current.nonce != 0) {
        // A nonce of 2 here is shown as round 3.
        Mismatch(lang::Tr("The server starts the next seed at round {number}, not round 1").With("number", Number(current.nonce + 1)));
    }
    Changed();
}

}  // namespace table
