/*
 * Works out a chain of seeds from its tail, and checks revealed rounds against a chain's head.
 * SeedChain hashes backwards once and then serves seeds, head and dice from one buffer. ChainCheck
 * goes the other way: Head records where a chain must end, and Check hashes between the revealed
 * seed and the held one, rolls the dice again and moves the held seed forward when both agree.
 * Head must come before Check, which otherwise has nothing to compare with.
 */
#include "protocol/LiveChain.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/Crypto.h"

namespace protocol::live {

namespace {

std::string Hash(std::string_view seed) {
    const platform::Sha256Digest digest = platform::Sha256(platform::AsBytes(seed));
    return {digest.begin(), digest.end()};
}

constexpr std::size_t kChainsHeld = 4;

}  // namespace

// With a length of 10000, round 10000 falls at (0, 10000) and round 10001 at (1, 1); taking 1 off
// before dividing keeps a chain's last round in its own chain.
ChainPlace PlaceOf(std::int64_t round, std::int64_t length) {
    if (round < 1 || length < 1) throw std::invalid_argument("a table's rounds count from 1");
    return {(round - 1) / length, (round - 1) % length + 1};
}

std::int64_t FirstRound(std::int64_t chain, std::int64_t length) { return chain * length + 1; }

SeedChain::SeedChain(std::string_view tail, std::int64_t length) : length_(length) {
    constexpr std::size_t kBytes = fair::kServerSeedBytes;
    if (tail.size() != kBytes || length < 1) {
        throw std::invalid_argument("a seed chain ends in a seed of 32 bytes and has a round at least");
    }
    // One slot more than there are rounds, for s_0: 10000 rounds take 10001 * 32 = 320032 bytes.
    seeds_.resize((static_cast<std::size_t>(length) + 1) * kBytes);
    seeds_.replace(seeds_.size() - kBytes, kBytes, tail);
    // Each pass hashes the seed at `at` into the slot before it, so the order must run down from
    // the tail; the pass at 32 writes s_0.
    for (std::size_t at = seeds_.size() - kBytes; at > 0; at -= kBytes) {
        const platform::Sha256Digest digest =
            platform::Sha256(platform::AsBytes(std::string_view(seeds_).substr(at, kBytes)));
        std::copy(digest.begin(), digest.end(), seeds_.begin() + static_cast<std::ptrdiff_t>(at - kBytes));
    }
}

// The view points into seeds_, so it must not outlive this object.
std::string_view SeedChain::Seed(std::int64_t index) const {
    if (index < 0 || index > length_) throw std::out_of_range("no seed " + std::to_string(index) + " in the chain");
    return std::string_view(seeds_).substr(static_cast<std::size_t>(index) * fair::kServerSeedBytes,
                                           fair::kServerSeedBytes);
}

std::string SeedChain::Head() const { return platform::HexText(platform::AsBytes(Seed(0))); }

fair::Roll SeedChain::Dice(std::string_view table, std::int64_t index) const {
    return live::Dice(Seed(index), table, index);
}

fair::Roll Dice(std::string_view seed, std::string_view table, std::int64_t index) {
    return fair::Dice(platform::AsBytes(seed), table, index);
}

bool FollowsFromHead(std::string_view seed, std::int64_t index, std::string_view head) {
    if (index < 0) return false;
    std::string at(seed);
    for (std::int64_t step = 0; step < index; ++step) at = Hash(at);
    return at == head;
}

ChainCheck::ChainCheck(std::string table, std::int64_t length) : table_(std::move(table)), length_(length) {}

void ChainCheck::Head(std::int64_t round, std::string_view headHex) {
    const ChainPlace place = PlaceOf(round, length_);
    const std::optional<platform::Bytes> bytes = platform::BytesFromHex(headHex);
    // Hex that does not give 32 bytes becomes an empty head, which marks the chain as conflicting
    // whether or not it was held before.
    const std::string head = bytes && bytes->size() == fair::kServerSeedBytes ? platform::AsText(*bytes) : std::string();
    const auto held = std::find_if(chains_.begin(), chains_.end(), [&](const Held& h) { return h.chain == place.chain; });
    if (held != chains_.end()) {
        // The mark is not taken back while the entry is held. A repeat of the same head leaves
        // index and seed alone, keeping the progress of earlier checks.
        if (held->head != head) held->conflicting = true;
        return;
    }
    // Entries stand in the order their heads first came, so the front one is the longest held.
    if (chains_.size() == kChainsHeld) chains_.erase(chains_.begin());
    chains_.push_back({.chain = place.chain, .head = head, .index = 0, .seed = head, .conflicting = head.empty()});
}

ChainCheck::Verdict ChainCheck::Check(std::int64_t round, std::string_view seedHex, const fair::Roll& dice) {
    const ChainPlace place = PlaceOf(round, length_);
    const auto held = std::find_if(chains_.begin(), chains_.end(), [&](const Held& h) { return h.chain == place.chain; });
    if (held == chains_.end()) return {};
    const std::string name = "round " + std::to_string(round);
    if (held->conflicting) return {true, false, name + ": the table named two heads for its chain, or one that is no seed"};
    const std::optional<platform::Bytes> bytes = platform::BytesFromHex(seedHex);
    if (!bytes || bytes->size() != fair::kServerSeedBytes) return {true, false, name + ": the seed is not 32 bytes of hex"};
    const std::string seed = platform::AsText(*bytes);
    // A later seed leads back to the one held; the one held may be later than this round's,
    // when results came out of order, and then it leads back to this one.
    const bool later = place.index > held->index;
    std::string walked = later ? seed : held->seed;
    const std::string& target = later ? held->seed : seed;
    // With s_3 held, a seed of index 5 is hashed twice to reach s_3, and for index 2 s_3 is hashed
    // once. An equal index takes no step: the two must be the same.
    for (std::int64_t step = std::max(place.index, held->index) - std::min(place.index, held->index); step > 0; --step) {
        walked = Hash(walked);
    }
    if (walked != target) {
        return {true, false, name + ": its seed does not hash back to the " +
                                 (held->index == 0 ? std::string("chain's head") : "seed of round " +
                                  std::to_string(FirstRound(place.chain, length_) + held->index - 1))};
    }
    const fair::Roll rolled = Dice(seed, table_, place.index);
    if (rolled != dice) {
        return {true, false, name + ": the table said " + fair::RollText(dice) + ", its seed gives " + fair::RollText(rolled)};
    }
    // Only a round that passed both tests gets here, so a failed one leaves the held seed as it
    // was; an earlier round does not move it back.
    if (later) {
        held->index = place.index;
        held->seed = seed;
    }
    ++verified_;
    return {true, true, {}};
}

}  // namespace protocol::live
