/*
 * Turns one JSON request into one JSON reply, or into a pending reply that is finished once a
 * round has been booked. Begin parses the body, checks who is asking and hands the request to the
 * method for its cmd; Handle does the same and waits for the result. A failed check throws
 * Refusal, and Answered turns that and the storage exceptions into error replies, so the command
 * methods need no error paths of their own. Commands that change a player take that player's lock
 * before reading the row and keep it until the change is stored. A round's lock goes along with
 * its pending reply.
 */
#include "server/RequestHandler.h"

#include "platform/Crypto.h"
#include "platform/IdentityToken.h"
#include "protocol/FairDice.h"
#include "protocol/WireNames.h"
#include "server/PlayerRecord.h"
#include "rules/Chips.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace server {

namespace {

namespace fair = protocol::fair;
namespace key = wire::key;

// Also bounds cmd and the payment type. All four limits count bytes of UTF-8, not characters, so
// 256 bytes hold a name of 64 four-byte characters.
constexpr std::size_t kMaxIdBytes = 128;
constexpr std::size_t kMaxNameBytes = 256;
constexpr std::size_t kMaxTextBytes = 1024;
constexpr std::size_t kMaxRequestKeyBytes = 128;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// A refusal: the reply it gets and why. Thrown from the checks, caught in Handle.
struct Refusal {
    int status;
    ErrCode code;
    std::string message;
    // More than 0 only when a rate limit refuses: the seconds to wait before asking again.
    std::int64_t retryAfterSeconds = 0;
    std::optional<std::int64_t> balance = std::nullopt;  // the player's, once known
};

// Does not return, so the code after a check can rely on what was checked. The defaults make a
// malformed request a 400; other cases name their own status and code.
[[noreturn]] void Refuse(std::string message, int status = 400, ErrCode code = ErrCode::UNKNOW_PARAMETER,
                         std::int64_t retryAfterSeconds = 0) {
    throw Refusal{status, code, std::move(message), retryAfterSeconds};
}

void Key(JsonWriter& out, const char* name) { out.Key(name); }

// The length is passed along because a string_view need not end in a NUL and may hold one in the
// middle.
void String(JsonWriter& out, std::string_view text) {
    out.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// Faces are single digits, so the record is written as text at once; it is most of an answer.
std::string RollsText(const std::vector<Roll>& rolls) {
    std::string text = "[";
    // A roll such as [1,2,3] takes 7 characters and its comma one more. Two rolls take 7 + 1 + 7
    // and the outer brackets 2, so 17 of the 18 reserved.
    text.reserve(rolls.size() * 8 + 2);
    for (const Roll& roll : rolls) {
        // The opening bracket alone is one character, so anything longer means a roll already
        // stands before this one.
        if (text.size() > 1) text += ',';
        text += '[';
        text += static_cast<char>('0' + roll[0]);
        text += ',';
        text += static_cast<char>('0' + roll[1]);
        text += ',';
        text += static_cast<char>('0' + roll[2]);
        text += ']';
    }
    text += ']';
    return text;
}

// RawValue copies the text unchecked, so it must already be a valid JSON array; the writer still
// puts the comma or colon due before it.
void RawRolls(JsonWriter& out, const std::string& text) { out.RawValue(text.data(), text.size(), rapidjson::kArrayType); }

void Rolls(JsonWriter& out, const std::vector<Roll>& rolls) { RawRolls(out, RollsText(rolls)); }

// A game answer as kept: its record as a byte a roll, the record's length first, then the
// answer's text without the record, a third of the whole. `"game_record":` is found in the text
// only as the member, since a quote inside a string is escaped.
const std::string kRecordMember = std::string("\"") + key::game_record + "\":";

// `recordText`: the record as the answer holds it (RollsText).
std::string KeptAnswer(const std::string& answer, const std::vector<Roll>& record, std::string_view recordText) {
    // Game writes this member into each answer it keeps, so the search finds it. `at` is the first
    // character of the record itself.
    const std::size_t at = answer.find(kRecordMember) + kRecordMember.size();
    // The count takes a single byte, so a record must not be longer than 255 rolls. With 20 rolls,
    // the kept text is the byte 20, the encoded record, then the answer with a gap where the
    // record stood.
    std::string kept(1, static_cast<char>(record.size()));
    kept += EncodeRecord(record);
    kept.append(answer, 0, at);
    // Resumes right behind the record, which works only if `recordText` is exactly the text the
    // answer was written with.
    kept.append(answer, at + recordText.size());
    return kept;
}

// The reverse of KeptAnswer: splits off the encoded record, finds the gap in the rest and writes
// the record back into it. Text that doesn't fit this layout is a StorageError, which a request
// sees as a 500.
std::string AnswerFromKept(const std::string& kept) {
    // Read as unsigned, since a length over 127 would be negative where char is signed. Empty text
    // gives 0 here and fails the next check, which asks for at least the length byte.
    const std::size_t length = kept.empty() ? 0 : static_cast<unsigned char>(kept[0]);
    if (kept.size() < 1 + length) throw StorageError("a kept answer is damaged");
    std::string answer = kept.substr(1 + length);
    const std::size_t at = answer.find(kRecordMember);
    if (at == std::string::npos) throw StorageError("a kept answer is damaged");
    answer.insert(at + kRecordMember.size(), RollsText(DecodeRecord(kept.substr(1, length))));
    return answer;
}

// Writes the frame shared by the successful answers, {"cmd": ..., "data": {...}}. `body` adds only
// the members of data, so a return inside it ends the member list early and still leaves the
// objects closed.
template <class Body>
std::string Answer(std::string_view cmd, Body&& body) {
    rapidjson::StringBuffer buffer;
    JsonWriter out(buffer);
    out.StartObject();
    Key(out, key::cmd);
    String(out, cmd);
    Key(out, key::data);
    out.StartObject();
    body(out);
    out.EndObject();
    out.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// Member readers: each refuses a member that is missing or of the wrong kind.
const rapidjson::Value& Member(const rapidjson::Value& object, const char* name) {
    // The reference returned points into the parsed document and is valid only as long as that is.
    // Of members with the same name, the first is found.
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd()) Refuse(std::string("missing member ") + name);
    return it->value;
}

std::string Text(const rapidjson::Value& value, const char* name, std::size_t maxBytes) {
    if (!value.IsString()) Refuse(std::string(name) + " must be a string");
    // Checked before the copy is made, so a long string is refused without being copied.
    if (value.GetStringLength() > maxBytes) {
        Refuse(std::string(name) + " is longer than " + std::to_string(maxBytes) + " bytes");
    }
    return {value.GetString(), value.GetStringLength()};
}

std::string TextMember(const rapidjson::Value& object, const char* name, std::size_t maxBytes) {
    return Text(Member(object, name), name, maxBytes);
}

std::int64_t IntegerMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value& value = Member(object, name);
    // A number written with a fraction or an exponent, such as 1.0 or 1e3, is parsed as a double
    // and refused here, as is one above 2^63 - 1.
    if (!value.IsInt64()) Refuse(std::string(name) + " must be a whole number in the signed 64-bit range");
    return value.GetInt64();
}

// A missing member passes, but one that is there must be right: an explicit null is refused as not
// a string.
void CheckOptionalText(const rapidjson::Value& object, const char* name, std::size_t maxBytes) {
    const auto it = object.FindMember(name);
    if (it != object.MemberEnd()) (void)Text(it->value, name, maxBytes);
}

void CheckOptionalInteger(const rapidjson::Value& object, const char* name) {
    const auto it = object.FindMember(name);
    if (it != object.MemberEnd() && !it->value.IsInt64()) {
        Refuse(std::string(name) + " must be a whole number in the signed 64-bit range");
    }
}

// No control characters, C0, DEL or C1: ids and names are shown, logged and stored as text,
// and PostgreSQL refuses a NUL outright.
bool IsPrintableText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
        // In UTF-8 the C1 controls, U+0080 to U+009F, are the byte c2 followed by 80 to 9f. So c2
        // 85 is refused, while c2 a0, the no-break space, passes.
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) return false;
    }
    // Empty text passes too. Callers that need some text check for that themselves, as UserId
    // does; a user name may be empty.
    return true;
}

