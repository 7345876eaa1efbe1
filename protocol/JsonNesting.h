// Nesting without recursion. The JSON reader descends by recursion, so text from outside may
// nest only kMaxJsonDepth deep: a hostile or broken text must not exhaust the stack. A value
// built in code may nest without limit, so walks over a value keep their own stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <rapidjson/document.h>

namespace protocol {

inline constexpr std::size_t kMaxJsonDepth = 512;

// Passes a reader's events on to handler, and stops the reader at an array or object that
// would nest deeper than kMaxJsonDepth.
template <class Handler>
class DepthLimitedHandler {
public:
    using Ch = typename Handler::Ch;

    explicit DepthLimitedHandler(Handler& handler) : handler_(handler) {}

    [[nodiscard]] bool tooDeep() const { return tooDeep_; }

    bool Null() { return handler_.Null(); }
    bool Bool(bool value) { return handler_.Bool(value); }
    bool Int(int value) { return handler_.Int(value); }
    bool Uint(unsigned value) { return handler_.Uint(value); }
    bool Int64(std::int64_t value) { return handler_.Int64(value); }
    bool Uint64(std::uint64_t value) { return handler_.Uint64(value); }
    bool Double(double value) { return handler_.Double(value); }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy) {
        return handler_.RawNumber(text, length, copy);
    }
    bool String(const Ch* text, rapidjson::SizeType length, bool copy) {
        return handler_.String(text, length, copy);
    }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy) {
        return handler_.Key(text, length, copy);
    }
    bool StartObject() { return Deeper() && handler_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth_;
        return handler_.EndObject(members);
    }
    bool StartArray() { return Deeper() && handler_.StartArray(); }
    bool EndArray(rapidjson::SizeType entries) {
        --depth_;
        return handler_.EndArray(entries);
    }

private:
    bool Deeper() {
        if (depth_ == kMaxJsonDepth) {
            tooDeep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    Handler& handler_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

// Sends the events of value to handler, as Value::Accept does but without recursion, and
// with every string marked for copying. False as soon as the handler refuses one.
template <class Handler>
bool SendJsonEvents(const rapidjson::Value& value, Handler& handler) {
    struct Open {
        const rapidjson::Value* container;
        rapidjson::SizeType next;
    };
    std::vector<Open> open;
    const rapidjson::Value* pending = &value;
    while (true) {
        if (pending != nullptr) {
            bool taken;
            if (pending->IsArray()) {
                taken = handler.StartArray();
                open.push_back({pending, 0});
            } else if (pending->IsObject()) {
                taken = handler.StartObject();
                open.push_back({pending, 0});
            } else if (pending->IsString()) {
                taken = handler.String(pending->GetString(), pending->GetStringLength(), true);
            } else {
                taken = pending->Accept(handler);  // a number, a bool or null: no descent
            }
            if (!taken) return false;
            pending = nullptr;
        }
        if (open.empty()) return true;
        Open& top = open.back();
        if (top.container->IsArray()) {
            if (top.next < top.container->Size()) {
                pending = &(*top.container)[top.next++];
                continue;
            }
            if (!handler.EndArray(top.container->Size())) return false;
        } else {
            if (top.next < top.container->MemberCount()) {
                const auto& member = top.container->MemberBegin()[top.next++];
                if (!handler.Key(member.name.GetString(), member.name.GetStringLength(), true))
                    return false;
                pending = &member.value;
                continue;
            }
            if (!handler.EndObject(top.container->MemberCount())) return false;
        }
        open.pop_back();
    }
}

}  // namespace protocol
