/*
 * Checks JsonContainer, which wraps a rapidjson document and offers its members as text, as JSON
 * values, as a form body and as log lines. The document may be shared with the caller, so clearing
 * or parsing through the container is visible outside it. The brackets read and assign text
 * members, while SetDataJson and GetDataJson handle whole values. Wrong shapes, missing names and
 * bad text each raise their own kind of error, and a failed parse has already dropped the old
 * content.
 */
#include "protocol/JsonContainer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "engine/Log.h"
#include "protocol/HelperErrors.h"
#include "support/ExpectError.h"

namespace {

using ErrCode = OrvandaApi::Enumerations::ErrCode;
using testing_support::ExpectError;

// The form body is a byte vector; as a string it can be compared with a literal.
std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The const reference selects the reading form of the brackets, and the return turns its result
// into a string.
std::string Read(const JsonContainer& container, std::string_view name) {
    return container[name];
}

TEST(JsonContainer, WritesMembersInOrderAndReplacesInPlace) {
    JsonContainer container;
    EXPECT_FALSE(container.IsCrypto);
    EXPECT_TRUE(container.header.empty());
    EXPECT_EQ(container.GetStringData(), "{}");
    container["a"] = "1";
    EXPECT_EQ(container.GetStringData(), R"({"a":"1"})");
    container["b"] = "2";
    // Assigning to a name already present keeps its position, so a stays ahead of b.
    container["a"] = "3";
    EXPECT_EQ(container.GetStringData(), R"({"a":"3","b":"2"})");
    EXPECT_EQ(std::string(container["a"]), "3");
}

TEST(JsonContainer, ReadsEveryKindOfValueAsText) {
    const JsonContainer container(std::string_view(
        R"({"s":"text","n":null,"t":true,"f":false,"i":105,"neg":-9000000000,"big":18446744073709551615,)"
        R"("d":1.5,"e":1e21,"o":{"x":1},"a":[1,2]})"));
    struct Case {
        const char* name;
        const char* text;
    };
    // Null reads as empty text, the booleans start with a capital, and nested values give only a
    // marker, not their content. The big row is 2^64 - 1, which a signed 64-bit integer could not
    // hold.
    const Case cases[] = {
        {"s", "text"},
        {"n", ""},
        {"t", "True"},
        {"f", "False"},
        {"i", "105"},
        {"neg", "-9000000000"},
        {"big", "18446744073709551615"},
        {"d", "1.5"},
        {"e", "1E+21"},
        {"o", "[object]"},
        {"a", "[array]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(container, c.name), c.text) << c.name;
}

TEST(JsonContainer, FloatingPointMembersReadInGeneralDecimalNotation) {
    struct Case {
        double value;
        const char* text;
    };
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Small values turn to exponent form below 0.0001, so 0.00001 is 1E-05. Large ones turn at
    // 1e15, unless their own digits reach the units place: 12345678901234568 has 17 digits and
    // stays plain, while -2.5e15 becomes -2.5E+15. Exponents have at least two digits.
    const Case cases[] = {
        {1000000.0, "1000000"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {-0.000012345, "-1.2345E-05"},
        {0.000123, "0.000123"},
        {1.5, "1.5"},
        {-1.5, "-1.5"},
        {5.0, "5"},
        {-5.0, "-5"},
        {0.0, "0"},
        {-0.0, "-0"},
        {123.456, "123.456"},
        {1e14, "100000000000000"},
        {123456789012345.6, "123456789012345.6"},
        {1e15, "1E+15"},
        {-2.5e15, "-2.5E+15"},
        {12345678901234568.0, "12345678901234568"},
        {1e21, "1E+21"},
        {1.5e300, "1.5E+300"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
        {std::numeric_limits<double>::denorm_min(), "5E-324"},
        {kInfinity, "Infinity"},
        {-kInfinity, "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    JsonContainer container;
    for (const Case& c : cases) {
        // The same member is overwritten for each row, so replacing a number is exercised along
        // with its formatting.
        container.SetDataJson("v", rapidjson::Value(c.value));
        const std::string text = Read(container, "v");
        EXPECT_EQ(text, c.text);
        // NaN is unequal even to itself, so reading back is checked for finite values only.
        if (!std::isfinite(c.value)) continue;
        double back = 0;
        const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
        // The end pointer must reach the end of the text; otherwise a number followed by stray
        // characters would pass.
        EXPECT_TRUE(read.ec == std::errc() && read.ptr == text.data() + text.size()) << text;
        EXPECT_EQ(back, c.value) << text;
        // Zero and minus zero compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(back), std::signbit(c.value)) << text;
    }
}

TEST(JsonContainer, WritesAsciiJsonByTheRequestRules) {
    JsonContainer container;
    container["name"] = "\"\\/\b\f\n\r\t\x01\x7F \xC3\xA9 \xF0\x9F\x8E\xB2";
    container["n"] = "5";
    EXPECT_EQ(container.GetStringData(),
              R"({"name":"\"\\/\b\f\n\r\t\u0001\u007F \u00E9 \uD83C\uDFB2","n":"5"})");
    // Assignment accepts the broken sequence; the error comes only when the text is written.
    container["bad"] = "\xC3";
    ExpectError<FormatError>([&] { (void)container.GetStringData(); }, "UTF-8");
}

TEST(JsonContainer, GetsAndSetsJsonValues) {
    JsonContainer container(std::string_view(R"({"a":null,"b":{"c":[1,2]}})"));
    // A member that is present but null gives a null pointer, whereas a missing name throws.
    EXPECT_EQ(container.GetDataJson("a"), nullptr);
    rapidjson::Value* b = container.GetDataJson("b");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE((*b)["c"].IsArray());

    rapidjson::Document inserted;
    inserted.Parse(R"({"deep":["x"]})");
    container.SetDataJson("a", inserted);
    // Finding "deep" again shows that the first call copied the document; rapidjson's own
    // assignment would have moved it out.
    container.SetDataJson("z", inserted["deep"]);
    // Empties the source before the comparison, so the output can come only from the container's
    // own copies.
    inserted.SetNull();
    EXPECT_EQ(container.GetStringData(), R"({"a":{"deep":["x"]},"b":{"c":[1,2]},"z":["x"]})");
}

TEST(JsonContainer, SharesTheDocumentItIsGiven) {
    auto document = std::make_shared<rapidjson::Document>();
    document->Parse(R"({"a":"1"})");
    JsonContainer container(document);
    container["b"] = "2";
    EXPECT_TRUE(document->HasMember("b"));
    // Clear empties the shared document in place instead of swapping in a new one, so the caller's
    // pointer still refers to the container's data.
    container.Clear();
    EXPECT_EQ(document->MemberCount(), 0U);
    EXPECT_EQ(&container.GetJsonData(), document.get());
}

TEST(JsonContainer, ErrCodeReadsNullNumbersAndNames) {
    struct Case {
        const char* json;
        ErrCode code;
    };
    // Null stands for DEFAULT_ERROR and not for success. Numbers, digits in a string and names all
    // lead to the same codes, and an unnamed 108 is passed on as it is.
    const Case cases[] = {
        {R"({"errCode":null})", ErrCode::DEFAULT_ERROR},
        {R"({"errCode":105})", ErrCode::SESSIONKEY_EXPIRE},
        {R"({"errCode":"SESSIONKEY_EXPIRE"})", ErrCode::SESSIONKEY_EXPIRE},
        {R"({"errCode":"1"})", ErrCode::OK},
        {R"({"errCode":108})", static_cast<ErrCode>(108)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonContainer(std::string_view(c.json)).errCode(), c.code) << c.json;
    ExpectError<FormatError>(
        [] { (void)JsonContainer(std::string_view(R"({"errCode":"late"})")).errCode(); }, "late");
    // A boolean is handled through its text, and True is no name of an error code.
    ExpectError<FormatError>(
        [] { (void)JsonContainer(std::string_view(R"({"errCode":true})")).errCode(); }, "True");
    // Member names are matched in exact case, so ErrCode does not count as errCode.
    ExpectError<MissingMemberError>(
        [] { (void)JsonContainer(std::string_view(R"({"ErrCode":1})")).errCode(); }, "errCode");
}

TEST(JsonContainer, MissingMembersAreErrors) {
    const JsonContainer container(std::string_view(R"({"a":1})"));
    ExpectError<MissingMemberError>([&] { (void)Read(container, "A"); }, "\"A\"");
    ExpectError<MissingMemberError>([&] { (void)container.GetDataJson("b"); }, "\"b\"");
}

TEST(JsonContainer, MemberAccessOnAnArrayOrSingleValueIsAnError) {
    JsonContainer container(std::string_view("[1,2]"));
    rapidjson::Value number(7);
    ExpectError<NotAnObjectError>([&] { (void)Read(container, "a"); }, "an array");
    ExpectError<NotAnObjectError>([&] { container["a"] = "1"; }, "an array");
    ExpectError<NotAnObjectError>([&] { (void)container.GetDataJson("a"); }, "an array");
    ExpectError<NotAnObjectError>([&] { container.SetDataJson("a", number); }, "an array");
    ExpectError<NotAnObjectError>([&] { (void)container.GetPostData(); }, "an array");
    ExpectError<NotAnObjectError>([&] { container.PrintData(); }, "an array");
    // Clearing keeps the kind of the root: an array becomes an empty array, and a single value
    // further down is left as it is.
    container.Clear();
    EXPECT_EQ(container.GetStringData(), "[]");

    auto single = std::make_shared<rapidjson::Document>();
    single->SetString("text");
    JsonContainer value(single);
    value.Clear();
    EXPECT_EQ(value.GetStringData(), R"("text")");
    ExpectError<NotAnObjectError>([&] { (void)Read(value, "a"); }, "a single value");
}

TEST(JsonContainer, ParseDataEmptiesFirstAndLogsEmptyDocuments) {
    engine::LogCapture log;
    JsonContainer container(std::string_view(R"({"a":1})"));
    // False means that there was nothing to parse, yet the old members are already gone.
    EXPECT_FALSE(container.ParseData(""));
    EXPECT_EQ(container.GetStringData(), "{}");

    EXPECT_TRUE(container.ParseData(R"({"b":2})"));
    EXPECT_EQ(container.GetStringData(), R"({"b":2})");
    EXPECT_EQ(log.Count("ParseData Error!!"), 0U);
    // These parse successfully and return true, but each logs the message once. The empty text
    // above logged nothing, as the count of 0 shows.
    for (const char* empty : {"{}", "[]", " { } "}) {
        EXPECT_TRUE(container.ParseData(empty)) << empty;
    }
    EXPECT_EQ(log.Count("ParseData Error!!"), 3U);
}

TEST(JsonContainer, ParseDataRefusesTextThatIsNotJson) {
    auto document = std::make_shared<rapidjson::Document>();
    document->Parse(R"({"a":1})");
    JsonContainer container(document);
    // The cases are a cut-off object, plain words, text after a complete value and a string with
    // broken UTF-8.
    for (const char* text : {"{", "not json", R"({"a":1} trailing)", "{\"a\":\"\xC3\"}"}) {
        ExpectError<FormatError>([&] { container.ParseData(text); }, "not JSON");
    }
    // The content was dropped before the first parse failed, and the caller sees that through the
    // shared document.
    EXPECT_EQ(document->MemberCount(), 0U);
    // A lone 5 is valid JSON, so the complaint is about its shape and not its syntax.
    ExpectError<NotAnObjectError>([&] { container.ParseData("5"); }, "single value");
    ExpectError<FormatError>([] { JsonContainer{std::string_view("oops")}; }, "not JSON");
}

TEST(JsonContainer, ParseDataRefusesTextNestedPastTheLimit) {
    auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    JsonContainer container;
    // 512 levels is the deepest text accepted; 513 is refused.
    EXPECT_TRUE(container.ParseData(nested(512)));
    EXPECT_EQ(container.GetStringData(), nested(512));
    // A parser that calls itself for each level could run out of stack at 300000, so the refusal
    // has to come on the way down.
    for (std::size_t depth : {513U, 300000U}) {
        ExpectError<FormatError>([&] { container.ParseData(nested(depth)); }, "deeper than 512");
        // The accepted array was emptied before the refused text was read, and clearing keeps an
        // array an array.
        EXPECT_EQ(container.GetStringData(), "[]") << depth;
    }
    std::string objects;
    // The braces are never closed, so the depth limit must act before the end of the text is
    // reached; otherwise the message would be about bad syntax.
    for (int level = 0; level < 300000; ++level) objects += R"({"a":)";
    ExpectError<FormatError>([&] { container.ParseData(objects); }, "deeper than 512");
}

// Arrays and objects in turn, the innermost an empty array: [{"k":[{"k":[]}]}] at depth 4.
struct DeepValue {
    // Its memory belongs to the allocator given to Nested, which must therefore live longer than
    // this value.
    rapidjson::Value value;
    std::string text;
};

// Works from the inside out in a loop, with arrays at odd levels and objects at even ones. For
// depth 3, level 2 wraps [] as {"k":[]} and level 1 makes [{"k":[]}]. The depth must be at least
// 1, because depth - 1 is unsigned.
DeepValue Nested(std::size_t depth, rapidjson::MemoryPoolAllocator<>& allocator) {
    DeepValue deep{rapidjson::Value(rapidjson::kArrayType), "[]"};
    std::string opening;
    std::string closing;
    for (std::size_t level = depth - 1; level > 0; --level) {
        rapidjson::Value outer(level % 2 == 1 ? rapidjson::kArrayType : rapidjson::kObjectType);
        if (outer.IsArray()) {
            outer.Reserve(1, allocator);
            // PushBack moves the inner value and leaves null behind, so the finished outer value
            // can be moved back into deep.value below without copying the tree.
            outer.PushBack(deep.value, allocator);
        } else {
            outer.AddMember("k", deep.value, allocator);
        }
        deep.value = outer;
    }
    for (std::size_t level = 1; level < depth; ++level) {
        opening += level % 2 == 1 ? "[" : R"({"k":)";
        closing += level % 2 == 1 ? "]" : "}";
    }
    // The closing characters were collected from the outermost level inwards, so they are appended
    // in reverse.
    deep.text = opening + deep.text + std::string(closing.rbegin(), closing.rend());
    return deep;
}

TEST(JsonContainer, DocumentsNestedDeeperThanAnyTextAreWrittenAndCopied) {
    // Far past the 512 levels allowed for text: that limit belongs to parsing, and values built in
    // memory are not bound by it.
    constexpr std::size_t kDepth = 100000;
    auto document = std::make_shared<rapidjson::Document>();
    DeepValue deep = Nested(kDepth, document->GetAllocator());
    ASSERT_EQ(deep.text.substr(0, 12), R"([{"k":[{"k":)");
    // Assigns only the value part, so the document keeps the allocator that holds the nested
    // memory.
    static_cast<rapidjson::Value&>(*document) = deep.value;
    JsonContainer container(document);
    // Writing must cope with this depth without using up the stack.
    EXPECT_EQ(container.GetStringData(), deep.text);

    rapidjson::Document source;
    DeepValue member = Nested(kDepth, source.GetAllocator());
    JsonContainer object;
    object.SetDataJson("deep", member.value);
    // Drops the original before writing, so the output has to come from a full copy of all the
    // levels.
    source.SetNull();
    EXPECT_EQ(object.GetStringData(), R"({"deep":)" + member.text + "}");
}

TEST(JsonContainer, PostDataIsAFormBodyInMemberOrder) {
    JsonContainer container;
    EXPECT_EQ(Text(container.GetPostData()), "");
    container["name"] = "a b";
    container.SetDataJson("n", rapidjson::Value(5));
    EXPECT_EQ(Text(container.GetPostData()), "name=a+b&n=5");

    // In form encoding a space becomes a plus, so a real plus must become %2B. The accented letter
    // is encoded as its two UTF-8 bytes, the tilde is escaped too, and null leaves nothing after
    // the equals sign.
    const JsonContainer special(std::string_view(R"({"k y":"&=%+/~\u00e9","t":true,"z":null})"));
    EXPECT_EQ(Text(special.GetPostData()), "k+y=%26%3D%25%2B%2F%7E%C3%A9&t=True&z=");
}

TEST(JsonContainer, PrintDataLogsOneLinePerMember) {
    engine::LogCapture log;
    JsonContainer().PrintData();
    // An object without members prints nothing, not even an empty line.
    EXPECT_TRUE(log.lines().empty());
    JsonContainer(std::string_view(R"({"name":"a b","n":5,"o":{}})")).PrintData();
    // Log lines use the plain text of the values: the space in "a b" stays, where a form body
    // would have a plus.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"name=a b", "n=5", "o=[object]"}));
}

}  // namespace