std::string UserId(const rapidjson::Value& data) {
    std::string id = TextMember(data, key::user_id, kMaxIdBytes);
    if (id.empty()) Refuse(std::string(key::user_id) + " is empty");
    if (!IsPrintableText(id)) {
        Refuse(std::string(key::user_id) + " must be printable text, without control characters");
    }
    return id;
}

// Dispatch relies on this list: what it does not recognise it treats as a payment, so a command
// added here needs its own line there.
bool IsCommand(std::string_view cmd) {
    return cmd == wire::cmd::genealogy || cmd == wire::cmd::login || cmd == wire::cmd::game ||
           cmd == wire::cmd::payment || cmd == wire::cmd::fair;
}

// The hash that may be shown while the seed is still in use. The seed itself leaves the server
// only in Fair, after it has been replaced.
std::string CommitmentOf(const PlayerRow& player) { return fair::Commitment(platform::AsBytes(player.serverSeed)); }

// {"commitment": H, "client_seed": C, "nonce": n}
void Seeds(JsonWriter& out, const PlayerRow& player, std::int64_t nonce) {
    out.StartObject();
    Key(out, key::commitment);
    String(out, CommitmentOf(player));
    Key(out, key::client_seed);
    String(out, player.clientSeed);
    Key(out, key::nonce);
    out.Int64(nonce);
    out.EndObject();
}

// Printable ASCII without spaces: a UUID, a counter, a nonce.
void CheckRequestKey(std::string_view key) {
    if (key.size() > kMaxRequestKeyBytes) {
        Refuse(std::string(wire::header::idempotency_key) + " is longer than " + std::to_string(kMaxRequestKeyBytes) +
               " bytes");
    }
    for (const char c : key) {
        // Bytes from 0x80 up are refused whether char is signed or not: they are either negative,
        // so below the space, or above '~'. An empty key has no characters to check and passes,
        // meaning that no key was sent.
        if (c <= ' ' || c > '~') {
            Refuse(std::string(wire::header::idempotency_key) + " must be printable ASCII without spaces");
        }
    }
}

}  // namespace

