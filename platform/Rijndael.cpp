/*
 * Encrypts and decrypts single 16-byte blocks with Rijndael. Tables built at compile time join the
 * S-box to the column mixing, so a column of an inner round costs four lookups and a few XORs. The
 * constructor expands the key into one schedule for each direction; the block methods only read
 * them, so one object serves any number of blocks. Joining blocks into a longer message is left to
 * the caller.
 */
#include "platform/Rijndael.h"

#include <stdexcept>

namespace platform {
namespace {

using Word = std::uint32_t;

// Doubles x in the field GF(2^8). A bit shifted out at the top is folded back in with 0x1B: 0x80
// becomes 0x1B, while 0x57 simply becomes 0xAE.
constexpr std::uint8_t Xtime(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) != 0 ? 0x1B : 0x00));
}

// Multiplies in the same field by doubling and adding, where adding is XOR: 0x57 times 3 is 0x57 ^
// 0xAE = 0xF9.
constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
    std::uint8_t product = 0;
    while (b != 0) {
        if ((b & 1) != 0) product ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return product;
}

struct Tables {
    std::array<std::uint8_t, 256> sbox{};
    std::array<std::uint8_t, 256> inverseSbox{};
    std::array<std::array<Word, 256>, 4> encrypt{};
    std::array<std::array<Word, 256>, 4> decrypt{};
    // Indexed from 1, as the key schedule counts; entry 0 is not used.
    std::array<std::uint8_t, 11> rcon{};
};

constexpr Word Pack(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return (Word{b0} << 24) | (Word{b1} << 16) | (Word{b2} << 8) | Word{b3};
}

constexpr Word RotateRight8(Word w) {
    return (w >> 8) | (w << 24);
}

constexpr Tables MakeTables() {
    Tables t;
    // Inverses through powers of the generator 3: a search of every pair would exceed some
    // compilers' limit on constant evaluation.
    std::array<std::uint8_t, 255> power{};
    std::array<std::uint8_t, 256> logarithm{};
    power[0] = 1;
    for (std::size_t k = 1; k < power.size(); ++k) power[k] = Multiply(power[k - 1], 3);
    for (std::size_t k = 0; k < power.size(); ++k) logarithm[power[k]] = static_cast<std::uint8_t>(k);
    for (int x = 0; x < 256; ++x) {
        // As 3^255 is 1, the inverse of 3^n is 3^(255 - n). The remainder matters for x = 1: its
        // logarithm is 0, and index 255 would lie past the end of power. Zero has no inverse and
        // stands for itself.
        const std::uint8_t inverse =
            x == 0 ? 0 : power[(255 - logarithm[static_cast<std::size_t>(x)]) % 255];
        std::uint8_t s = inverse;
        // XORs the inverse with itself rotated left by 1 to 4 bits, then with 0x63. For x = 1 that
        // is 0x1F ^ 0x63 = 0x7C; for x = 0 it is 0x63.
        for (int shift = 1; shift <= 4; ++shift) {
            s ^= static_cast<std::uint8_t>((inverse << shift) | (inverse >> (8 - shift)));
        }
        s ^= 0x63;
        t.sbox[static_cast<std::size_t>(x)] = s;
        t.inverseSbox[s] = static_cast<std::uint8_t>(x);
    }
    for (std::size_t x = 0; x < 256; ++x) {
        const std::uint8_t s = t.sbox[x];
        const std::uint8_t i = t.inverseSbox[x];
        // One entry is what a byte in row 0 adds to its whole mixed column, S-box included. The
        // same byte one row lower adds the same four values moved down by one, hence the rotations
        // below.
        t.encrypt[0][x] = Pack(Multiply(s, 2), s, s, Multiply(s, 3));
        t.decrypt[0][x] = Pack(Multiply(i, 14), Multiply(i, 9), Multiply(i, 13), Multiply(i, 11));
        for (std::size_t k = 1; k < 4; ++k) {
            t.encrypt[k][x] = RotateRight8(t.encrypt[k - 1][x]);
            t.decrypt[k][x] = RotateRight8(t.decrypt[k - 1][x]);
        }
    }
    std::uint8_t r = 1;
    // Doubling from 1 gives 1, 2, 4 and so on to 0x80, then 0x1B and 0x36.
    for (std::size_t k = 1; k < t.rcon.size(); ++k, r = Xtime(r)) t.rcon[k] = r;
    return t;
}

constexpr Tables T = MakeTables();

// Byte 0 is the most significant one, matching Pack, so Load and Store give the same result on any
// host byte order.
constexpr std::uint8_t Byte(Word w, int index) {
    return static_cast<std::uint8_t>(w >> (24 - 8 * index));
}

constexpr Word SubWord(Word w) {
    return Pack(T.sbox[Byte(w, 0)], T.sbox[Byte(w, 1)], T.sbox[Byte(w, 2)], T.sbox[Byte(w, 3)]);
}

Word Load(const std::uint8_t* p) {
    return Pack(p[0], p[1], p[2], p[3]);
}

void Store(Word w, std::uint8_t* p) {
    for (int i = 0; i < 4; ++i) p[i] = Byte(w, i);
}

// Column c of a round: byte r of the result comes from column c + shift[r].
inline Word RoundColumn(const std::array<std::array<Word, 256>, 4>& table, Word a, Word b, Word c, Word d,
                        Word key) {
    return table[0][Byte(a, 0)] ^ table[1][Byte(b, 1)] ^ table[2][Byte(c, 2)] ^ table[3][Byte(d, 3)] ^ key;
}

