#include "protocol/ResponseDecoder.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <vector>

#include "protocol/DateTimeReader.h"

namespace protocol {
namespace {

// How a member of one C++ type takes the JSON values it accepts. A null entry refuses.
struct ValueOps;

struct Field {
    std::string_view name;
    const ValueOps& (*ops)();
    void* (*member)(void* record);
};

struct RecordOps {
    const Field* fields;
    std::size_t count;
};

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
};

template <class T>
struct Fields;

template <class T>
struct Ops;

template <>
struct Ops<std::int64_t> {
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
    static const ValueOps& Get() {
        static const ValueOps ops{
            .expected = "a list or null",
            .null = [](void* target) {
                static_cast<List*>(target)->reset();
                return true;
            },
            .beginList = [](void* target) -> void* { return &static_cast<List*>(target)->emplace(); },
            .append = [](void* list) -> void* { return &static_cast<std::vector<E>*>(list)->emplace_back(); },
            .element = &Ops<E>::Get,
        };
        return ops;
    }
};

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

template <class R, auto Member>
void* MemberOf(void* record) {
    return &(static_cast<R*>(record)->*Member);
}

template <class R, auto Member>
constexpr Field MakeField(std::string_view name) {
    using M = std::remove_reference_t<decltype(std::declval<R&>().*Member)>;
    return Field{name, &Ops<M>::Get, &MemberOf<R, Member>};
}

// The JSON name of a member is its C++ name.
#define SICBO_FIELD(Record, member) MakeField<Record, &Record::member>(#member)
#define SICBO_RECORD(Record, ...)                                   \
    template <>                                                     \
    struct Fields<Record> {                                         \
        static const RecordOps& Get() {                             \
            static const Field fields[] = {__VA_ARGS__};            \
            static const RecordOps ops{fields, std::size(fields)};  \
            return ops;                                             \
        }                                                           \
    };

SICBO_RECORD(BaseResponse, SICBO_FIELD(BaseResponse, cmd))
SICBO_RECORD(ResultItem, SICBO_FIELD(ResultItem, bet_type), SICBO_FIELD(ResultItem, winnings))

using GenealogyData = Response_Genealogy::Data;
SICBO_RECORD(GenealogyData, SICBO_FIELD(GenealogyData, game_genealogy),
             SICBO_FIELD(GenealogyData, client_build_version))
SICBO_RECORD(Response_Genealogy, SICBO_FIELD(Response_Genealogy, cmd), SICBO_FIELD(Response_Genealogy, data))

using LoginData = Response_Login::Data;
SICBO_RECORD(LoginData, SICBO_FIELD(LoginData, user_id), SICBO_FIELD(LoginData, user_name),
             SICBO_FIELD(LoginData, user_money), SICBO_FIELD(LoginData, game_record),
             SICBO_FIELD(LoginData, record_view_count))
SICBO_RECORD(Response_Login, SICBO_FIELD(Response_Login, cmd), SICBO_FIELD(Response_Login, data))

using GameData = Response_Game::Data;
SICBO_RECORD(GameData, SICBO_FIELD(GameData, user_id), SICBO_FIELD(GameData, user_money),
             SICBO_FIELD(GameData, total_winnings), SICBO_FIELD(GameData, dice), SICBO_FIELD(GameData, game_record),
             SICBO_FIELD(GameData, game_result))
SICBO_RECORD(Response_Game, SICBO_FIELD(Response_Game, cmd), SICBO_FIELD(Response_Game, data))

using PaymentData = Response_Payment::Data;
SICBO_RECORD(PaymentData, SICBO_FIELD(PaymentData, state), SICBO_FIELD(PaymentData, money),
             SICBO_FIELD(PaymentData, total_money), SICBO_FIELD(PaymentData, ad_view_max),
             SICBO_FIELD(PaymentData, ad_view_count), SICBO_FIELD(PaymentData, record_view_count),
             SICBO_FIELD(PaymentData, ad_view_renewal_time), SICBO_FIELD(PaymentData, svr_date))
SICBO_RECORD(Response_Payment, SICBO_FIELD(Response_Payment, cmd), SICBO_FIELD(Response_Payment, data))

#undef SICBO_RECORD
#undef SICBO_FIELD

// Receives the reader's events and fills the object; returning false stops the reader.
class Handler {
public:
    Handler(void* root, const RecordOps& rootRecord) : root_(root), rootRecord_(rootRecord) {}