std::string ErrorDocument(std::string_view cmd, ErrCode code, std::string_view message,
                          std::optional<std::int64_t> balance) {
    rapidjson::StringBuffer buffer;
    JsonWriter out(buffer);
    out.StartObject();
    // cmd is empty when the request was refused before its command was recognised; the member is
    // then left out.
    if (!cmd.empty()) {
        Key(out, key::cmd);
        String(out, cmd);
    }
    Key(out, key::errCode);
    out.Int(static_cast<int>(code));
    Key(out, key::message);
    String(out, message);
    // With a balance the document gains {"data": {"user_money": n}}, so a client whose bet was
    // refused can correct its own figure.
    if (balance) {
        Key(out, key::data);
        out.StartObject();
        Key(out, key::user_money);
        out.Int64(*balance);
        out.EndObject();
    }
    out.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// What is known of one request, filled in step by step by Begin. It is shared with a pending reply
// and so may outlive Begin; the views point into the caller's buffers and are cleared before that
// happens.
struct RequestHandler::Parsed {
    rapidjson::Document document;
    std::string cmd;
    // Points into `document`, and stays null when the request has no data member.
    const rapidjson::Value* data = nullptr;
    std::string_view body;
    std::string_view requestKey;  // the Idempotency-Key, empty without one
    std::string_view client;      // the address it comes from
    std::string_view newSecret;   // a login's New-Device-Secret, empty without one
    bool askedAgain = false;      // a round's later try under its key
    // Stays false when the rules ask for no owner check, and for genealogy. CheckDevice then lets
    // everything pass and Renewed issues no session.
    bool ownerChecked = false;
    std::string userId;  // once owner checked
    identity::Credential credential;
    identity::Session session;  // what a session credential vouches for

    // The check is made on use and not while parsing, because genealogy is answered without any
    // data.
    const rapidjson::Value& Data() const {
        if (data == nullptr || !data->IsObject()) Refuse("data must be an object");
        return *data;
    }
};

// Without a dice source, dice_ is null and each roll is computed from the player's seeds and
// nonce. With one, the rolls come from it and the answers carry no fair member.
RequestHandler::RequestHandler(PlayerStore& storage, const ServerClock& clock, GameRules rules, ServerMetrics* metrics)
    : RequestHandler(storage, nullptr, clock, std::move(rules), metrics) {}

RequestHandler::RequestHandler(PlayerStore& storage, DiceSource& dice, const ServerClock& clock, GameRules rules,
                               ServerMetrics* metrics)
    : RequestHandler(storage, &dice, clock, std::move(rules), metrics) {}

RequestHandler::RequestHandler(PlayerStore& storage, DiceSource* dice, const ServerClock& clock, GameRules rules,
                               ServerMetrics* metrics)
    : storage_(storage),
      dice_(dice),
      clock_(clock),
      rules_(std::move(rules)),
      ownership_(rules_.sessionKey.empty() ? identity::NewKey() : rules_.sessionKey, rules_.sessionSeconds,
                 rules_.longestSessionSeconds),
      metrics_(metrics),
      newPlayers_(rules_.newPlayersPerMinute, rules_.ipv6Prefix),
      failedProofs_(rules_.failedProofsPerMinute, rules_.ipv6Prefix) {
    // The answer depends on the pay table and the rules alone, so it is written once here and each
    // genealogy request gets a copy.
    genealogyReply_ = Answer(wire::cmd::genealogy, [&](JsonWriter& out) {
        Key(out, key::game_genealogy);
        out.StartArray();
        for (std::int64_t multiplier : MacauPayTable()) out.Int64(multiplier);
        out.EndArray();
        Key(out, key::client_build_version);
        String(out, rules_.minClientVersion);
        // Without limits the answer is as it always was.
        if (rules_.minStake == 0 && rules_.maxStake == 0 && rules_.maxRoundStake == 0 && rules_.maxPayout == 0) return;
        // As soon as one limit is set all four are written, and a 0 among them means that limit is
        // off.
        Key(out, key::table_limits);
        out.StartObject();
        for (const auto& [name, value] : {std::pair{key::min_stake, rules_.minStake}, std::pair{key::max_stake, rules_.maxStake},
                                          std::pair{key::max_round_stake, rules_.maxRoundStake},
                                          std::pair{key::max_payout, rules_.maxPayout}}) {
            Key(out, name);
            out.Int64(value);
        }
        out.EndObject();
    });
}

// The blocking form of Begin: waits on the calling thread until a pending reply is ready, then
// finishes it on that same thread.
Reply RequestHandler::Handle(std::string_view body, std::string_view authorization, std::string_view requestKey,
                             std::string_view client, std::string_view newDeviceSecret, bool askedAgain) {
    Reply reply = Begin(body, authorization, requestKey, client, newDeviceSecret, askedAgain);
    if (!reply.pending) return reply;
    std::mutex mutex;
    std::condition_variable told;
    bool ready = false;
    // The callback may come before whenReady returns or later from another thread. The flag, set
    // under the mutex, keeps an early call from being missed.
    reply.pending->whenReady([&] {
        std::lock_guard lock(mutex);
        ready = true;
        // Notified with the mutex held: `told` lives on the waiting thread's stack, and that
        // thread can't see `ready` and return while notify_one is still using it.
        told.notify_one();
    });
    std::unique_lock lock(mutex);
    told.wait(lock, [&] { return ready; });
    return reply.pending->finish();
}

Reply RequestHandler::Begin(std::string_view body, std::string_view authorization, std::string_view requestKey,
                            std::string_view client, std::string_view newDeviceSecret, bool askedAgain) {
    // Shared, because the finish of a pending reply still needs the command, the user and the
    // credential after this call has returned.
    auto request = std::make_shared<Parsed>();
    request->askedAgain = askedAgain;
    Reply reply = Answered(*request, [&] {
        // Comes first, so an oversized body is neither searched nor parsed.
        if (body.size() > kMaxBodyBytes) {
            Refuse("request body is over " + std::to_string(kMaxBodyBytes) + " bytes", 413);
        }
        // The parser takes a NUL for the end of the text; JSON has none outside its strings.
        if (body.find('\0') != std::string_view::npos) Refuse("request has bytes after its JSON document");
        // Iterative parsing keeps deep nesting off the stack; text must be valid UTF-8.
        constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
        request->document.Parse<kFlags>(body.data(), body.size());
        if (request->document.HasParseError()) {
            Refuse("request is not JSON (offset " + std::to_string(request->document.GetErrorOffset()) +
                   "): " + rapidjson::GetParseError_En(request->document.GetParseError()));
        }
        if (!request->document.IsObject()) Refuse("request must be a JSON object");
        const std::string cmd = TextMember(request->document, key::cmd, kMaxIdBytes);
        if (!IsCommand(cmd)) Refuse("unknown cmd \"" + cmd + "\"");
        // Set only once the command is known to exist, so an error document never carries an
        // unknown one as its cmd.
        request->cmd = cmd;
        const auto data = request->document.FindMember(key::data);
        if (data != request->document.MemberEnd()) request->data = &data->value;
        request->body = body;
        request->requestKey = requestKey;
        request->client = client;
        request->newSecret = newDeviceSecret;
        // Runs before Dispatch and without reading the player. What depends on the stored
        // credential is checked later by CheckDevice, once the row has been read.
        CheckIdentity(*request, authorization);
        return Renewed(*request, Dispatch(*request, client));
    });
    if (!reply.pending) return reply;
    // The texts these point into go with the caller's request.
    request->data = nullptr;
    request->body = request->requestKey = request->client = request->newSecret = {};
    // The inner reply is wrapped because finishing it may throw as well, when the booking failed.
    // That happens outside the Answered call above, so the new finish brings its own and also adds
    // a renewed session.
    const std::shared_ptr<Pending<Reply>> inner = reply.pending;
    reply.pending = std::make_shared<Pending<Reply>>(Pending<Reply>{
        inner->whenReady, [this, request, inner] {
            return Answered(*request, [&] { return Renewed(*request, inner->finish()); });
        }});
    return reply;
}

template <class Work>
Reply RequestHandler::Answered(const Parsed& request, Work&& work) {
    // Handlers are tried in order, so the particular errors stand before the general ones. Refusal
    // derives from nothing and needs its own. A stale balance is a conflict with another writer,
    // answered 409 and not counted as a database error.
    try {
        return work();
    } catch (const Refusal& refusal) {
        return Refused(request, refusal.status, refusal.code, refusal.message, refusal.retryAfterSeconds,
                       refusal.balance);
    } catch (const StaleBalanceError& error) {
        return Refused(request, 409, ErrCode::SQL_ERROR, std::string(error.what()) + "; log in again");
    } catch (const DatabaseUnavailableError& error) {
        if (metrics_ != nullptr) metrics_->CountDatabaseError();
        return Refused(request, 503, ErrCode::SQL_CONNECT_ERROR,
                       std::string(error.what()) + "; log in again once the database is back");
    } catch (const StorageError& error) {
        if (metrics_ != nullptr) metrics_->CountDatabaseError();
        return Refused(request, 500, ErrCode::SQL_ERROR, std::string("storage failed: ") + error.what());
    } catch (const std::exception& error) {
        return Refused(request, 500, ErrCode::DEFAULT_ERROR, std::string("server failed: ") + error.what());
    }
}

Reply RequestHandler::Renewed(const Parsed& request, Reply reply) {
    // The outcome isn't known yet; the finish made in Begin comes through here again with the real
    // reply.
    if (reply.pending) return reply;
    const std::int64_t now = clock_.Steady();
    // Only a successful reply to a checked owner can carry a fresh session. A login that already
    // issued one for a new secret keeps it, since one made from the credential of this request
    // would belong to the old secret.
    if (request.ownerChecked && reply.status == 200 && reply.sessionToken.empty() &&
        ownership_.Renews(request.credential, request.session, now)) {
        reply.sessionToken = ownership_.Issue(request.credential, request.session, request.userId, now);
    }
    return reply;
}

// Error replies are made here, so that each refusal is counted once under its code.
Reply RequestHandler::Refused(const Parsed& request, int status, ErrCode code, const std::string& message,
                              std::int64_t retryAfterSeconds, std::optional<std::int64_t> balance) {
    if (metrics_ != nullptr) metrics_->CountRefusal(static_cast<int>(code));
    return {status, ErrorDocument(request.cmd, code, message, balance), retryAfterSeconds};
}

void RequestHandler::CheckIdentity(Parsed& request, std::string_view authorization) {
    // Genealogy concerns no player, so there is no owner to check.
    if (!rules_.ownerCheck || request.cmd == wire::cmd::genealogy) return;
    request.userId = UserId(request.Data());
    CheckCredential(request, authorization);
}

// The checks that need no player row: the credential's form, the session's proof, the new secret,
// and the address's record of failures. Fills in `credential` and `session` for CheckDevice and
// sets ownerChecked.
void RequestHandler::CheckCredential(Parsed& request, std::string_view authorization) {
    request.credential = ReadAuthorization(authorization);
    if (auto refused = ownership_.Precheck(request.credential, request.userId, clock_.Steady(), request.session)) {
        if (refused->otherKey) SessionOfAnotherKey();
        // FailedProof throws by itself, so the plain 401 below is reached only by refusals that
        // don't count against the address.
        if (refused->failedProof) FailedProof(request, refused->why);
        Refuse(refused->why, 401, ErrCode::NOT_LOGIN);
    }
    if (!request.newSecret.empty()) {
        // A session can't bring a new secret: replacing the secret takes proof of the old one, and
        // only a login stores it.
        if (request.cmd != wire::cmd::login || request.credential.kind != identity::Credential::Kind::Device) {
            Refuse(std::string(wire::header::new_device_secret) + " goes with a login proven by the device's secret");
        }
        if (!identity::IsDeviceSecret(request.newSecret)) {
            Refuse(std::string(wire::header::new_device_secret) + " is not 64 hexadecimal digits");
        }
    }
    // An address that has failed too often has its device secrets checked against no player.
    if (request.credential.kind == identity::Credential::Kind::Device) {
        if (const std::int64_t wait = failedProofs_.Wait(request.client, clock_.Now()); wait > 0) {
            ProofsHeldBack(request, wait);
        }
    }
    // Set last, so a request that failed a check above is never taken for a checked one.
    request.ownerChecked = true;
}

// The second half of the owner check, against the stored row, with null for a player that doesn't
// exist. Login and PlayerFor call it before they use or change the row.
void RequestHandler::CheckDevice(const Parsed& request, const PlayerRow* player) {
    if (!request.ownerChecked) return;
    if (auto refused = Ownership::CheckDevice(request.credential, request.session, player, request.userId,
                                              request.newSecret)) {
        if (refused->failedProof) FailedProof(request, refused->why);
        Refuse(refused->why, 401, ErrCode::NOT_LOGIN);
    }
}

void RequestHandler::SessionOfAnotherKey() {
    if (metrics_ != nullptr) metrics_->CountSessionOfAnotherKey();
    // exchange returns the value from before, so of several threads arriving together just one
    // prints. The metric above counts each case.
    if (toldOfAnotherKey_.exchange(true)) return;
    std::cerr << "sicbo-server: a session signed with another key than this server's came; servers that share "
              << "players must share one key (--identity-key-file), or their players are sent back to log in "
              << "(said once; sicbo_sessions_of_another_key_total counts them)" << std::endl;
}

// Always throws. The failure is charged to the client's address: while the address is within its
// limit the answer is 401 with the reason, past it 429 with a wait.
void RequestHandler::FailedProof(const Parsed& request, const std::string& why) {
    if (const std::int64_t wait = failedProofs_.Take(request.client, clock_.Now()); wait > 0) {
        ProofsHeldBack(request, wait);
    }
    Refuse(why, 401, ErrCode::NOT_LOGIN);
}

void RequestHandler::ProofsHeldBack(const Parsed& request, std::int64_t wait) {
    // Keeps an address that goes on failing from filling the log: one line a minute, while each
    // request still gets its 429.
    if (failedProofs_.FirstRefusalThisMinute(request.client, clock_.Now())) {
        std::cerr << "sicbo-server: " << request.client << " failed more than " << rules_.failedProofsPerMinute
                  << " proofs of a device or session in a minute; its proofs get 429 while it keeps on"
                  << " (said once a minute)" << std::endl;
    }
    Refuse("too many failed proofs of a device from your address; try again in " + std::to_string(wait) + " s", 429,
           ErrCode::DEFAULT_ERROR, wait);
}

// Reads a player who must exist already and checks the request's right to it. A caller that goes
// on to change the row must hold the player's lock first, or the row may be out of date by the
// time it is written.
PlayerRow RequestHandler::PlayerFor(const Parsed& request, const std::string& userId) {
    std::optional<PlayerRow> player = storage_.FindPlayer(userId);
    CheckDevice(request, player ? &*player : nullptr);
    // With owners checked, an unknown id gets the same 401 and code as a proof that doesn't match;
    // only a server without the check answers 404.
    if (!player && request.ownerChecked) Refuse(Ownership::NotThisDevices(userId), 401, ErrCode::NOT_LOGIN);
    if (!player) Refuse("unknown player " + userId + "; log in first", 404, ErrCode::NOT_LOGIN);
    return std::move(*player);
}

// The same checks as for a command, for a caller that has a user id but no JSON body. The result
// holds either the player or the error reply, never both. It takes no player lock, so the row is a
// reading of the moment.
RequestHandler::Authorized RequestHandler::Authorize(std::string_view userId, std::string_view authorization,
                                                     std::string_view client) {
    Parsed request;
    request.client = client;
    try {
        request.userId = std::string(userId);
        // This id did not come through UserId, so the same limits are applied here.
        if (request.userId.empty() || request.userId.size() > kMaxIdBytes || !IsPrintableText(request.userId)) {
            Refuse(std::string(key::user_id) + " must be 1 to " + std::to_string(kMaxIdBytes) + " bytes of printable text");
        }
        // Skipped without the owner check; the player must still exist.
        if (rules_.ownerCheck) CheckCredential(request, authorization);
        PlayerRow player = PlayerFor(request, request.userId);
        return {std::move(player), {}};
    } catch (const Refusal& refusal) {
        return {std::nullopt, Refused(request, refusal.status, refusal.code, refusal.message)};
    } catch (const DatabaseUnavailableError& error) {
        if (metrics_ != nullptr) metrics_->CountDatabaseError();
        return {std::nullopt, Refused(request, 503, ErrCode::SQL_CONNECT_ERROR, error.what())};
    } catch (const StorageError& error) {
        if (metrics_ != nullptr) metrics_->CountDatabaseError();
        return {std::nullopt, Refused(request, 500, ErrCode::SQL_ERROR, std::string("storage failed: ") + error.what())};
    }
}

Reply RequestHandler::Dispatch(const Parsed& request, std::string_view client) {
    if (request.cmd == wire::cmd::genealogy) return Genealogy();
    if (request.cmd == wire::cmd::login) return Login(request, client);
    if (request.cmd == wire::cmd::game) return Game(request);
    if (request.cmd == wire::cmd::fair) return Fair(request);
    // IsCommand let through five commands and four are handled above, so this one is a payment.
    return Payment(request);
}

Reply RequestHandler::Genealogy() { return {200, genealogyReply_}; }

// Finds the player or creates it, binds or replaces the device credential, and stores a changed
// name. All of it happens under the player's lock, so two logins for one id on this server can't
// both find it missing and create it.
Reply RequestHandler::Login(const Parsed& request, std::string_view client) {
    const rapidjson::Value& data = request.Data();
    const std::string userId = UserId(data);
    const std::string userName = TextMember(data, key::user_name, kMaxNameBytes);
    if (!IsPrintableText(userName)) {
        Refuse(std::string(key::user_name) + " must be printable text, without control characters");
    }

    const auto guard = locks_.Lock(userId);
    std::optional<PlayerRow> player = storage_.FindPlayer(userId);
    // False for a session credential as well as when owners are not checked; only a device's own
    // secret may bind, replace or create.
    const bool device = request.ownerChecked && request.credential.kind == identity::Credential::Kind::Device;
    // The secret the device keeps from this login on: the one it proved, or the new one it gives.
    const std::string_view kept = request.newSecret.empty() ? std::string_view(request.credential.value) : request.newSecret;
    if (player && device && player->credential.empty()) {
        // A player from before there were credentials belongs to the first device to bring one.
        const PlayerRow before = *player;
        // The store gets a digest and never the secret. The row as it was goes along as `before`,
        // for the store to tell whether it has changed since.
        player->credential = identity::SecretDigest(kept);
        storage_.BindCredential(before, *player);
    }
    if (player) CheckDevice(request, &*player);
    // The proof has passed by now, so a mismatch means that the request brought a new secret. If
    // the stored digest is already that of the new one, nothing is written.
    if (player && device && !identity::SecretMatches(kept, player->credential)) {
        // Given a new secret: whoever holds the old one, and every session of it, plays no more.
        const PlayerRow before = *player;
        player->credential = identity::SecretDigest(kept);
        storage_.BindCredential(before, *player);
    }
    // A session holds no secret to bind a new player to, so it can't create one.
    if (!player && request.ownerChecked && !device) {
        Refuse("unknown player " + userId + "; log in with the device's secret", 401, ErrCode::NOT_LOGIN);
    }
    if (!player) {
        // Reached only when a player is about to be made, so logins of existing players don't use
        // up the address's allowance.
        if (const std::int64_t wait = newPlayers_.Take(client, clock_.Now()); wait > 0) {
            Refuse("too many new players from your address; try again in " + std::to_string(wait) + " s", 429,
                   ErrCode::DEFAULT_ERROR, wait);
        }
        // The credential is empty only when owners are not checked. Such a player is bound by the
        // first device login after the check is turned on, through the branch above.
        player = PlayerRow{.userId = userId,
                           .userName = userName,
                           .money = rules_.startBalance,
                           .recordViewCount = rules_.recordViewsPerPlayer,
                           .adViewCount = rules_.adViewsPerPeriod,
                           .adViewRenewalTime = clock_.Now() + rules_.renewalPeriodSeconds,
                           .serverSeed = fair::NewServerSeed(),
                           .clientSeed = fair::NewClientSeed(),
                           .credential = device ? identity::SecretDigest(kept) : ""};
        storage_.InsertPlayer(*player);
    } else if (player->userName != userName) {
        player->userName = userName;
        storage_.RenamePlayer(*player);
    }
    // A stored player may have no seeds yet. They have to exist before the reply below can show
    // their commitment.
    if (dice_ == nullptr) Seed(*player);
    // A session of the secret kept, not of the one proved.
    const std::string session = request.newSecret.empty() ? std::string()
                                                          : ownership_.Issue({identity::Credential::Kind::Device, std::string(kept)},
                                                                             {}, userId, clock_.Steady());
    // `session` is empty unless the login brought a new secret; Renewed may then still add a
    // token.
    return {200, Answer(wire::cmd::login, [&](JsonWriter& out) {
                Key(out, key::user_id);
                String(out, player->userId);
                Key(out, key::user_name);
                String(out, player->userName);
                Key(out, key::user_money);
                out.Int64(player->money);
                Key(out, key::game_record);
                Rolls(out, player->record);
                Key(out, key::record_view_count);
                out.Int64(player->recordViewCount);
                if (dice_ != nullptr) return;
                Key(out, key::fair);
                Seeds(out, *player, player->nonce);
            }),
            0, session};
}

// Looks up the answer kept under this key: nullopt when there is none, the old reply when the
// request is the same, and a 422 when the key was used for a different body.
std::optional<Reply> RequestHandler::AnsweredBefore(const PlayerRow& player, const RoundAnswer& asked) {
    std::optional<RoundAnswer> kept = storage_.FindAnswer(player, asked.requestKey);
    if (!kept) return std::nullopt;
    if (kept->requestDigest != asked.requestDigest) {
        Refuse(std::string(wire::header::idempotency_key) + " " + asked.requestKey + " named another round of " +
                   player.userId + "; a new round needs a new key",
               422);
    }
    return Reply{200, AnswerFromKept(kept->text)};
}

// Plays one round: checks the bets, answers a repeated request from its kept reply, checks the
// balance and limits, rolls, settles, and returns a pending reply whose whenReady books the round.
// Refusals come before the roll, so a refused bet uses up neither dice nor nonce.
Reply RequestHandler::Game(const Parsed& request) {
    CheckRequestKey(request.requestKey);
    const rapidjson::Value& data = request.Data();
    const std::string userId = UserId(data);
    const std::int64_t userMoney = IntegerMember(data, key::user_money);
    const std::int64_t totalBet = IntegerMember(data, key::total_bet);
    const rapidjson::Value& list = Member(data, key::bet_list);
    if (!list.IsArray()) Refuse(std::string(key::bet_list) + " must be an array");
    // The position in the list is the bet type, so the list must be complete, with 0 for each type
    // not bet on.
    if (list.Size() != kBetTypeCount) {
        Refuse(std::string(key::bet_list) + " has " + std::to_string(list.Size()) + " entries; it must have " +
               std::to_string(kBetTypeCount));
    }
    BetList bets{};
    std::int64_t sum = 0;
    for (std::size_t type = 0; type < kBetTypeCount; ++type) {
        const rapidjson::Value& entry = list[static_cast<rapidjson::SizeType>(type)];
        if (!entry.IsInt64()) {
            Refuse(std::string(key::bet_list) + " entry " + std::to_string(type) + " must be a whole number");
        }
        bets[type] = entry.GetInt64();
        if (bets[type] < 0) Refuse(std::string(key::bet_list) + " entry " + std::to_string(type) + " is negative");
        // The builtin returns true when the sum doesn't fit. Entries are not negative, so the sum
        // can only run over the top.
        if (__builtin_add_overflow(sum, bets[type], &sum)) {
            Refuse(std::string(key::bet_list) + " adds up past the 64-bit range");
        }
    }
    if (sum != totalBet) {
        Refuse(std::string(key::bet_list) + " adds up to " + std::to_string(sum) + ", not " + key::total_bet + " " +
               std::to_string(totalBet));
    }
    // A list of zeros with a total of 0 passes the comparison above and is stopped here.
    if (totalBet < 1) Refuse(std::string(key::total_bet) + " must be at least 1");

    // Held by pointer so that it can move into the pending reply and outlive this call. If a check
    // below throws, the unwinding releases it.
    auto guard = std::make_unique<PlayerLocks::Guard>(locks_, userId);
    PlayerRow player = PlayerFor(request, userId);
    std::optional<RoundAnswer> named;
    if (!request.requestKey.empty()) {
        // Taken over the raw bytes of the body, so a repeat must be sent byte for byte: the same
        // bets with other spacing count as another request.
        const platform::Sha256Digest digest = platform::Sha256(platform::AsBytes(request.body));
        named = RoundAnswer{.requestKey = std::string(request.requestKey),
                            .requestDigest = std::string(digest.begin(), digest.end()),
                            .text = {}};
        named->answeredAt = clock_.Now();
        // The store is asked only when the client says it is trying again or KeepsAnswerFor finds
        // the key likely for this row, which spares the other rounds a read.
        if (request.askedAgain || KeepsAnswerFor(player, request.requestKey)) {
            // Must come before the balance checks, because the first try has already changed the
            // balance. With 1000, a lost bet of 300 and user_money 700, the stored balance is now
            // 700; a repeat would be expected to say 400 and be refused.
            if (std::optional<Reply> again = AnsweredBefore(player, *named)) return std::move(*again);
        }
        // A key older than any answer kept may name a round booked and forgotten: never played twice.
        const std::optional<std::int64_t> madeAt = platform::TimedUuidMillis(request.requestKey);
        // The key's time is in milliseconds, the clock's in seconds. A key that carries no time
        // gives no madeAt and isn't held to this.
        if (request.askedAgain && madeAt && *madeAt / 1000 < named->answeredAt - kAnswerKeptSeconds) {
            throw Refusal{410, ErrCode::ANSWER_NO_LONGER_KEPT,
                          std::string(wire::header::idempotency_key) + " " + named->requestKey +
                              " is older than the answers kept (" + std::to_string(kAnswerKeptSeconds) +
                              " s); whether it was played, the balance says",
                          0, player.money};
        }
    }
    // May be negative here; it is used only after the first check below has passed.
    const std::int64_t left = player.money - totalBet;
    // A refusal from here on names the stored balance, which the table takes as it is.
    try {
        if (totalBet > player.money) {
            Refuse("balance too low: " + std::string(key::total_bet) + " " + std::to_string(totalBet) +
                       " is over the balance " + std::to_string(player.money),
                   409, ErrCode::NOT_ENOUGHT_GOODS);
        }
        // Every chip is a whole number of the smallest, so any stake in those is made of chips.
        constexpr std::int64_t kSmallestChip = rules::ChipValue(1);
        for (std::size_t type = 0; type < kBetTypeCount; ++type) {
            if (bets[type] % kSmallestChip != 0) {
                Refuse(std::string(key::bet_list) + " entry " + std::to_string(type) + " is " + std::to_string(bets[type]) +
                       ", not made of the table's chips: stakes go in steps of " + std::to_string(kSmallestChip));
            }
        }
        // user_money is what the client believes is left after the stake: with 1000 stored and 300
        // bet it must say 700. Anything else means that the client is working from another
        // balance.
        if (userMoney != left) {
            Refuse(std::string(key::user_money) + " " + std::to_string(userMoney) + " is not the balance " +
                       std::to_string(player.money) + " less " + key::total_bet + " " + std::to_string(totalBet),
                   409, ErrCode::BALANCE_CHANGED);
        }
        // The best outcome must fit next to what is left, so that the new balance computed after
        // the roll stays within 64 bits. Empty means the return itself is too large to compute.
        const auto largest = LargestPossibleReturn(bets, MacauPayTable());
        std::int64_t ceiling = 0;
        if (!largest || __builtin_add_overflow(left, *largest, &ceiling)) {
            Refuse(std::string(key::bet_list) + " could win more than a balance can hold");
        }
        CheckTableLimits(bets, totalBet, *largest);
    } catch (Refusal& refusal) {
        // The exception is caught by reference and rethrown with a bare throw, so the balance
        // added here travels on with it.
        refusal.balance = player.money;
        throw;
    }

    // Has to come before the nonce is read, because new seeds set it back to 0.
    if (dice_ == nullptr) Seed(player);
    const std::int64_t nonce = player.nonce;
    // Without a dice source the roll follows from the two seeds and the nonce alone, which lets a
    // player recompute it once Fair has shown the server seed.
    const Roll roll = dice_ != nullptr ? dice_->Next()
                                       : fair::Dice(platform::AsBytes(player.serverSeed), player.clientSeed, nonce);
    const Settlement settlement = Settle(bets, roll, MacauPayTable());
    // The whole stake is already gone from `left`, so totalWinnings is all that comes back. With
    // 1000, a bet of 300 and winnings of 400, the new balance is 700 + 400 = 1100.
    const RoundRow round{roll, totalBet, settlement.totalWinnings, left + settlement.totalWinnings, clock_.Now()};
    const PlayerRow after = AfterRound(player, round);

    // The record is written once, for the answer and for the answer as kept.
    const std::string recordText = RollsText(after.record);
    // Written before the round is booked, since a named round is stored together with its answer.
    // It is sent only if the booking succeeds.
    std::string answer = Answer(wire::cmd::game, [&](JsonWriter& out) {
        Key(out, key::user_id);
        String(out, after.userId);
        Key(out, key::user_money);
        out.Int64(round.moneyAfter);
        Key(out, key::total_winnings);
        out.Int64(round.totalWinnings);
        Key(out, key::dice);
        out.StartArray();
        for (int face : roll) out.Int64(face);
        out.EndArray();
        Key(out, key::game_record);
        RawRolls(out, recordText);
        Key(out, key::game_result);
        out.StartArray();
        for (std::size_t type = 0; type < kBetTypeCount; ++type) {
            // Only winning types are listed, so after a round that wins nothing game_result is an
            // empty array.
            if (!settlement.won[type]) continue;
            out.StartObject();
            Key(out, key::bet_type);
            out.Int64(static_cast<std::int64_t>(type));
            Key(out, key::winnings);
            out.Int64(settlement.winnings[type]);
            out.EndObject();
        }
        out.EndArray();
        if (dice_ != nullptr) return;
        Key(out, key::fair);
        // Shows the seeds and nonce this roll was made with, from the row as it was before the
        // round.
        Seeds(out, player, nonce);
    });
    // Has to be filled in before the lambdas below, which each take their own copy of `named`.
    if (named) named->text = KeptAnswer(answer, after.record, recordText);
    // The player stays held until the round is booked: the next request of the player reads it booked.
    struct InFlight {
        std::unique_ptr<PlayerLocks::Guard> guard;
        // Null once the round is booked; otherwise what the store reported, kept for finish to
        // throw.
        std::exception_ptr failed;
    };
    auto flight = std::make_shared<InFlight>(InFlight{std::move(guard), nullptr});
    auto pending = std::make_shared<Pending<Reply>>();
    // The booking starts only when the caller asks to be told. The captures are copies because
    // Game will have returned and its locals be gone by the time the store answers.
    pending->whenReady = [this, flight, player, round, named](std::function<void()> ready) {
        storage_.RecordRoundThen(player, round, named, [flight, ready](std::exception_ptr failed, const PlayerRow&) {
            // The order matters: finish may run on another thread as soon as ready() is called, so
            // the result must be stored by then. The lock is released first too, so the player's
            // next request doesn't wait for this reply to be sent.
            flight->failed = failed;
            flight->guard.reset();
            ready();
        });
    };
    // To be called once, after whenReady has reported: it moves the answer out.
    pending->finish = [this, flight, player, named, answer = std::move(answer)]() mutable -> Reply {
        if (flight->failed) {
            if (named) {
                try {
                    // Rethrown only to learn its type. An exception from the lookup in the handler
                    // is not caught by the handler beside it and goes on to Answered.
                    std::rethrow_exception(flight->failed);
                } catch (const StaleBalanceError&) {
                    // Another server booked this very request first: its answer is the one.
                    if (std::optional<Reply> again = AnsweredBefore(player, *named)) return std::move(*again);
                } catch (...) {
                }
            }
            // Reached when the round has no key, when the failure was of another kind, or when no
            // answer is kept under the key. Answered turns it into the error reply.
            std::rethrow_exception(flight->failed);
        }
        // Answers past their time go now and then, not in every round's transaction.
        if (named && AnswerSlot(player) % kForgetAnswersEvery == 0) {
            // The cutoff uses the same span as the 410 check above, so a repeat under a timed key
            // whose answer may have been dropped is refused, not played again.
            storage_.ForgetAnswers(player, named->answeredAt - kAnswerKeptSeconds);
        }
        // Counted only after the booking, so failed rounds and replies given from a kept answer
        // are not included.
        if (metrics_ != nullptr) metrics_->CountRound();
        return {200, std::move(answer)};
    };
    Reply reply;
    reply.pending = std::move(pending);
    return reply;
}

// `largestReturn` is the most this set of bets can pay back. A limit of 0 is off; minStake needs
// no test for that, as no stake is below 0.
void RequestHandler::CheckTableLimits(const BetList& bets, std::int64_t totalBet, std::int64_t largestReturn) const {
    auto over = [](const std::string& what) { Refuse(what, 409, ErrCode::OVER_TABLE_LIMIT); };
    for (std::size_t type = 0; type < kBetTypeCount; ++type) {
        // The minimum applies to bets that are placed: with min_stake 100, an entry of 0 is fine
        // and one of 50 is refused.
        if (bets[type] == 0) continue;
        if (bets[type] < rules_.minStake) {
            over(std::string(key::bet_list) + " entry " + std::to_string(type) + " is " + std::to_string(bets[type]) +
                 ", under the table's " + key::min_stake + " " + std::to_string(rules_.minStake));
        }
        if (rules_.maxStake > 0 && bets[type] > rules_.maxStake) {
            over(std::string(key::bet_list) + " entry " + std::to_string(type) + " is " + std::to_string(bets[type]) +
                 ", over the table's " + key::max_stake + " " + std::to_string(rules_.maxStake));
        }
    }
    if (rules_.maxRoundStake > 0 && totalBet > rules_.maxRoundStake) {
        over(std::string(key::total_bet) + " " + std::to_string(totalBet) + " is over the table's " +
             key::max_round_stake + " " + std::to_string(rules_.maxRoundStake));
    }
    if (rules_.maxPayout > 0 && largestReturn > rules_.maxPayout) {
        over(std::string(key::bet_list) + " could pay back " + std::to_string(largestReturn) + ", over the table's " +
             key::max_payout + " " + std::to_string(rules_.maxPayout));
    }
}

// Changes the player's ad-view and record-view counters. It checks the request before taking the
// lock, renews the ad views if they are due, applies the payment, and stores the row in one write.
// Running out of views isn't an error: the reply is a 200 whose state says so.
Reply RequestHandler::Payment(const Parsed& request) {
    const rapidjson::Value& data = request.Data();
    const std::string type = TextMember(data, key::type, kMaxIdBytes);
    if (std::find(wire::payment::kinds.begin(), wire::payment::kinds.end(), type) == wire::payment::kinds.end()) {
        Refuse("unknown payment type \"" + type + "\"");
    }
    const std::string userId = UserId(data);
    CheckOptionalText(data, key::product_id, kMaxTextBytes);
    CheckOptionalText(data, key::payment_receipt, kMaxTextBytes);
    // These only have to be of the right type: the counters in the answer come from the stored row
    // and the rules, whatever the client sent.
    for (const char* counter : {key::ad_view_max, key::ad_view_count, key::record_view_count}) {
        CheckOptionalInteger(data, counter);
    }

    const auto guard = locks_.Lock(userId);
    PlayerRow player = PlayerFor(request, userId);
    // The row as read, so the store can compare it with what it holds before writing the new
    // counters.
    const PlayerRow before = player;
    const std::int64_t now = clock_.Now();

    bool changed = false;
    // Comes before the payment, so a view asked for at the moment of renewal finds the counter
    // refilled. The next period runs from now: with a period of 3600, due at 1000 and asked at
    // 1500, it ends at 5100. Periods missed meanwhile don't add up.
    if (now >= player.adViewRenewalTime) {
        player.adViewCount = rules_.adViewsPerPeriod;
        player.adViewRenewalTime = now + rules_.renewalPeriodSeconds;
        changed = true;
    } else if (player.adViewRenewalTime - now > rules_.renewalPeriodSeconds) {
        // Set by a clock that ran ahead and has been set back: a period is never longer than its
        // length from now.
        player.adViewRenewalTime = now + rules_.renewalPeriodSeconds;
        changed = true;
    }
    std::string state = wire::state::success;
    // What this payment credited, which stays 0 unless an ad view pays its reward.
    std::int64_t money = 0;
    if (type == wire::payment::ad_view) {
        std::int64_t credited = 0;
        if (player.adViewCount <= 0) {
            state = wire::state::no_ad_view_left;
        } else if (__builtin_add_overflow(player.money, rules_.adViewReward, &credited)) {
            state = wire::state::balance_full;
        } else {
            // Only a reward that fits is credited, and only then is a view used up; a full balance
            // leaves both as they were.
            player.money = credited;
            --player.adViewCount;
            money = rules_.adViewReward;
            changed = true;
        }
    } else if (type == wire::payment::record_view) {
        if (player.recordViewCount <= 0) {
            state = wire::state::no_record_view_left;
        } else {
            --player.recordViewCount;
            changed = true;
        }
    }
    // A renewal alone is stored as well, even if the payment itself got no view. Without any
    // change nothing is written.
    if (changed) storage_.UpdateCounters(before, player);
    if (metrics_ != nullptr) metrics_->CountPayment(type);

    return {200, Answer(wire::cmd::payment, [&](JsonWriter& out) {
                Key(out, key::state);
                String(out, state);
                Key(out, key::money);
                out.Int64(money);
                Key(out, key::total_money);
                out.Int64(player.money);
                Key(out, key::ad_view_max);
                out.Int64(rules_.adViewsPerPeriod);
                Key(out, key::ad_view_count);
                out.Int64(player.adViewCount);
                Key(out, key::record_view_count);
                out.Int64(player.recordViewCount);
                Key(out, key::ad_view_renewal_time);
                String(out, FormatUtc(player.adViewRenewalTime));
                Key(out, key::svr_date);
                String(out, FormatUtc(now));
            })};
}

// Gives a player without a server seed its first pair and updates the row passed in. Call it with
// the player's lock held, as Login, Game and Fair do, so two requests can't each make a pair.
void RequestHandler::Seed(PlayerRow& player) {
    if (!player.serverSeed.empty()) return;
    const PlayerRow before = player;
    player.serverSeed = fair::NewServerSeed();
    player.clientSeed = fair::NewClientSeed();
    // The nonce belongs to a pair of seeds and starts again with each new one.
    player.nonce = 0;
    storage_.ReplaceSeeds(before, player);
}

// Ends the use of the current seeds and reveals them, so the player can check the rounds played
// with them. The next pair takes the player's own client seed and a new server seed, of which only
// the commitment is shown.
Reply RequestHandler::Fair(const Parsed& request) {
    const rapidjson::Value& data = request.Data();
    const std::string userId = UserId(data);
    const std::string clientSeed = TextMember(data, key::client_seed, fair::kMaxClientSeedBytes);
    if (!fair::IsClientSeed(clientSeed)) {
        Refuse(std::string(key::client_seed) + " must be 1 to 64 printable ASCII characters");
    }
    if (dice_ != nullptr) {
        Refuse("this server's dice come from --dice-seed or --dice-script, not from seeds; there is none to reveal",
               409, ErrCode::DEFAULT_ERROR);
    }

    const auto guard = locks_.Lock(userId);
    PlayerRow player = PlayerFor(request, userId);
    // A player who has no seeds yet gets a pair first, so there is one to reveal, with 0 rounds
    // played.
    Seed(player);
    PlayerRow next = player;
    next.serverSeed = fair::NewServerSeed();
    next.clientSeed = clientSeed;
    next.nonce = 0;
    // Stored before the reply is written: once the old server seed is known, its rolls can be
    // worked out ahead, so it must not decide another one. If this throws, nothing has been
    // revealed.
    storage_.ReplaceSeeds(player, next);

    return {200, Answer(wire::cmd::fair, [&](JsonWriter& out) {
                Key(out, key::previous);
                out.StartObject();
                Key(out, key::server_seed);
                String(out, platform::HexText(platform::AsBytes(player.serverSeed)));
                Key(out, key::commitment);
                String(out, CommitmentOf(player));
                Key(out, key::client_seed);
                String(out, player.clientSeed);
                Key(out, key::rounds);
                out.Int64(player.nonce);
                out.EndObject();
                Key(out, key::current);
                Seeds(out, next, next.nonce);
            })};
}

}  // namespace server
