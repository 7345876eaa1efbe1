/*
 * Turns the text of a server answer into a response object in one streaming pass, without a
 * document tree in between. Static tables say which JSON names lead to which members of a record,
 * and which JSON values each member type takes; one Handler follows them through untyped pointers,
 * keeping a stack of the records and lists still open. DecodeResponse runs the reader with a
 * Handler over a fresh object and hands that over once the whole text is accepted. DecodeAnswer
 * peeks at the first cmd to choose the class, and reads the text as a BaseResponse when that
 * choice does not hold.
 */
#include "protocol/ResponseDecoder.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "protocol/DateTimeReader.h"
#include "protocol/JsonNesting.h"
#include "protocol/WireNames.h"

namespace protocol {
namespace {

// How a member of one C++ type takes the JSON values it accepts. A null entry refuses.
struct ValueOps;

// One row of a record's table. Its ops and member are plain functions, so rows for members of
// different types can share one array; Handler::Key calls both when a key equals the name.
struct Field {
    std::string_view name;
    const ValueOps& (*ops)();
    // Takes the address of the record and gives that of the member inside it. The pointer must
    // come from the record type the row was made for, since void* leaves nothing to check it by.
    void* (*member)(void* record);
};

struct RecordOps {
    const Field* fields;
    std::size_t count;
};

// The handler tests beginRecord, beginList, endList and the scalar entries for null before use,
// but not their companions: a table with beginRecord must also set record, and one with beginList
// must set append and element. Each table needs expected, which Fail puts into its message.
// Designated initialisers must follow the order of these members.
struct ValueOps {
    const char* expected;
    bool (*null)(void* target) = nullptr;
    bool (*integer)(void* target, std::int64_t value) = nullptr;
    bool (*string)(void* target, std::string_view text) = nullptr;  // false: text that does not fit
    void* (*beginRecord)(void* target) = nullptr;                   // the record, made afresh
    const RecordOps& (*record)() = nullptr;
    void* (*beginList)(void* target) = nullptr;                     // the list, made empty
    void* (*append)(void* list) = nullptr;                          // a new last entry
    const ValueOps& (*element)() = nullptr;
    void (*endList)(void* target) = nullptr;                        // after the list's last entry
};

// Has no general definition: SICBO_RECORD specialises it, and a record type without such a table
// does not compile.
template <class T>
struct Fields;

// Left undefined on purpose of the lookup in MakeField: a member whose type matches no
// specialisation below stops the build instead of being skipped at run time.
template <class T>
struct Ops;

template <>
struct Ops<std::int64_t> {
    // The table is a single static object, so its address also identifies the type: StartArray
    // compares against it to recognise a list of integers.
    static const ValueOps& Get() {
        static const ValueOps ops{
            .expected = "an integer",
            .integer = [](void* target, std::int64_t value) {
                *static_cast<std::int64_t*>(target) = value;
                return true;
            },
        };
        return ops;
    }
};

template <>
struct Ops<std::optional<std::string>> {
    static const ValueOps& Get() {
        static const ValueOps ops{
            .expected = "a string or null",
            .null = [](void* target) {
                static_cast<std::optional<std::string>*>(target)->reset();
                return true;
            },
            .string = [](void* target, std::string_view text) {
                // Makes a copy, because the reader's text lasts only as long as the event that
                // brings it.
                static_cast<std::optional<std::string>*>(target)->emplace(text);
                return true;
            },
        };
        return ops;
    }
};

template <>
struct Ops<engine::DateTime> {
    static const ValueOps& Get() {
        static const ValueOps ops{
            .expected = "a date and time of day",
            .string = [](void* target, std::string_view text) {
                std::optional<engine::DateTime> date = ReadDateTime(text);
                // The target keeps its old value; Handler::String turns this false into the error
                // "must be a date and time of day, not a text that does not fit".
                if (!date) return false;
                *static_cast<engine::DateTime*>(target) = *date;
                return true;
            },
        };
        return ops;
    }
};

template <class E>
struct Ops<std::optional<std::vector<E>>> {
    using List = std::optional<std::vector<E>>;
    // A roll is three dice: one allocation holds it.
    static constexpr std::size_t kFirstCapacity = 4;
    static const ValueOps& Get() {
        static const ValueOps ops{
            .expected = "a list or null",
            .null = [](void* target) {
                static_cast<List*>(target)->reset();
                return true;
            },
            .beginList = [](void* target) -> void* {
                // Replaces a list read earlier, so a member given twice ends with the entries of
                // its last value. An empty JSON array leaves a list that is present and empty,
                // unlike null.
                std::vector<E>& list = static_cast<List*>(target)->emplace();
                // A fifth entry makes the vector grow and move the others. No pointer is left
                // dangling in use, because an entry's value is complete before the next append.
                list.reserve(kFirstCapacity);
                return &list;
            },
            .append = [](void* list) -> void* { return &static_cast<std::vector<E>*>(list)->emplace_back(); },
            .element = &Ops<E>::Get,
        };
        return ops;
    }
};

// A game record takes a list whose entries are lists of integers or null.
struct RollOps {
    // The target here is the GameRecord itself, not an entry of a vector, as the outer append
    // returns the record it was given. For [null,[1,2,3]] the record sees AddAbsent, then
    // BeginRoll, three values put into the list that returned, and EndRoll.
    static const ValueOps& Get() {
        static const ValueOps ops{
            .expected = "a list or null",
            .null = [](void* target) {
                static_cast<GameRecord*>(target)->AddAbsent();
                return true;
            },
            .beginList = [](void* target) -> void* { return &static_cast<GameRecord*>(target)->BeginRoll(); },
            .append = [](void* list) -> void* { return &static_cast<std::vector<std::int64_t>*>(list)->emplace_back(); },
            .element = &Ops<std::int64_t>::Get,
            .endList = [](void* target) { static_cast<GameRecord*>(target)->EndRoll(); },
        };
        return ops;
    }
};

template <>
struct Ops<std::optional<GameRecord>> {
    // The server sends its last hundred rolls.
    static constexpr std::size_t kUsualRolls = 100;
    static const ValueOps& Get() {
        static const ValueOps ops{
            .expected = "a list or null",
            .null = [](void* target) {
                static_cast<std::optional<GameRecord>*>(target)->reset();
                return true;
            },
            .beginList = [](void* target) -> void* {
                // A repeated member starts from a new GameRecord, so rolls of its earlier value do
                // not mix with the later ones.
                GameRecord& record = static_cast<std::optional<GameRecord>*>(target)->emplace();
                record.Reserve(kUsualRolls);
                return &record;
            },
            .append = [](void* record) { return record; },  // each entry adds itself to the record
            .element = &RollOps::Get,
        };
        return ops;
    }
};

// Serves the optionals that no closer match above takes: strings, lists and GameRecord have their
// own. Each JSON object starts from a fresh R{}, so when a member comes twice, nothing from the
// first object survives in the second.
template <class R>
struct Ops<std::optional<R>> {
    static const ValueOps& Get() {
        static const ValueOps ops{
            .expected = "a record or null",
            .null = [](void* target) {
                static_cast<std::optional<R>*>(target)->reset();
                return true;
            },
            .beginRecord = [](void* target) -> void* { return &static_cast<std::optional<R>*>(target)->emplace(R{}); },
            .record = &Fields<R>::Get,
        };
        return ops;
    }
};

// Member is a template argument, so each member gets a function of its own that fits the untyped
// pointer in Field. The cast is valid because the handler passes the address it got for the same
// R, from DecodeResponse or beginRecord.
template <class R, auto Member>
void* MemberOf(void* record) {
    return &(static_cast<R*>(record)->*Member);
}

// Finds the member's type from the pointer to it, so a table row cannot disagree with the class:
// changing a member's type there selects another Ops here. The name is kept as a view and has to
// outlive the tables, as the constants in WireNames.h do.
template <class R, auto Member>
constexpr Field MakeField(std::string_view name) {
    using M = std::remove_reference_t<decltype(std::declval<R&>().*Member)>;
    return Field{name, &Ops<M>::Get, &MemberOf<R, Member>};
}

// A member's JSON name is the wire name spelled as the member is (WireNames.h).
#define SICBO_FIELD(Record, member) MakeField<Record, &Record::member>(::wire::key::member)
// Builds the table inside a function, on its first call. Inherited members are not looked up in a
// base's table, which is why each response below lists cmd again.
#define SICBO_RECORD(Record, ...)                                   \
    template <>                                                     \
    struct Fields<Record> {                                         \
        static const RecordOps& Get() {                             \
            static const Field fields[] = {__VA_ARGS__};            \
            static const RecordOps ops{fields, std::size(fields)};  \
            return ops;                                             \
        }                                                           \
    };

// A record comes before the records that hold it, because a specialisation of Fields must be
// declared before a use that would instantiate it. A member left out of its list is treated as
// unknown: its value is skipped and the member keeps its initial value.
SICBO_RECORD(BaseResponse, SICBO_FIELD(BaseResponse, cmd))
SICBO_RECORD(ResultItem, SICBO_FIELD(ResultItem, bet_type), SICBO_FIELD(ResultItem, winnings))
SICBO_RECORD(FairSeed, SICBO_FIELD(FairSeed, commitment), SICBO_FIELD(FairSeed, client_seed),
             SICBO_FIELD(FairSeed, nonce))

SICBO_RECORD(TableLimits, SICBO_FIELD(TableLimits, min_stake), SICBO_FIELD(TableLimits, max_stake),
             SICBO_FIELD(TableLimits, max_round_stake), SICBO_FIELD(TableLimits, max_payout))

using GenealogyData = Response_Genealogy::Data;
SICBO_RECORD(GenealogyData, SICBO_FIELD(GenealogyData, game_genealogy),
             SICBO_FIELD(GenealogyData, client_build_version), SICBO_FIELD(GenealogyData, table_limits))
SICBO_RECORD(Response_Genealogy, SICBO_FIELD(Response_Genealogy, cmd), SICBO_FIELD(Response_Genealogy, data))

using LoginData = Response_Login::Data;
SICBO_RECORD(LoginData, SICBO_FIELD(LoginData, user_id), SICBO_FIELD(LoginData, user_name),
             SICBO_FIELD(LoginData, user_money), SICBO_FIELD(LoginData, game_record),
             SICBO_FIELD(LoginData, record_view_count), SICBO_FIELD(LoginData, fair))
SICBO_RECORD(Response_Login, SICBO_FIELD(Response_Login, cmd), SICBO_FIELD(Response_Login, data),
             SICBO_FIELD(Response_Login, errCode), SICBO_FIELD(Response_Login, message))

using GameData = Response_Game::Data;
SICBO_RECORD(GameData, SICBO_FIELD(GameData, user_id), SICBO_FIELD(GameData, user_money),
             SICBO_FIELD(GameData, total_winnings), SICBO_FIELD(GameData, dice), SICBO_FIELD(GameData, game_record),
             SICBO_FIELD(GameData, game_result), SICBO_FIELD(GameData, fair))
SICBO_RECORD(Response_Game, SICBO_FIELD(Response_Game, cmd), SICBO_FIELD(Response_Game, data),
             SICBO_FIELD(Response_Game, errCode), SICBO_FIELD(Response_Game, message))

using PaymentData = Response_Payment::Data;
SICBO_RECORD(PaymentData, SICBO_FIELD(PaymentData, state), SICBO_FIELD(PaymentData, money),
             SICBO_FIELD(PaymentData, total_money), SICBO_FIELD(PaymentData, ad_view_max),
             SICBO_FIELD(PaymentData, ad_view_count), SICBO_FIELD(PaymentData, record_view_count),
             SICBO_FIELD(PaymentData, ad_view_renewal_time), SICBO_FIELD(PaymentData, svr_date))
SICBO_RECORD(Response_Payment, SICBO_FIELD(Response_Payment, cmd), SICBO_FIELD(Response_Payment, data),
             SICBO_FIELD(Response_Payment, errCode), SICBO_FIELD(Response_Payment, message))

using FairPrevious = Response_Fair::Previous;
SICBO_RECORD(FairPrevious, SICBO_FIELD(FairPrevious, server_seed), SICBO_FIELD(FairPrevious, commitment),
             SICBO_FIELD(FairPrevious, client_seed), SICBO_FIELD(FairPrevious, rounds))
using FairData = Response_Fair::Data;
SICBO_RECORD(FairData, SICBO_FIELD(FairData, previous), SICBO_FIELD(FairData, current))
SICBO_RECORD(Response_Fair, SICBO_FIELD(Response_Fair, cmd), SICBO_FIELD(Response_Fair, data),
             SICBO_FIELD(Response_Fair, errCode), SICBO_FIELD(Response_Fair, message))

#undef SICBO_RECORD
#undef SICBO_FIELD

// Receives the reader's events and fills the object; returning false stops the reader.
class Handler {
public:
    // Holds the root by plain pointer, so the caller's object must outlive the parse.
    Handler(void* root, const RecordOps& rootRecord) : root_(root), rootRecord_(rootRecord) {}