    std::string error;
    bool isNull = false;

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
    bool Bool(bool value) {
        if (skipDepth_ > 0) return true;
        Slot slot = Next();
        return slot.kind == Slot::Skip || Fail(slot, value ? "true" : "false");
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        if (skipDepth_ > 0) return true;
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return true;
        if (slot.kind == Slot::Root || slot.ops->integer == nullptr) return Fail(slot, "a number");
        std::string_view number(text, length);
        if (number.find_first_of(".eE") != std::string_view::npos) {
            return Fail(slot, "a number with a fraction or an exponent");
        }
        std::int64_t value = 0;
        auto [end, code] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (code != std::errc() || end != number.data() + number.size()) {
            return Fail(slot, "a number outside the 64-bit range");
        }
        return slot.ops->integer(slot.target, value);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (skipDepth_ > 0) return true;
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return true;
        if (slot.kind == Slot::Root || slot.ops->string == nullptr) return Fail(slot, "a string");
        return slot.ops->string(slot.target, std::string_view(text, length)) || Fail(slot, "a text that does not fit");
    }
    bool StartObject() {
        if (skipDepth_ > 0) return ++skipDepth_ > 0;
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return ++skipDepth_ > 0;
        if (slot.kind == Slot::Root) {
            frames_.push_back(Frame{&rootRecord_, root_});
            return true;
        }
        if (slot.ops->beginRecord == nullptr) return Fail(slot, "an object");
        frames_.push_back(Frame{&slot.ops->record(), slot.ops->beginRecord(slot.target)});
        return true;
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (skipDepth_ > 0) return true;
        Frame& frame = frames_.back();
        std::string_view name(text, length);
        frame.pending = Slot{};
        for (std::size_t i = 0; i < frame.record->count; ++i) {
            const Field& field = frame.record->fields[i];
            if (field.name == name) {
                frame.pending = Slot{Slot::Value, &field.ops(), field.member(frame.target), field.name, false};
                break;
            }
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        if (skipDepth_ > 0) return --skipDepth_ >= 0;
        frames_.pop_back();
        return true;
    }
    bool StartArray() {
        if (skipDepth_ > 0) return ++skipDepth_ > 0;
        Slot slot = Next();
        if (slot.kind == Slot::Skip) return ++skipDepth_ > 0;
        if (slot.kind == Slot::Root || slot.ops->beginList == nullptr) return Fail(slot, "an array");
        Frame frame{nullptr, slot.ops->beginList(slot.target)};
        frame.element = &slot.ops->element();
        frame.append = slot.ops->append;
        frame.name = slot.name;
        frames_.push_back(frame);
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        if (skipDepth_ > 0) return --skipDepth_ >= 0;
        frames_.pop_back();
        return true;
    }

    // Numbers arrive as text (RawNumber); the reader still names these.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }

private:
    // Where the next value goes.
    struct Slot {
        enum Kind { Skip, Value, Root } kind = Skip;
        const ValueOps* ops = nullptr;
        void* target = nullptr;
        std::string_view name;
        bool entry = false;  // an entry of the list named name
    };
    struct Frame {
        const RecordOps* record;  // null for a list
        void* target;             // the record or the list
        Slot pending{};           // a record's member named by the last key
        const ValueOps* element = nullptr;
        void* (*append)(void*) = nullptr;
        std::string_view name{};
    };

    Slot Next() {
        if (frames_.empty()) return Slot{Slot::Root, nullptr, nullptr, {}, false};
        Frame& frame = frames_.back();
        if (frame.record != nullptr) return frame.pending;
        return Slot{Slot::Value, frame.element, frame.append(frame.target), frame.name, true};
    }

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

template <class T>
DecodeResult<T> DecodeResponse(const std::string& text) {
    DecodeResult<T> result;
    // A raw NUL is never JSON, and the reader would take it for the end of the text.
    if (text.find('\0') != std::string::npos) {
        result.error = "the text holds a NUL character";
        return result;
    }
    auto value = std::make_unique<T>();
    Handler handler(value.get(), Fields<T>::Get());
    rapidjson::Reader reader;
    rapidjson::StringStream stream(text.c_str());
    // Iterative: deep nesting in a hostile answer costs heap, not the stack.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult parsed = reader.Parse<kFlags>(stream, handler);
    if (parsed.IsError()) {
        if (!handler.error.empty()) {
            result.error = std::move(handler.error);
        } else {
            result.error = std::string(rapidjson::GetParseError_En(parsed.Code())) + " (at byte " +
                           std::to_string(parsed.Offset()) + ")";
        }
        return result;
    }
    if (!handler.isNull) result.value = std::move(value);
    return result;
}

template DecodeResult<BaseResponse> DecodeResponse<BaseResponse>(const std::string&);
template DecodeResult<Response_Genealogy> DecodeResponse<Response_Genealogy>(const std::string&);
template DecodeResult<Response_Login> DecodeResponse<Response_Login>(const std::string&);
template DecodeResult<Response_Game> DecodeResponse<Response_Game>(const std::string&);
template DecodeResult<Response_Payment> DecodeResponse<Response_Payment>(const std::string&);

}  // namespace protocol
