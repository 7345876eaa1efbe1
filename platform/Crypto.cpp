/*
 * Turns bytes into digests, ciphertext, random values and text, mostly through OpenSSL. The AES,
 * SHA-256 and HMAC algorithms are fetched once and shared, while the hash, HMAC and random
 * generator contexts belong to one thread each and are used again from call to call; a cipher
 * context is made anew for each message. Failures go two ways: a wrong argument size or a failing
 * library call throws, while text or ciphertext that does not decode gives an empty optional. The
 * UUIDs draw on the same random source as the keys' bytes, and a timed one is a random one partly
 * overwritten.
 */
#include "platform/Crypto.h"

// MD5's own three calls are deprecated in OpenSSL 3 but kept: see Md5 below.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/params.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {
namespace {

// This and the deleters below let a unique_ptr give each OpenSSL object back through the free
// function of its own kind, also when a later step throws.
struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};
struct RandFree {
    void operator()(EVP_RAND* rand) const { EVP_RAND_free(rand); }
};
struct RandCtxFree {
    void operator()(EVP_RAND_CTX* ctx) const { EVP_RAND_CTX_free(ctx); }
};

// Being noreturn, it lets callers go on after a check as if the call had succeeded.
[[noreturn]] void Fail(const char* what) {
    throw std::runtime_error(std::string("OpenSSL: ") + what + " failed");
}

// Stops a null from OpenSSL before a unique_ptr takes it, so the owners built on this hold a real
// object.
template <typename T>
T* Require(T* pointer, const char* what) {
    if (pointer == nullptr) Fail(what);
    return pointer;
}

// OpenSSL counts in int; longer inputs go through in slices of this size.
constexpr std::size_t MaxSlice = std::size_t{1} << 30;

// The first call fetches all three sizes, whichever is asked for; the statics keep ownership, so
// callers must not free the result. The default case takes any other size as 32 bytes, which is
// right only because NewAesContext has checked the size before.
const EVP_CIPHER* FetchedAesCbc(std::size_t keySize) {
    static const std::unique_ptr<EVP_CIPHER, CipherFree> aes128{
        Require(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr), "AES-128-CBC fetch")};
    static const std::unique_ptr<EVP_CIPHER, CipherFree> aes192{
        Require(EVP_CIPHER_fetch(nullptr, "AES-192-CBC", nullptr), "AES-192-CBC fetch")};
    static const std::unique_ptr<EVP_CIPHER, CipherFree> aes256{
        Require(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr), "AES-256-CBC fetch")};
    switch (keySize) {
        case 16:
            return aes128.get();
        case 24:
            return aes192.get();
        default:
            return aes256.get();
    }
}

// The sizes are checked here because OpenSSL gets the key and iv as bare pointers and would read
// past the end of shorter ones.
std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> NewAesContext(ByteView key, ByteView iv,
                                                             bool encrypt) {
    if (!IsAesKeySize(key.size()))
        throw std::invalid_argument("AES key must be 16, 24 or 32 bytes");
    if (iv.size() != AesBlockSize) throw std::invalid_argument("AES iv must be 16 bytes");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx{
        Require(EVP_CIPHER_CTX_new(), "cipher context")};
    if (EVP_CipherInit_ex2(ctx.get(), FetchedAesCbc(key.size()), key.data(), iv.data(),
                           encrypt ? 1 : 0, nullptr) != 1) {
        Fail("AES init");
    }
    return ctx;
}

