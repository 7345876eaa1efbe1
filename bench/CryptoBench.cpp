// Md5Sum against the bare digest it wraps (goal: within 1.5x, hex text included), and the
// game's own Rijndael in CBC mode against OpenSSL's AES-256-CBC over 1 MiB. platform::Md5 and
// platform::AesCbc* are OpenSSL's EVP calls with nothing added but a reused context.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "platform/Crypto.h"
#include "protocol/Functions.h"
#include "protocol/PaddedCbcCipher.h"

namespace {

// Times each digest or cipher beside its counterpart on identical input, so the ratio within a
// pair is what matters. Key, IV and the 1 MiB plaintext are random but drawn once at start-up,
// then shared by the four cipher benchmarks. DoNotOptimize keeps the compiler from dropping a
// result that nothing reads.
const std::string Text64(64, 'x');
constexpr std::size_t MiB = std::size_t{1} << 20;
const platform::Bytes Key32 = platform::SecureRandomBytes(32);
const platform::Bytes Iv = platform::SecureRandomBytes(16);
const platform::Bytes Plain = platform::SecureRandomBytes(MiB);

void BM_OpenSslMd5_64Bytes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::Md5(platform::AsBytes(Text64)));
}
BENCHMARK(BM_OpenSslMd5_64Bytes);

void BM_Md5Sum_64Bytes(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(OrvandaApi::Functions::Md5Sum(Text64));
}
BENCHMARK(BM_Md5Sum_64Bytes);

void BM_OpenSslAes256CbcEncrypt_1MiB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::AesCbcEncrypt(Key32, Iv, Plain));
    // Counts plaintext bytes: 50 iterations report 50 MiB, which the library divides by the
    // elapsed time to give a rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MiB));
}
BENCHMARK(BM_OpenSslAes256CbcEncrypt_1MiB);

void BM_RijndaelCbcEncrypt256_1MiB(benchmark::State& state) {
    // Built outside the loop, so its construction is not timed, while AesCbcEncrypt is handed key
    // and IV on every iteration.
    const crypto::PaddedCbcCipher cipher(true, Key32, Iv);
    for (auto _ : state) benchmark::DoNotOptimize(cipher.ProcessFinal(Plain));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MiB));
}
BENCHMARK(BM_RijndaelCbcEncrypt256_1MiB);

void BM_OpenSslAes256CbcDecrypt_1MiB(benchmark::State& state) {
    // Encrypted before the loop starts, so only decryption is timed.
    const platform::Bytes cipher = platform::AesCbcEncrypt(Key32, Iv, Plain);
    for (auto _ : state) benchmark::DoNotOptimize(platform::AesCbcDecrypt(Key32, Iv, cipher));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MiB));
}
BENCHMARK(BM_OpenSslAes256CbcDecrypt_1MiB);

void BM_RijndaelCbcDecrypt256_1MiB(benchmark::State& state) {
    // The ciphertext comes from this same cipher, with true for encrypting; false below makes the
    // decrypter.
    const platform::Bytes cipher = crypto::PaddedCbcCipher(true, Key32, Iv).ProcessFinal(Plain);
    const crypto::PaddedCbcCipher decrypter(false, Key32, Iv);
    for (auto _ : state) benchmark::DoNotOptimize(decrypter.ProcessFinal(cipher));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MiB));
}
BENCHMARK(BM_RijndaelCbcDecrypt256_1MiB);

}  // namespace

BENCHMARK_MAIN();
