/*
 * Holds a JSON document behind a shared pointer and turns its members into text, form fields, log
 * lines or ASCII JSON. Member reads go through Object and Member, which throw when there is
 * nothing to find, and TextOf then renders the value. Writes end in SetMember, which needs values
 * allocated from the document's own pool. ParseData fills a separate document and replaces the
 * pointer only once the text has been read, so others that share the earlier document see it
 * emptied but not refilled.
 */
#include "protocol/JsonContainer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "engine/Log.h"
#include "protocol/AsciiJson.h"
#include "protocol/HelperErrors.h"
#include "protocol/JsonNesting.h"

namespace {

using Value = rapidjson::Value;

// General decimal notation in the fewest digits that read back as the same value: plain
// from 1E-04 up to 15 integer digits (or as many as the value needs), otherwise one digit
// before the point and an exponent of two digits or more: 1000000, 0.0001, 1E-05, 1E+15.
std::string GeneralText(double value) {
    // NaN and infinity leave early because the steps below look for the 'e' of scientific
    // notation, which their text lacks.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters, so
    // the conversion always fits.
    char buffer[32];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, written.ptr);  // -1.2345e-05
    const std::size_t e = text.find('e');
    int exponent = 0;
    // from_chars accepts a minus sign but no plus sign, so a '+' is skipped and a '-' is left for
    // it to read.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '-' && text[i] != '.') digits += text[i];
    const int count = static_cast<int>(digits.size());
    // 1E+14 has exponent 14 and is written plain with 15 digits, while 1E+15 reaches the limit and
    // keeps its exponent. A value with 17 significant digits raises the limit to 17, so its digits
    // are not cut by an exponent.
    if (exponent < -4 || exponent >= std::max(count, 15)) {
        text[e] = 'E';
        return text;
    }
    std::string plain = std::signbit(value) ? "-" : "";
    if (exponent < 0) {
        plain += "0.";
        // For 0.0001 the exponent is -4, which puts three zeros between "0." and the digit 1.
        plain.append(static_cast<std::size_t>(-exponent - 1), '0');
        return plain + digits;
    }
    const auto integerDigits = static_cast<std::size_t>(exponent + 1);
    // 1000000 has the single digit 1 and exponent 6, so six zeros fill it up to seven integer
    // digits.
    if (digits.size() <= integerDigits)
        return plain + digits + std::string(integerDigits - digits.size(), '0');
    // 1234.5 has digits 12345 and exponent 3, so the point goes after the fourth digit.
    return plain + digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

// The one rendering shared by the indexer, errCode, the form body and the log. The contents of
// nested objects and arrays are not written out, just a marker.
std::string TextOf(const Value& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            return {};
        case rapidjson::kFalseType:
            return "False";
        case rapidjson::kTrueType:
            return "True";
        case rapidjson::kObjectType:
            return "[object]";
        case rapidjson::kArrayType:
            return "[array]";
        case rapidjson::kStringType:
            return {value.GetString(), value.GetStringLength()};
        case rapidjson::kNumberType:
            break;
    }
    // Integers are tried before the double path so that all 64 bits survive. The unsigned test
    // catches values above the signed maximum, which IsInt64 rejects.
    if (value.IsInt64()) return std::to_string(value.GetInt64());
    if (value.IsUint64()) return std::to_string(value.GetUint64());
    return GeneralText(value.GetDouble());
}

const char* KindOf(const Value& value) {
    return value.IsArray() ? "an array" : "a single value";
}

// Every string copied too: the library's own copy keeps references to constant strings.
// Built from the source's events, so that a value nested without limit copies without
// recursion.
Value DeepCopy(const Value& source, rapidjson::MemoryPoolAllocator<>& allocator) {
    // The builder allocates from the caller's pool, so the nodes it makes outlive it and belong to
    // the document that owns that pool.
    rapidjson::Document builder(&allocator);
    auto events = [&source](rapidjson::Document& handler) {
        return protocol::SendJsonEvents(source, handler);
    };
    builder.Populate(events);
    Value copy;
    copy.Swap(builder);
    return copy;
}

// The document's own reader, stopped at the depth that every text from outside keeps to.
struct DepthLimitedParse {
    // Full precision makes a parsed double the nearest one to its text, and encoding validation
    // turns malformed UTF-8 into a parse error.
    static constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

    std::string_view text;
    rapidjson::ParseResult result{};
    bool tooDeep = false;

    // Populate calls this and takes over the built tree only when it returns true.
    bool operator()(rapidjson::Document& document) {
        protocol::DepthLimitedHandler<rapidjson::Document> handler(document);
        rapidjson::MemoryStream memory(text.data(), text.size());
        // The memory stream is bounded by length, so the text needs no terminator, and the encoded
        // stream skips a leading UTF-8 byte order mark.
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
        rapidjson::Reader reader;
        result = reader.Parse<kFlags>(stream, handler);
        tooDeep = handler.tooDeep();
        return !result.IsError();
    }
};

// Refers to the caller's characters without copying them, so the result suits a lookup but must
// not be stored in a document.
Value NameValue(std::string_view name) {
    return Value(rapidjson::StringRef(name.data(), name.size()));
}

}  // namespace

JsonContainer::MemberText& JsonContainer::MemberText::operator=(std::string_view value) {
    auto& allocator = container_.data->GetAllocator();
    container_.SetMember(
        name_, Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator));
    return *this;
}