// Runs the whole input through an initialised context; false when the final step refuses it.
bool RunCipher(EVP_CIPHER_CTX* ctx, ByteView input, Bytes& output) {
    // Padding can add up to a whole block: 16 bytes of plain text become 32. The surplus is cut
    // off at the end.
    output.resize(input.size() + AesBlockSize);
    std::size_t written = 0;
    // The context carries the chaining and any partial block from slice to slice, so where the
    // input is cut does not change the output. An empty input skips the loop, and the final step
    // alone writes the padding block.
    for (std::size_t offset = 0; offset < input.size(); offset += MaxSlice) {
        const std::size_t slice = std::min(MaxSlice, input.size() - offset);
        int length = 0;
        if (EVP_CipherUpdate(ctx, output.data() + written, &length, input.data() + offset,
                             static_cast<int>(slice)) != 1) {
            return false;
        }
        written += static_cast<std::size_t>(length);
    }
    int length = 0;
    // Encrypting, this writes the padded last block; decrypting, it checks the padding and removes
    // it. For 20 bytes of plain text the loop writes 16 and this step 16, so the output shrinks
    // from 36 to 32.
    if (EVP_CipherFinal_ex(ctx, output.data() + written, &length) != 1) return false;
    output.resize(written + static_cast<std::size_t>(length));
    return true;
}

// One generator for each thread, since its state changes with every request and would otherwise
// need a lock. It is made at the thread's first use and freed when the thread ends.
EVP_RAND_CTX* ThreadDrbg() {
    thread_local const std::unique_ptr<EVP_RAND_CTX, RandCtxFree> drbg = [] {
        const std::unique_ptr<EVP_RAND, RandFree> rand{
            Require(EVP_RAND_fetch(nullptr, "HASH-DRBG", nullptr), "HASH-DRBG fetch")};
        // No parent: the generator seeds itself from the operating system's entropy source.
        std::unique_ptr<EVP_RAND_CTX, RandCtxFree> ctx{
            Require(EVP_RAND_CTX_new(rand.get(), nullptr), "DRBG context")};
        // A writable array because the parameter takes a char*; the size 0 beside it tells OpenSSL
        // to measure the string.
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end(),
        };
        // Asks for 256 bits of strength, which the requests in SecureRandom must not exceed, with
        // no personalisation string.
        if (EVP_RAND_instantiate(ctx.get(), 256, 0, nullptr, 0, params) != 1)
            Fail("DRBG instantiate");
        return ctx;
    }();
    return drbg.get();
}

// Fetched once, and a context a thread used again: OpenSSL's one-shot SHA256() and HMAC() look
// the algorithm up on every call under a lock all threads share, and a new context counts
// references on the shared algorithm; on a busy server either costs several times the hashing.
EVP_MD_CTX* Sha256Context() {
    static const std::unique_ptr<EVP_MD, MdFree> md{Require(EVP_MD_fetch(nullptr, "SHA256", nullptr), "SHA256 fetch")};
    thread_local const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx{Require(EVP_MD_CTX_new(), "SHA256 context")};
    // Starting afresh on every call clears whatever the last message left, even one that failed
    // midway. A caller must finish its digest before asking again on the same thread, as it would
    // get the same context.
    if (EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr) != 1) Fail("SHA256 init");
    return ctx.get();
}

// The digest is set once, when the thread's context is made, and stays with it; HmacSha256 starts
// each message with EVP_MAC_init.
EVP_MAC_CTX* HmacSha256Context() {
    static const std::unique_ptr<EVP_MAC, MacFree> hmac{Require(EVP_MAC_fetch(nullptr, "HMAC", nullptr), "HMAC fetch")};
    thread_local const std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx = [] {
        std::unique_ptr<EVP_MAC_CTX, MacCtxFree> made{Require(EVP_MAC_CTX_new(hmac.get()), "HMAC context")};
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (EVP_MAC_CTX_set_params(made.get(), params) != 1) Fail("HMAC digest");
        return made;
    }();
    return ctx.get();
}

constexpr char HexDigits[] = "0123456789abcdef";

}  // namespace

// The direct calls, not EVP: for a short text EVP's provider dispatch costs as much as the
// digest itself (about 550 ns against 310 ns for 64 bytes here).
Md5Digest Md5(ByteView data) {
    // The state lives on the stack, so threads share nothing here.
    MD5_CTX ctx;
    Md5Digest digest{};
    if (MD5_Init(&ctx) != 1 || MD5_Update(&ctx, data.data(), data.size()) != 1 ||
        MD5_Final(digest.data(), &ctx) != 1) {
        Fail("MD5");
    }
    return digest;
}