    // Set when the handler itself refuses a value; it stays empty when the reader finds the syntax
    // broken.
    std::string error;
    bool isNull = false;

    // The events share one order: leave skipped values alone, ask Next once for the place, then
    // store, skip or refuse. Next may append a list entry, so a second call for the same value
    // would add one too many.
    bool Null() {
        if (skipDepth_ > 0) return true;
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return true;
        if (slot.kind == Slot::Root) {
            isNull = true;
            return true;
        }
        return slot.ops->null != nullptr ? slot.ops->null(slot.target) : Fail(slot, "null");
    }
    bool Bool(bool value) { return Other(value ? "true" : "false"); }
    // The reader chooses the event by sign and size: 5 comes as Uint, -5 as Int, 5000000000 as
    // Uint64. All end in Integer with the same 64-bit value.
    bool Int(int value) { return Integer(value); }
    bool Uint(unsigned value) { return Integer(value); }
    bool Int64(std::int64_t value) { return Integer(value); }
    bool Uint64(std::uint64_t value) {
        // 9223372036854775807 still passes; one more would turn negative in the cast, so it is
        // refused, unless it stands in a skipped value.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return Other("a number outside the 64-bit range");
        }
        return Integer(static_cast<std::int64_t>(value));
    }
    // A fraction, an exponent, or an integer past the 64-bit range.
    bool Double(double) { return Other("a number with a fraction or an exponent, or outside the 64-bit range"); }
    // The reader sends this event when told to pass numbers as strings, which the Parse call below
    // does not ask for.
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (skipDepth_ > 0) return true;
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return true;
        // A Root slot has no ops, so its kind must be tested before ops is read.
        if (slot.kind == Slot::Root || slot.ops->string == nullptr) return Fail(slot, "a string");
        return slot.ops->string(slot.target, std::string_view(text, length)) || Fail(slot, "a text that does not fit");
    }
    // The depth test comes first so that skipped values count too. The comparisons after the
    // increments are true in each case; they merely let the step be the return value. For an
    // unknown member holding {"a":[1]}, skipDepth_ goes 1, 2, 1, 0, and decoding resumes at the
    // next key.
    bool StartObject() {
        if (!Deeper()) return false;
        if (skipDepth_ > 0) return ++skipDepth_ > 0;
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return ++skipDepth_ > 0;
        if (slot.kind == Slot::Root) {
            frames_.emplace_back(&rootRecord_, root_);
            return true;
        }
        if (slot.ops->beginRecord == nullptr) return Fail(slot, "an object");
        // The slot is a copy, so it stays valid if adding the frame moves the stack's storage.
        frames_.emplace_back(&slot.ops->record(), slot.ops->beginRecord(slot.target));
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (skipDepth_ > 0) return true;
        Frame& frame = frames_.back();
        std::string_view name(text, length);
        // Starts as Skip, so a name with no row drops its value, and nothing of the previous
        // member carries over.
        frame.pending = Slot{};
        for (std::size_t i = 0; i < frame.record->count; ++i) {
            const Field& field = frame.record->fields[i];
            if (field.name == name) {
                // The address is taken now and used at the next event, while the record stays in
                // place: nothing is appended to the list around it until it closes.
                frame.pending = Slot{Slot::Value, &field.ops(), field.member(frame.target), field.name, false};
                break;
            }
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        if (skipDepth_ > 0) return --skipDepth_ >= 0;
        // The record already sits in its parent, so closing it means just dropping the frame.
        frames_.pop_back();
        return true;
    }
    bool StartArray() {
        if (!Deeper()) return false;
        if (skipDepth_ > 0) return ++skipDepth_ > 0;
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return ++skipDepth_ > 0;
        if (slot.kind == Slot::Root || slot.ops->beginList == nullptr) return Fail(slot, "an array");
        // Built in place: a roll opens a list, and a hundred rolls come in every answer.
        Frame& frame = frames_.emplace_back(nullptr, slot.ops->beginList(slot.target));
        frame.element = &slot.ops->element();
        frame.append = slot.ops->append;
        frame.name = slot.name;
        frame.owner = slot.target;
        frame.end = slot.ops->endList;
        // The cast relies on a rule for the tables: where element is the integer table, beginList
        // must return a std::vector<std::int64_t>*. Both the plain integer list and RollOps do so.
        if (frame.element == &Ops<std::int64_t>::Get()) frame.integers = static_cast<std::vector<std::int64_t>*>(frame.target);
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        if (skipDepth_ > 0) return --skipDepth_ >= 0;
        const Frame& frame = frames_.back();
        // Gets the owner rather than the list, since a roll is closed by its GameRecord. It must
        // run before the pop, which destroys the frame.
        if (frame.end != nullptr) frame.end(frame.owner);
        frames_.pop_back();
        return true;
    }

private:
    bool Integer(std::int64_t value) {
        if (skipDepth_ > 0) return true;
        // The common case, a list of integers (dice, rolls, bets), without the generic path.
        if (!frames_.empty() && frames_.back().integers != nullptr) {
            // Gives the same result as the path below, which would append a zero through Next and
            // then overwrite it.
            frames_.back().integers->push_back(value);
            return true;
        }
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return true;
        if (slot.kind == Slot::Root || slot.ops->integer == nullptr) return Fail(slot, "a number");
        return slot.ops->integer(slot.target, value);
    }
    // A value that no member takes, wherever it stands.
    bool Other(std::string_view got) {
        if (skipDepth_ > 0) return true;
        Slot slot = Next();
        return slot.kind == Slot::Skip || Fail(slot, got);
    }
    // The reader descends by recursion (JsonNesting.h).
    bool Deeper() {
        // Counts open brackets, decoded and skipped alike. With two frames and one skipped object
        // open, the next bracket is allowed if 3 is below the limit, so exactly kMaxJsonDepth
        // levels are accepted.
        if (frames_.size() + static_cast<std::size_t>(skipDepth_) < kMaxJsonDepth) return true;
        error = "the answer nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }

    // Where the next value goes.
    struct Slot {
        // Skip is for a member without a row, Value for a member or list entry, Root for the
        // outermost value, where just an object or null is accepted.
        enum Kind { Skip, Value, Root } kind = Skip;
        const ValueOps* ops = nullptr;
        void* target = nullptr;
        std::string_view name;
        bool entry = false;  // an entry of the list named name
    };
    // One open record or list. Records use pending; lists use the members from element on, which
    // StartArray fills in after construction.
    struct Frame {
        Frame(const RecordOps* record, void* target) : record(record), target(target) {}
        const RecordOps* record;  // null for a list
        void* target;             // the record or the list
        Slot pending{};           // a record's member named by the last key
        const ValueOps* element = nullptr;
        void* (*append)(void*) = nullptr;
        std::string_view name{};
        std::vector<std::int64_t>* integers = nullptr;  // the list, when its entries are integers
        void* owner = nullptr;                          // what the list belongs to, for end
        void (*end)(void* owner) = nullptr;
    };

    // An empty stack means the outermost value. For a list this has a side effect: the entry is
    // appended before its value is checked, so a refused value leaves an extra entry behind, in an
    // object that DecodeResponse then discards.
    Slot Next() {
        if (frames_.empty()) return Slot{Slot::Root, nullptr, nullptr, {}, false};
        Frame& frame = frames_.back();
        if (frame.record != nullptr) return frame.pending;
        return Slot{Slot::Value, frame.element, frame.append(frame.target), frame.name, true};
    }

    // Returns false so that callers can return it directly and stop the reader. A cmd of 5 gives
    // "cmd" must be a string or null, not a number. A list inside a list reports the name of the
    // outer member.
    bool Fail(const Slot& slot, std::string_view got) {
        if (slot.kind == Slot::Root) {
            error = "the answer is not a JSON object but ";
        } else {
            error = slot.entry ? "an entry of \"" : "\"";
            error += slot.name;
            error += "\" must be ";
            error += slot.ops->expected;
            error += ", not ";
        }
        error += got;
        return false;
    }

    void* root_;
    const RecordOps& rootRecord_;
    std::vector<Frame> frames_;
    int skipDepth_ = 0;  // inside a value that no member takes
};

}  // namespace

// Owns the object until the parse has succeeded; on an error it is destroyed half filled and the
// result carries the text of the error alone.
template <class T>
DecodeResult<T> DecodeResponse(std::string_view text) {
    DecodeResult<T> result;
    // A raw NUL is never JSON, and the reader would take it for the end of the text.
    if (text.find('\0') != std::string_view::npos) {
        result.error = "the text holds a NUL character";
        return result;
    }
    auto value = std::make_unique<T>();
    Handler handler(value.get(), Fields<T>::Get());
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::ParseResult parsed = reader.Parse(stream, handler);
    if (parsed.IsError()) {
        // A refusal by the handler reaches the reader as a mere termination, so the handler's own
        // message goes first; the reader's message and byte offset serve for broken syntax.
        if (!handler.error.empty()) {
            result.error = std::move(handler.error);
        } else {
            result.error = std::string(rapidjson::GetParseError_En(parsed.Code())) + " (at byte " +
                           std::to_string(parsed.Offset()) + ")";
        }
        return result;
    }
    // For the text null the untouched object is dropped and the error stays empty, so ok() is true
    // with no value. Callers have to test value as well.
    if (!handler.isNull) result.value = std::move(value);
    return result;
}

// The template's body and its tables are visible in this source alone, so each class must be
// instantiated here and declared extern in the header. A new response class needs both lines.
template DecodeResult<BaseResponse> DecodeResponse<BaseResponse>(std::string_view);
template DecodeResult<Response_Genealogy> DecodeResponse<Response_Genealogy>(std::string_view);
template DecodeResult<Response_Login> DecodeResponse<Response_Login>(std::string_view);
template DecodeResult<Response_Game> DecodeResponse<Response_Game>(std::string_view);
template DecodeResult<Response_Payment> DecodeResponse<Response_Payment>(std::string_view);
template DecodeResult<Response_Fair> DecodeResponse<Response_Fair>(std::string_view);

namespace {

// The text of the answer's first top-level cmd, read no further than it; none when the
// text ends, breaks or nests too deep before one, or the first cmd is not a string.
class FirstCmd : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FirstCmd> {
public:
    std::optional<std::string> cmd;

