// Published block-cipher vectors, in hex as printed, shared by the platform and protocol tests.
#pragma once

namespace testing_support {

struct CipherVector {
    const char* key;
    const char* cipher;
};

// NIST SP 800-38A, F.2.1, F.2.3 and F.2.5: CBC-AES128, -AES192 and -AES256 encryption.
inline constexpr const char* Sp80038aIv = "000102030405060708090a0b0c0d0e0f";
inline constexpr const char* Sp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52"
    "ef"
    "f69f2445df4f9b17ad2b417be66c3710";
inline constexpr CipherVector Sp80038aCbc[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c",
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e22229"
     "516"
     "3ff1caa1681fac09120eca307586e1a7"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df10"
     "2e0"
     "08b0e27988598881d920a9e64f5615cd"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231"
     "461"
     "b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

// B. Gladman's Rijndael vectors with a 128-bit block: one plaintext, keys that are the first
// 16, 20, 24, 28 and 32 bytes of one key; the 20 and 28-byte keys are Rijndael only.
inline constexpr const char* GladmanPlain = "3243f6a8885a308d313198a2e0370734";
inline constexpr CipherVector GladmanBlock[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3925841d02dc09fbdc118597196a0b32"},
    {"2b7e151628aed2a6abf7158809cf4f3c762e7160", "231d844639b31b412211cfe93712b880"},
    {"2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da5", "f9fb29aefc384a250340d833b87ebc00"},
    {"2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d90",
     "8faa8fe4dee9eb17caa4797502fc9d3f"},
    {"2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe",
     "1a6e6c2c662e7da6501ffb62bc9e93f3"},
};

}  // namespace testing_support