Sha256Digest Sha256(ByteView data) {
    Sha256Digest digest{};
    unsigned int length = 0;
    EVP_MD_CTX* ctx = Sha256Context();
    // Final reports how much it wrote; anything but 32 bytes counts as a failure rather than
    // leaving part of the digest zero.
    if (EVP_DigestUpdate(ctx, data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx, digest.data(), &length) != 1 || length != digest.size()) {
        Fail("SHA-256");
    }
    return digest;
}

Sha256Digest HmacSha256(ByteView key, ByteView data) {
    Sha256Digest digest{};
    std::size_t length = 0;
    EVP_MAC_CTX* ctx = HmacSha256Context();
    if (EVP_MAC_init(ctx, key.data(), key.size(), nullptr) != 1 ||
        EVP_MAC_update(ctx, data.data(), data.size()) != 1 ||
        EVP_MAC_final(ctx, digest.data(), &length, digest.size()) != 1 || length != digest.size()) {
        Fail("HMAC-SHA-256");
    }
    return digest;
}

Bytes Pbkdf2HmacSha512(ByteView password, ByteView salt, int iterations, std::size_t length) {
    if (iterations < 1) throw std::invalid_argument("PBKDF2 needs at least one iteration");
    // OpenSSL takes these lengths as int, so they are checked before the casts below could change
    // them.
    if (password.size() > INT_MAX || salt.size() > INT_MAX || length > INT_MAX) {
        throw std::invalid_argument("PBKDF2 input too long");
    }
    Bytes key(length);
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                          static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha512(),
                          static_cast<int>(length), key.data()) != 1) {
        Fail("PBKDF2");
    }
    return key;
}

// The result holds the ciphertext alone; the caller must keep the iv to decrypt it.
Bytes AesCbcEncrypt(ByteView key, ByteView iv, ByteView plain) {
    const auto ctx = NewAesContext(key, iv, true);
    Bytes output;
    if (!RunCipher(ctx.get(), plain, output)) Fail("AES encrypt");
    return output;
}

// The context comes first, so a wrong key or iv size throws even when the ciphertext is bad too.
// Empty input is refused because padding makes even an empty text one block long. A result means
// that the padding checked, not that the key was the right one: another key can pass by chance.
std::optional<Bytes> AesCbcDecrypt(ByteView key, ByteView iv, ByteView cipher) {
    const auto ctx = NewAesContext(key, iv, false);
    if (cipher.empty() || cipher.size() % AesBlockSize != 0) return std::nullopt;
    Bytes output;
    if (!RunCipher(ctx.get(), cipher, output)) return std::nullopt;
    return output;
}

void SecureRandom(std::span<std::uint8_t> out) {
    EVP_RAND_CTX* drbg = ThreadDrbg();
    std::size_t maxRequest = 0;
    // The generator limits how much one request may ask for, so the limit is read first and the
    // loop keeps to it. A limit of 0 has to fail here, as the loop would never advance.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_size_t(OSSL_RAND_PARAM_MAX_REQUEST, &maxRequest),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_RAND_CTX_get_params(drbg, params) != 1 || maxRequest == 0) Fail("DRBG max request");
    for (std::size_t offset = 0; offset < out.size(); offset += maxRequest) {
        const std::size_t slice = std::min(maxRequest, out.size() - offset);
        if (EVP_RAND_generate(drbg, out.data() + offset, slice, 256, 0, nullptr, 0) != 1)
            Fail("DRBG generate");
    }
}

Bytes SecureRandomBytes(std::size_t size) {
    Bytes bytes(size);
    SecureRandom(bytes);
    return bytes;
}

