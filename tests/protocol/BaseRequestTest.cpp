/*
 * Compares the JSON text of the request types, whole string against whole string, so member order,
 * spacing and the case of escapes are all fixed. Each table row carries a factory and the expected
 * text; the parameterised test builds the request, calls ToJson and compares. A separate test
 * outside the table covers the bet list that a Request_Game shares with its caller.
 */
#include "protocol/BaseRequest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each zero brings its own comma, so the text fits between a first and a last entry: Zeros(2)
// gives "0,0,".
std::string Zeros(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "0,";
    return out;
}

// Only the two ends are staked, so a lost, added or shifted entry changes the text. Their sum,
// 1000 + 10000000 = 10001000, is the total_bet of the row that uses this list.
std::vector<std::int64_t> TwoBets() {
    std::vector<std::int64_t> bets(52, 0);
    bets[0] = 1000;
    bets[51] = 10000000;
    return bets;
}

struct Case {
    const char* name;
    // A factory and not a finished request, because ValuesIn copies the rows and a unique_ptr
    // cannot be copied.
    std::function<std::unique_ptr<BaseRequest>()> make;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in its messages
// instead of the bytes of the struct.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

const Case kCases[] = {
    {"Genealogy", [] { return std::make_unique<Request_Genealogy>(); }, R"({"cmd":"genealogy"})"},
    {"LoginEscapesNonAsciiAsUpperCaseUtf16Units",
     [] { return std::make_unique<Request_Login>("p1", "Zo\u00eb \u674e\U0001F600"); },
     R"({"data":{"user_id":"p1","user_name":"Zo\u00EB \u674E\uD83D\uDE00"},"cmd":"login"})"},
    {"LoginEscapesQuoteAndBackslashButNotSolidus",
     [] { return std::make_unique<Request_Login>("p1", "a\"b\\c/d"); },
     R"({"data":{"user_id":"p1","user_name":"a\"b\\c/d"},"cmd":"login"})"},
    {"LoginWritesShortEscapesAndOtherControlsAsUnicode",
     [] { return std::make_unique<Request_Login>("p1", std::string("\n\r\t\f\b\x01\x1f\x7f~", 9)); },
     R"({"data":{"user_id":"p1","user_name":"\n\r\t\f\b\u0001\u001F\u007F~"},"cmd":"login"})"},
    {"LoginWritesBytesThatAreNotUtf8AsReplacementCharacters",
     [] { return std::make_unique<Request_Login>("p1", "a\xff\xc3(\xed\xa0\x80"); },
     R"({"data":{"user_id":"p1","user_name":"a\uFFFD\uFFFD(\uFFFD\uFFFD\uFFFD"},"cmd":"login"})"},
    {"LoginWithoutDataWritesNull", [] { return std::make_unique<Request_Login>(); },
     R"({"data":null,"cmd":"login"})"},
    {"GameWritesAll52EntriesInBetTypeOrder",
     [] { return std::make_unique<Request_Game>("p1", 5000, 10001000, TwoBets()); },
     R"({"data":{"user_id":"p1","user_money":5000,"total_bet":10001000,"bet_list":[1000,)" + Zeros(50) +
         R"(10000000]},"cmd":"game"})"},
    {"GameWritesNegativeAndExtremeValues",
     [] {
         // Both ends of the 64-bit range must keep every digit. A detour through double would turn
         // the maximum into 9223372036854775808.
         return std::make_unique<Request_Game>("p1", -5, std::numeric_limits<std::int64_t>::min(),
                                               std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max()});
     },
     R"({"data":{"user_id":"p1","user_money":-5,"total_bet":-9223372036854775808,"bet_list":[9223372036854775807]},"cmd":"game"})"},
    {"GameWithEmptyAndAbsentLists",
     [] {
         auto request = std::make_unique<Request_Game>("p1", 0, 0, std::vector<std::int64_t>{});
         // Takes the id away after construction, so the row shows an absent string as null beside
         // an empty list as [].
         request->data->user_id.reset();
         return request;
     },
     R"({"data":{"user_id":null,"user_money":0,"total_bet":0,"bet_list":[]},"cmd":"game"})"},
    {"GameWithoutDataWritesNull", [] { return std::make_unique<Request_Game>(); }, R"({"data":null,"cmd":"game"})"},
    {"PaymentAlwaysCarriesTheThreeCountersAtZero",
     [] { return std::make_unique<Request_Payment>("p1", "ad_view", "", "receipt"); },
     R"({"data":{"type":"ad_view","user_id":"p1","product_id":"","payment_receipt":"receipt","ad_view_max":0,"ad_view_count":0,"record_view_count":0},"cmd":"payment"})"},
    {"PaymentWithoutDataWritesNull", [] { return std::make_unique<Request_Payment>(); },
     R"({"data":null,"cmd":"payment"})"},
    {"FairCarriesTheIdAndTheNextClientSeed", [] { return std::make_unique<Request_Fair>("p1", "my \"seed\" ~"); },
     R"({"data":{"user_id":"p1","client_seed":"my \"seed\" ~"},"cmd":"fair"})"},
};

class RequestText : public testing::TestWithParam<Case> {};

TEST_P(RequestText, IsWrittenByteForByte) {
    EXPECT_EQ(GetParam().make()->ToJson(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestText, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Request_Game, SharesTheCallersBetListInsteadOfCopyingIt) {
    auto bets = std::make_shared<std::vector<std::int64_t>>(std::vector<std::int64_t>{1});
    Request_Game request("p1", 0, 0, bets);
    (*bets)[0] = 7;
    // The 7 was stored after the request was built, so the list is read when ToJson runs. A caller
    // that reuses its list before then changes what is sent.
    EXPECT_EQ(request.ToJson(), R"({"data":{"user_id":"p1","user_money":0,"total_bet":0,"bet_list":[7]},"cmd":"game"})");
}

}  // namespace
