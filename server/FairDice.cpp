/*
 * Derives dice from a server seed, a client seed and a nonce, so that whoever holds all three can
 * work out the same roll again. Commitment gives the SHA-256 of the server seed as text, against
 * which a seed shown later can be checked. Dice asks Block for one HMAC digest after another and
 * DiceFromBlocks turns their bytes into faces. The OpenSSL contexts belong to the thread and are
 * used again by its next call, so one computation must finish before the same thread begins
 * another.
 */
#include "server/FairDice.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace server::fair {

namespace {

struct MdFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// Turns OpenSSL's null result into an exception before a smart pointer takes the object; ownership
// stays with the caller.
template <class T>
T* Require(T* made, const char* what) {
    if (made == nullptr) throw std::runtime_error(std::string(what) + " failed");
    return made;
}

// Fetched once, and a context a thread used again: OpenSSL's one-shot SHA256() and HMAC() look
// the algorithm up on every call under a lock all threads share, and a new context counts
// references on the shared algorithm; on a busy server either costs several times the hashing.
EVP_MD_CTX* Sha256() {
    static const std::unique_ptr<EVP_MD, MdFree> md{Require(EVP_MD_fetch(nullptr, "SHA256", nullptr), "SHA256 fetch")};
    thread_local const std::unique_ptr<EVP_MD_CTX, MdContextFree> context{
        Require(EVP_MD_CTX_new(), "SHA256 context")};
    // Starting anew on each call drops whatever an earlier digest left in the context, even one
    // that failed halfway.
    if (EVP_DigestInit_ex2(context.get(), md.get(), nullptr) != 1) throw std::runtime_error("SHA256 init");
    return context.get();
}

EVP_MAC_CTX* HmacSha256() {
    static const std::unique_ptr<EVP_MAC, MacFree> hmac{Require(EVP_MAC_fetch(nullptr, "HMAC", nullptr), "HMAC fetch")};
    // The lambda sets the digest before the context is kept, so a failure there frees it and the
    // thread's next call tries again. The context has no key yet; Block gives it one through
    // EVP_MAC_init.
    thread_local const std::unique_ptr<EVP_MAC_CTX, MacContextFree> context = [] {
        std::unique_ptr<EVP_MAC_CTX, MacContextFree> made{Require(EVP_MAC_CTX_new(hmac.get()), "HMAC context")};
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (EVP_MAC_CTX_set_params(made.get(), params) != 1) throw std::runtime_error("HMAC digest");
        return made;
    }();
    return context.get();
}

}  // namespace

bool IsClientSeed(std::string_view seed) {
    if (seed.empty() || seed.size() > kMaxClientSeedBytes) return false;
    for (char c : seed) {
        // Printable ASCII only. Bytes from 0x80 up are refused whether char is signed (negative,
        // below 0x20) or unsigned (above 0x7e).
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

std::string Commitment(platform::ByteView serverSeed) {
    Digest digest{};
    unsigned int length = 0;
    EVP_MD_CTX* sha256 = Sha256();
    if (EVP_DigestUpdate(sha256, serverSeed.data(), serverSeed.size()) != 1 ||
        EVP_DigestFinal_ex(sha256, digest.data(), &length) != 1 || length != digest.size()) {
        throw std::runtime_error("SHA-256 failed");
    }
    return platform::HexText(digest);
}

Digest Block(platform::ByteView serverSeed, std::string_view clientSeed, std::int64_t nonce, int k) {
    // Client seed "abc", nonce 7 and k 0 give "abc:7:0". A client seed may itself hold colons, yet
    // the message stays unambiguous, since the last two fields are plain numbers. Changing this
    // layout changes every roll derived from the same seeds.
    std::string message;
    message.reserve(clientSeed.size() + 24);
    message += clientSeed;
    message += ':';
    message += std::to_string(nonce);
    message += ':';
    message += std::to_string(k);
    Digest digest{};
    std::size_t length = 0;
    EVP_MAC_CTX* hmac = HmacSha256();
    // The server seed is the HMAC key, set again for each block because the thread's context may
    // last have served another seed.
    if (EVP_MAC_init(hmac, serverSeed.data(), serverSeed.size(), nullptr) != 1 ||
        EVP_MAC_update(hmac, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1 ||
        EVP_MAC_final(hmac, digest.data(), &length, digest.size()) != 1 || length != digest.size()) {
        throw std::runtime_error("HMAC-SHA-256 failed");
    }
    return digest;
}

// Takes bytes in order and skips those from 252 up, which would favour low faces. Bytes 252, 0, 5,
// 13 give the roll 1, 6, 2.
Roll DiceFromBlocks(const std::function<Digest(int k)>& block) {
    Roll roll{};
    std::size_t accepted = 0;
    // A further block is asked for only when the digests so far held fewer than three usable
    // bytes.
    for (int k = 0; accepted < roll.size(); ++k) {
        for (std::uint8_t b : block(k)) {
            if (b >= 252) continue;
            roll[accepted++] = b % 6 + 1;
            // Stops inside the digest, as the next usable byte would be written past the end of
            // the roll.
            if (accepted == roll.size()) break;
        }
    }
    return roll;
}

Roll Dice(platform::ByteView serverSeed, std::string_view clientSeed, std::int64_t nonce) {
    return DiceFromBlocks([&](int k) { return Block(serverSeed, clientSeed, nonce, k); });
}

std::string NewServerSeed() { return platform::AsText(platform::SecureRandomBytes(kServerSeedBytes)); }

std::string NewClientSeed() { return platform::HexText(platform::SecureRandomBytes(8)); }

}  // namespace server::fair