// The high half of each byte comes first: 0xAF gives "af".
std::string HexText(ByteView bytes) {
    std::string text(2 * bytes.size(), '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = HexDigits[bytes[i] >> 4];
        text[2 * i + 1] = HexDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Each pair is high * 16 + low, so "fF" gives 15 * 16 + 15 = 255. One bad character discards the
// whole result, while an empty text gives empty bytes, not none.
std::optional<Bytes> BytesFromHex(std::string_view hex) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::string NewUuid() {
    std::array<std::uint8_t, 16> bytes{};
    SecureRandom(bytes);
    // The version goes in the high half of byte 6: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The variant sets the top two bits of byte 8 to 10, so 0xFF becomes 0xBF and the fourth group
    // starts with 8, 9, a or b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A dash goes before these bytes: 32 digits and 4 dashes make the 36 characters reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(HexDigits[bytes[i] >> 4]);
        text.push_back(HexDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// Starts from a random UUID and overwrites the time and version digits, so the variant and the
// remaining random digits stay as NewUuid made them.
std::string NewTimedUuid(std::int64_t unixMillis) {
    std::string text = NewUuid();
    char stamp[13];
    // The mask keeps 48 bits, so there are exactly 12 digits and the closing NUL fills the array.
    std::snprintf(stamp, sizeof stamp, "%012llx", static_cast<unsigned long long>(unixMillis) & 0xFFFFFFFFFFFFULL);
    // The stamp is split around the dash at index 8: 1700000000000 gives "018bcfe56800", which
    // reads "018bcfe5-6800" in the text.
    text.replace(0, 8, stamp, 8);
    text.replace(9, 4, stamp + 8, 4);
    text[14] = '7';
    return text;
}

// Looks no further than the length, the first two dashes, the version digit and the time digits;
// upper-case hex there is refused. Twelve digits are 48 bits, so the sum cannot overflow.
std::optional<std::int64_t> TimedUuidMillis(std::string_view uuid) {
    if (uuid.size() != 36 || uuid[8] != '-' || uuid[13] != '-' || uuid[14] != '7') return std::nullopt;
    std::int64_t millis = 0;
    for (std::size_t i = 0; i < 13; ++i) {
        if (i == 8) continue;
        const char c = uuid[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        millis = millis * 16 + digit;
    }
    return millis;
}

std::string Base64Encode(ByteView data) {
    // A multiple of 3, so padding can arise in the last slice alone; the 2^30 characters a full
    // slice gives still fit the int returned.
    constexpr std::size_t slice = 3 * (std::size_t{1} << 28);
    std::string text;
    // The extra character is for the NUL that EVP_EncodeBlock writes after its text: 4 bytes need
    // 8 + 1. The resize after the loop drops it.
    text.resize((data.size() + 2) / 3 * 4 + 1);
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < data.size(); offset += slice) {
        const std::size_t length = std::min(slice, data.size() - offset);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + written),
                            data.data() + offset, static_cast<int>(length)));
    }
    text.resize(written);
    return text;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The text is a multiple of 4 long, so a non-empty one has a character before the last.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const auto isAlphabet = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/';
    };
    // Checked here because EVP_DecodeBlock itself skips whitespace at the ends. An "=" before the
    // padding fails too: "AB=C" counts no padding, so its "=" is outside the alphabet.
    if (!std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), isAlphabet)) {
        return std::nullopt;
    }
    constexpr std::size_t slice = 4 * (std::size_t{1} << 28);
    Bytes bytes(text.size() / 4 * 3);
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < text.size(); offset += slice) {
        const std::size_t length = std::min(slice, text.size() - offset);
        const int decoded = EVP_DecodeBlock(
            bytes.data() + written, reinterpret_cast<const unsigned char*>(text.data() + offset),
            static_cast<int>(length));
        if (decoded < 0) return std::nullopt;
        written += static_cast<std::size_t>(decoded);
    }
    // EVP_DecodeBlock counts padding as zero bytes: "QQ==" decodes to 3 bytes, and taking off 2
    // leaves the single "A".
    bytes.resize(written - padding);
    return bytes;
}

}  // namespace platform