// The last round has no column mixing, so it uses the plain S-box in place of the joined tables.
inline Word FinalColumn(const std::array<std::uint8_t, 256>& box, Word a, Word b, Word c, Word d, Word key) {
    return Pack(box[Byte(a, 0)], box[Byte(b, 1)], box[Byte(c, 2)], box[Byte(d, 3)]) ^ key;
}

}  // namespace

Rijndael::Rijndael(std::span<const std::uint8_t> key) {
    if (!IsValidKeySize(key.size())) {
        throw std::invalid_argument("Rijndael key must be 16, 20, 24, 28 or 32 bytes");
    }
    // A 16-byte key has 4 words and gives 10 rounds and 44 round-key words; a 32-byte key has 8
    // and gives 14 rounds and 60 words.
    const std::size_t nk = key.size() / 4;
    rounds_ = static_cast<int>(nk) + 6;
    const std::size_t words = 4 * (static_cast<std::size_t>(rounds_) + 1);

    for (std::size_t i = 0; i < nk; ++i) encryptKeys_[i] = Load(key.data() + 4 * i);
    for (std::size_t i = nk; i < words; ++i) {
        Word temp = encryptKeys_[i - 1];
        // The first word of each key-length group is rotated by a byte, put through the S-box and
        // given a round constant.
        if (i % nk == 0) {
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (Word{T.rcon[i / nk]} << 24);
        } else if (nk > 6 && i % nk == 4) {
            // Keys of 28 and 32 bytes need this extra substitution in the middle of a group;
            // shorter ones never come here.
            temp = SubWord(temp);
        }
        encryptKeys_[i] = encryptKeys_[i - nk] ^ temp;
    }

    // Round keys in reverse order, the inner ones through InvMixColumns.
    for (std::size_t round = 0; round <= static_cast<std::size_t>(rounds_); ++round) {
        const std::size_t from = 4 * (static_cast<std::size_t>(rounds_) - round);
        for (std::size_t c = 0; c < 4; ++c) {
            const Word w = encryptKeys_[from + c];
            const bool inner = round != 0 && round != static_cast<std::size_t>(rounds_);
            // The decrypt tables begin with the inverse S-box. Looking up through the S-box first
            // cancels that, and only the inverse column mixing is left.
            decryptKeys_[4 * round + c] =
                inner ? T.decrypt[0][T.sbox[Byte(w, 0)]] ^ T.decrypt[1][T.sbox[Byte(w, 1)]] ^
                            T.decrypt[2][T.sbox[Byte(w, 2)]] ^ T.decrypt[3][T.sbox[Byte(w, 3)]]
                      : w;
        }
    }
}

void Rijndael::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    const Word* k = encryptKeys_.data();
    // The whole block is read before any output is stored, so in and out may be the same buffer.
    Word s0 = Load(in) ^ k[0], s1 = Load(in + 4) ^ k[1], s2 = Load(in + 8) ^ k[2],
         s3 = Load(in + 12) ^ k[3];
    for (int round = 1; round < rounds_; ++round) {
        k += 4;
        const Word t0 = RoundColumn(T.encrypt, s0, s1, s2, s3, k[0]);
        const Word t1 = RoundColumn(T.encrypt, s1, s2, s3, s0, k[1]);
        const Word t2 = RoundColumn(T.encrypt, s2, s3, s0, s1, k[2]);
        const Word t3 = RoundColumn(T.encrypt, s3, s0, s1, s2, k[3]);
        // Each new column draws on all four old ones, so none may be replaced before the four are
        // done.
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    k += 4;
    Store(FinalColumn(T.sbox, s0, s1, s2, s3, k[0]), out);
    Store(FinalColumn(T.sbox, s1, s2, s3, s0, k[1]), out + 4);
    Store(FinalColumn(T.sbox, s2, s3, s0, s1, k[2]), out + 8);
    Store(FinalColumn(T.sbox, s3, s0, s1, s2, k[3]), out + 12);
}

void Rijndael::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
    const Word* k = decryptKeys_.data();
    Word s0 = Load(in) ^ k[0], s1 = Load(in + 4) ^ k[1], s2 = Load(in + 8) ^ k[2],
         s3 = Load(in + 12) ^ k[3];
    for (int round = 1; round < rounds_; ++round) {
        k += 4;
        // The columns are taken in the order 0, 3, 2, 1 where encryption takes 0, 1, 2, 3: the
        // rows shift back the other way.
        const Word t0 = RoundColumn(T.decrypt, s0, s3, s2, s1, k[0]);
        const Word t1 = RoundColumn(T.decrypt, s1, s0, s3, s2, k[1]);
        const Word t2 = RoundColumn(T.decrypt, s2, s1, s0, s3, k[2]);
        const Word t3 = RoundColumn(T.decrypt, s3, s2, s1, s0, k[3]);
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    k += 4;
    Store(FinalColumn(T.inverseSbox, s0, s3, s2, s1, k[0]), out);
    Store(FinalColumn(T.inverseSbox, s1, s0, s3, s2, k[1]), out + 4);
    Store(FinalColumn(T.inverseSbox, s2, s1, s0, s3, k[2]), out + 8);
    Store(FinalColumn(T.inverseSbox, s3, s2, s1, s0, k[3]), out + 12);
}

}  // namespace platform
