// The tools of the game-server interface that sit beside the wire, all in the protocol
// library (the game's side; the server links none of them). Nothing in the game calls them
// today: they are there for client code that talks to a session-keeping web API, and their
// tests and benchmarks are their users.
//   JsonContainer        one JSON document of an exchange: members by name, error code, ASCII
//                        text or form body, a log dump (its test)
//   HttpRequestToServer  cookies replayed as headers, the JSESSIONID session id, failure test
//                        and log lines of an exchange (its test)
//   Security             password hashing, Rijndael of text with Base64 keys, random text (its
//                        test)
//   PaddedCbcCipher      Rijndael in CBC mode with ISO 10126-2 padding (Security, crypto_bench)
//   WebForm              fields of an application/x-www-form-urlencoded body (JsonContainer)
//   Enumerations         packet types, error codes, platforms and account states, as the
//                        integers they travel as (JsonContainer, the Functions test)
//   Functions            MD5 in hex, digest-based unique ids, AES of text with a text key (its
//                        test, crypto_bench)
//   AsciiJson            the pure-ASCII JSON text every body sent takes (JsonContainer)
//   HelperErrors.h       the standard exceptions all of them throw
#pragma once

#include "protocol/AsciiJson.h"
#include "protocol/Enumerations.h"
#include "protocol/Functions.h"
#include "protocol/HelperErrors.h"
#include "protocol/HttpRequestToServer.h"
#include "protocol/JsonContainer.h"
#include "protocol/PaddedCbcCipher.h"
#include "protocol/Security.h"
#include "protocol/WebForm.h"