    // Takes null, booleans and numbers, which the base handler forwards here. One of them as the
    // value of cmd ends the reading with cmd unset.
    bool Default() { return !cmdNext_; }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (!cmdNext_) return true;
        cmd.emplace(text, length);
        // Stops the reader at once: the rest of the text is left for the full decoding to check.
        return false;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        // Depth 1 with a key means the outermost object, so a cmd inside data, or in an object
        // within a top-level array, does not count. The flag needs no reset after a value, since
        // the value following a true one ends the reading.
        cmdNext_ = depth_ == 1 && std::string_view(text, length) == wire::key::cmd;
        return true;
    }
    bool StartObject() { return Deeper(); }
    bool EndObject(rapidjson::SizeType) { return --depth_ >= 0; }
    bool StartArray() { return Deeper(); }
    bool EndArray(rapidjson::SizeType) { return --depth_ >= 0; }

private:
    // Refuses an object or array as the value of cmd, and otherwise applies the same depth limit
    // as Handler.
    bool Deeper() { return !cmdNext_ && ++depth_ <= static_cast<int>(kMaxJsonDepth); }

    int depth_ = 0;
    bool cmdNext_ = false;
};

// The parse result is ignored, because stopping on a found cmd also counts as an error. A cmd
// ahead of broken text is therefore still returned, and DecodeAs has to reject that text.
std::optional<std::string> ReadFirstCmd(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    FirstCmd handler;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    (void)reader.Parse(stream, handler);
    return std::move(handler.cmd);
}

// Drops the error text and converts to the base pointer, so a failed decoding and the text null
// both come out as nullptr.
template <class T>
std::unique_ptr<BaseResponse> Value(DecodeResult<T> result) {
    return std::move(result.value);
}

// None for a cmd the game does not know.
std::unique_ptr<BaseResponse> DecodeAs(std::string_view text, std::string_view cmd) {
    if (cmd == wire::cmd::login) return Value(DecodeResponse<Response_Login>(text));
    if (cmd == wire::cmd::game) return Value(DecodeResponse<Response_Game>(text));
    if (cmd == wire::cmd::genealogy) return Value(DecodeResponse<Response_Genealogy>(text));
    if (cmd == wire::cmd::payment) return Value(DecodeResponse<Response_Payment>(text));
    if (cmd == wire::cmd::fair) return Value(DecodeResponse<Response_Fair>(text));
    return nullptr;
}

}  // namespace

// With cmd "login" first and "game" later, the Login reading ends with cmd "game", which differs
// from the first; the base reading then gives "game" and the text is decoded as Response_Game.
std::unique_ptr<BaseResponse> DecodeAnswer(std::string_view text) {
    // Read as the class the first cmd names: when it decodes and its cmd, the last one read,
    // is still that text, the base reading would have named the same class.
    if (std::optional<std::string> first = ReadFirstCmd(text)) {
        std::unique_ptr<BaseResponse> answer = DecodeAs(text, *first);
        // A later null for cmd leaves it absent, which compares unequal to the first text and so
        // goes on to the base reading too.
        if (answer && answer->cmd == *first) return answer;
    }
    DecodeResult<BaseResponse> base = DecodeResponse<BaseResponse>(text);
    if (!base.value || !base.value->cmd) return nullptr;
    return DecodeAs(text, *base.value->cmd);
}

}  // namespace protocol