JsonContainer::MemberText::operator std::string() const {
    // The const view selects the overload that returns text. The non-const one would yield another
    // MemberText, whose conversion would land here again without end.
    return std::as_const(container_)[name_];
}

JsonContainer::JsonContainer() : data(std::make_shared<Document>()) {
    data->SetObject();
}

JsonContainer::JsonContainer(std::shared_ptr<Document> json) : data(std::move(json)) {
    if (!data) {
        data = std::make_shared<Document>();
        data->SetObject();
    }
}

JsonContainer::JsonContainer(std::string_view json) : JsonContainer() {
    ParseData(json);
}

const Value& JsonContainer::Object() const {
    static const Value empty(rapidjson::kObjectType);
    // A null document reads as an object without members, so a lookup in it reports a missing
    // member, not a wrong document type.
    if (data->IsNull()) return empty;
    if (!data->IsObject())
        throw NotAnObjectError(std::string("The document is ") + KindOf(*data) + ", not an object");
    return *data;
}

const Value& JsonContainer::Member(std::string_view str) const {
    const Value& object = Object();
    const auto member = object.FindMember(NameValue(str));
    if (member == object.MemberEnd()) {
        throw MissingMemberError("The document has no member \"" + std::string(str) + "\"");
    }
    return member->value;
}

// The value must come from this document's allocator, since it is moved in, not copied. The name
// is copied on adding, so the caller's view may end afterwards.
void JsonContainer::SetMember(std::string_view str, Value&& value) {
    if (data->IsNull()) data->SetObject();
    if (!data->IsObject())
        throw NotAnObjectError(std::string("The document is ") + KindOf(*data) + ", not an object");
    const auto member = data->FindMember(NameValue(str));
    if (member != data->MemberEnd()) {
        member->value = std::move(value);
        return;
    }
    auto& allocator = data->GetAllocator();
    data->AddMember(Value(str.data(), static_cast<rapidjson::SizeType>(str.size()), allocator),
                    value, allocator);
}

std::string JsonContainer::operator[](std::string_view str) const {
    return TextOf(Member(str));
}

OrvandaApi::Enumerations::ErrCode JsonContainer::errCode() const {
    const Value& member = Member(ErrCodeMember);
    if (member.IsNull()) return OrvandaApi::Enumerations::ErrCode::DEFAULT_ERROR;
    // Going through text lets the number 5 and the string "5" reach ParseErrCode alike.
    return OrvandaApi::Enumerations::ParseErrCode(TextOf(member));
}

// Fetch the pointer again after changing the document, because adding a member can move the array
// it points into.
Value* JsonContainer::GetDataJson(std::string_view str) {
    return const_cast<Value*>(std::as_const(*this).GetDataJson(str));
}

const Value* JsonContainer::GetDataJson(std::string_view str) const {
    const Value& member = Member(str);
    return member.IsNull() ? nullptr : &member;
}

void JsonContainer::SetDataJson(std::string_view str, const Value& insert) {
    // The copy is complete before the document changes, so insert may itself be a part of this
    // document.
    SetMember(str, DeepCopy(insert, data->GetAllocator()));
}

void JsonContainer::Clear() {
    if (data->IsObject()) {
        data->RemoveAllMembers();
    } else if (data->IsArray()) {
        data->Clear();
    }
}

std::string JsonContainer::GetStringData() const {
    return WriteAsciiJson(*data);
}

std::vector<std::uint8_t> JsonContainer::GetPostData() const {
    // A null document gives a form without fields, while an array or single value throws in
    // Object.
    WebForm body;
    for (const auto& member : Object().GetObject()) {
        body.AddField({member.name.GetString(), member.name.GetStringLength()},
                      TextOf(member.value));
    }
    return body.Data();
}

bool JsonContainer::ParseData(std::string_view inputString) {
    // Clearing comes first, so a text that is empty, malformed or too deep leaves no old members
    // behind.
    Clear();
    if (inputString.empty()) return false;
    auto parsed = std::make_shared<Document>();
    DepthLimitedParse parse{inputString};
    parsed->Populate(parse);
    // Checked before the general error, because a handler that refuses an event also makes the
    // reader report an error.
    if (parse.tooDeep) {
        throw FormatError("The text nests deeper than " + std::to_string(protocol::kMaxJsonDepth) +
                          " levels (at offset " + std::to_string(parse.result.Offset()) + ")");
    }
    if (parse.result.IsError()) {
        throw FormatError("The text is not JSON: " +
                          std::string(rapidjson::GetParseError_En(parse.result.Code())) +
                          " (at offset " + std::to_string(parse.result.Offset()) + ")");
    }
    // From here the new document is in place, so a text such as 5 is kept in data even though the
    // next check throws.
    data = std::move(parsed);
    if (!data->IsObject() && !data->IsArray()) {
        throw NotAnObjectError("The document is a single value, which has no members to count");
    }
    // An empty object or array is logged as an error but still counts as parsed, so the result is
    // true.
    if ((data->IsObject() ? data->MemberCount() : data->Size()) == 0)
        engine::Log::Error("ParseData Error!!");
    return true;
}

void JsonContainer::PrintData() const {
    for (const auto& member : Object().GetObject()) {
        engine::Log::Info(std::string(member.name.GetString(), member.name.GetStringLength()) +
                          "=" + TextOf(member.value));
    }
}
