// A player's own check of the rolls, as anyone could write it from the published rule alone:
// play rounds on the real server, have it reveal the seed, and recompute every roll.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ServerTestSupport.h"

namespace {

using namespace server_test;

using Bytes = std::vector<unsigned char>;

std::string Hex(const unsigned char* bytes, std::size_t size) {
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

Bytes Unhex(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string Sha256Hex(const Bytes& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    return Hex(digest, size);
}

// D(n, k) = HMAC-SHA-256(key = S, message = C ":" n ":" k); bytes of 252 and over are skipped,
// the first three others give b mod 6 + 1.
std::vector<int> DiceOf(const Bytes& serverSeed, const std::string& clientSeed, std::int64_t nonce) {
    std::vector<int> dice;
    for (int k = 0; dice.size() < 3; ++k) {
        const std::string message = clientSeed + ":" + std::to_string(nonce) + ":" + std::to_string(k);
        unsigned char block[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        HMAC(EVP_sha256(), serverSeed.data(), static_cast<int>(serverSeed.size()),
             reinterpret_cast<const unsigned char*>(message.data()), message.size(), block, &size);
        for (unsigned int i = 0; i < size && dice.size() < 3; ++i) {
            if (block[i] < 252) dice.push_back(block[i] % 6 + 1);
        }
    }
    return dice;
}

struct PlayedRound {
    std::int64_t nonce;
    std::vector<int> dice;
};

// What the player holds of one seed: its commitment and client seed, and the rounds it rolled.
struct Held {
    std::string commitment;
    std::string clientSeed;
    std::vector<PlayedRound> rounds;
};

class FairCheck : public ::testing::Test {
protected:
    LiveServer live{kDiceFromSeeds};
    std::int64_t balance = 0;

    void Play(Held& held, int rounds) {
        for (int i = 0; i < rounds; ++i) {
            // Bets on several kinds of type, so that rounds win and lose.
            const Answer answer = live.Send(RoundBody("checker", balance, {{rules::big, 1'000}, {i % 52, 1'000}}));
            ASSERT_EQ(answer.status, 200) << answer.body;
            balance = answer.Int("user_money");
            const rapidjson::Value& fair = answer.Data()["fair"];
            ASSERT_TRUE(fair.IsObject()) << answer.body;
            EXPECT_EQ(fair["commitment"].GetString(), held.commitment);
            EXPECT_EQ(fair["client_seed"].GetString(), held.clientSeed);
            const std::int64_t nonce = fair["nonce"].GetInt64();
            EXPECT_EQ(nonce, static_cast<std::int64_t>(held.rounds.size()));  // follows on
            std::vector<int> dice;
            for (const auto& face : answer.Data()["dice"].GetArray()) dice.push_back(face.GetInt());
            held.rounds.push_back({nonce, dice});
        }
    }

    // Reveals the seed, checks it against everything held, and returns what is held of the next.
    Held RevealAndVerify(const Held& held, const std::string& nextClientSeed) {
        const Answer answer = live.Send(FairBody("checker", nextClientSeed));
        EXPECT_EQ(answer.status, 200) << answer.body;
        if (answer.status != 200) return {};
        const rapidjson::Value& previous = answer.Data()["previous"];
        const std::string serverSeedHex = previous["server_seed"].GetString();
        EXPECT_EQ(serverSeedHex.size(), 64U);
        const Bytes serverSeed = Unhex(serverSeedHex);
        EXPECT_EQ(Sha256Hex(serverSeed), held.commitment);
        EXPECT_EQ(previous["commitment"].GetString(), held.commitment);
        EXPECT_EQ(previous["client_seed"].GetString(), held.clientSeed);
        EXPECT_EQ(previous["rounds"].GetInt64(), static_cast<std::int64_t>(held.rounds.size()));
        for (const PlayedRound& round : held.rounds) {
            EXPECT_EQ(DiceOf(serverSeed, held.clientSeed, round.nonce), round.dice) << "round " << round.nonce;
        }

        const rapidjson::Value& current = answer.Data()["current"];
        EXPECT_EQ(current["client_seed"].GetString(), nextClientSeed);
        EXPECT_EQ(current["nonce"].GetInt64(), 0);
        EXPECT_NE(current["commitment"].GetString(), held.commitment);
        return {current["commitment"].GetString(), nextClientSeed, {}};
    }
};

TEST_F(FairCheck, EveryRollOfTheRealServerIsTheOneItsRevealedSeedGives) {
    const Answer login = live.Send(LoginBody("checker"));
    ASSERT_EQ(login.status, 200) << login.body;
    balance = login.Int("user_money");
    const rapidjson::Value& fair = login.Data()["fair"];
    ASSERT_TRUE(fair.IsObject()) << login.body;
    ASSERT_EQ(fair["nonce"].GetInt64(), 0);
    Held held{fair["commitment"].GetString(), fair["client_seed"].GetString(), {}};

    Play(held, 40);
    Held next = RevealAndVerify(held, "the player's own seed");
    Play(next, 20);
    (void)RevealAndVerify(next, "~ another one ~");
}

}  // namespace
