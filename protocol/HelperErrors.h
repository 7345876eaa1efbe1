// The errors the shared helpers throw: one kind per way a call can go wrong, each a standard
// exception whose message says what was wrong.
#pragma once

#include <stdexcept>

// Text that is not in the form it must have: Base64, JSON, an error code.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key or ciphertext that the AES helpers refuse: key size, whole blocks, padding.
class CryptographicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An argument outside what the operation takes: key or iv length, a negative size.
class ArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Cipher input that cannot be a padded message: an incomplete last block, a bad pad count.
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member name that the document does not have.
class MissingMemberError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Member access on a document that is an array or a single value.
class NotAnObjectError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
