/*
 * Checks how answer text becomes response objects by two routes. DecodeResponse takes the class
 * from its caller and reports a reason when the text does not fit; DecodeAnswer picks the class
 * from the last top-level cmd and gives back null when the text cannot be used. Tables list texts
 * that must decode and texts that must fail, and the tests between them read the filled members.
 * Unknown members are skipped, and the text null counts as decoded but has no value, so both ok()
 * and value matter to a caller.
 */
#include "protocol/ResponseDecoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using protocol::DecodeResponse;

// Picks the class at run time, which a template argument cannot do; Decodes turns it into the
// matching instance.
enum class As { Base, Genealogy, Login, Game, Payment };

struct DecodeCase {
    const char* name;
    As as;
    std::string text;
};

void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }

// True only when the decode is ok and also gives an object, so the text null would count as false
// here. The error is copied out in both cases. The inner check is generic because the result type
// differs with the class decoded.
bool Decodes(As as, const std::string& text, std::string* error = nullptr) {
    auto check = [&](const auto& result) {
        if (error != nullptr) *error = result.error;
        return result.ok() && result.value != nullptr;
    };
    switch (as) {
        case As::Base: return check(DecodeResponse<BaseResponse>(text));
        case As::Genealogy: return check(DecodeResponse<Response_Genealogy>(text));
        case As::Login: return check(DecodeResponse<Response_Login>(text));
        case As::Game: return check(DecodeResponse<Response_Game>(text));
        case As::Payment: return check(DecodeResponse<Response_Payment>(text));
    }
    return false;
}

// Wraps members in a game answer: "dice":[7] becomes {"cmd":"game","data":{"dice":[7]}}.
std::string GameWith(const std::string& member) { return R"({"cmd":"game","data":{)" + member + "}}"; }

// Null is accepted for strings, lists and records, and for the entries of lists of lists and of
// records. Names must match in case, so User_Money is an unknown member and its text value is
// skipped. Values are not checked for sense: a die of 7 or a bet_type of 99 passes. Integers may
// reach both ends of the signed 64-bit range.
const DecodeCase kDecodable[] = {
    {"BaseReadsOnlyCmd", As::Base, R"({"cmd":"game","data":5,"x":[1,{"y":true}]})"},
    {"NoDataMember", As::Game, R"({"cmd":"game"})"},
    {"EmptyObject", As::Payment, "{}"},
    {"WhiteSpaceAround", As::Login, " \r\n\t{\"cmd\" : \"login\"}\n "},
    {"NullForStringListAndRecord", As::Game, GameWith(R"("user_id":null,"dice":null,"game_record":null,"game_result":null)")},
    {"NullEntriesOfListsOfListsAndRecords", As::Game, GameWith(R"("game_record":[null,[1,2,3]],"game_result":[null])")},
    {"SmallAndLarge64BitIntegers", As::Game,
     GameWith(R"("user_money":-9223372036854775808,"total_winnings":9223372036854775807,"dice":[0,-0,2147483648])")},
    {"ExtraMembersOfEveryKindAreSkipped", As::Genealogy,
     R"({"extra":{"a":[1,{"b":[[]]}],"c":-1.5e300,"d":"x"},"cmd":"genealogy","more":[true,false,null,2.5],)"
     R"("data":{"game_genealogy":[1],"client_build_version":"1.0","extra":{"x":1}}})"},
    {"NameDifferingInCaseIsSkipped", As::Game, GameWith(R"("User_Money":"not a number","DICE":{})")},
    {"UnexpectedValuesPassUnchanged", As::Game, GameWith(R"("dice":[7],"game_result":[{"bet_type":99,"winnings":-1}])")},
    {"AllThreeDateForms", As::Payment,
     R"({"cmd":"payment","data":{"ad_view_renewal_time":"2026-12-23T00:00:00.5Z","svr_date":"12/22/2026 22:50:05"}})"},
    {"DatesWithOneDigitMonthDayAndHour", As::Payment,
     R"({"cmd":"payment","data":{"ad_view_renewal_time":"2024-1-3 0:00:00","svr_date":"1/2/2024 2:50:05"}})"},
};

// Integers have to be plain digits, with a minus at most, within 64 bits: 5.0 and 1e3 are refused
// though their values are whole, and 9223372036854775808 is one past the largest. Null is refused
// for integers and dates, unlike strings, lists and records. The NUL row passes the length 19,
// which is 14 characters of JSON, the NUL and junk; without it the string would end at the NUL and
// decode.
const DecodeCase kUndecodable[] = {
    {"EmptyText", As::Base, ""},
    {"WhiteSpaceOnly", As::Base, " \n"},
    {"NotJson", As::Base, "<html><body>Not Found</body></html>"},
    {"Truncated", As::Base, R"({"cmd":"game")"},
    {"TrailingText", As::Base, R"({"cmd":"game"} {})"},
    {"NulInsideTheText", As::Base, std::string("{\"cmd\":\"game\"}\0junk", 19)},
    {"TopLevelArray", As::Base, "[]"},
    {"TopLevelNumber", As::Base, "5"},
    {"TopLevelString", As::Base, R"("game")"},
    {"TopLevelTrue", As::Base, "true"},
    {"CmdNumber", As::Base, R"({"cmd":5})"},
    {"CmdTrue", As::Base, R"({"cmd":true})"},
    {"CmdObject", As::Base, R"({"cmd":{}})"},
    {"IntegerWithFraction", As::Game, GameWith(R"("user_money":5.0)")},
    {"IntegerWithExponent", As::Game, GameWith(R"("user_money":1e3)")},
    {"IntegerQuoted", As::Game, GameWith(R"("user_money":"5")")},
    {"IntegerTrue", As::Game, GameWith(R"("user_money":true)")},
    {"IntegerFalse", As::Game, GameWith(R"("user_money":false)")},
    {"IntegerNull", As::Game, GameWith(R"("user_money":null)")},
    {"IntegerAbove64Bits", As::Game, GameWith(R"("user_money":9223372036854775808)")},
    {"IntegerBelow64Bits", As::Game, GameWith(R"("user_money":-9223372036854775809)")},
    {"IntegerListEntryNull", As::Game, GameWith(R"("dice":[1,null,3])")},
    {"IntegerListEntryQuoted", As::Game, GameWith(R"("dice":["1"])")},
    {"StringHoldsNumber", As::Game, GameWith(R"("user_id":5)")},
    {"StringHoldsTrue", As::Game, GameWith(R"("user_id":true)")},
    {"StringHoldsArray", As::Game, GameWith(R"("user_id":[])")},
    {"ListHoldsObject", As::Game, GameWith(R"("dice":{})")},
    {"ListHoldsNumber", As::Game, GameWith(R"("game_record":5)")},
    {"ListOfListsHoldsNumbers", As::Game, GameWith(R"("game_record":[1,2,3])")},
    {"RecordListEntryIsArray", As::Game, GameWith(R"("game_result":[[]])")},
    {"RecordHoldsArray", As::Game, R"({"cmd":"game","data":[]})"},
    {"RecordHoldsString", As::Game, R"({"cmd":"game","data":"x"})"},
    {"DateNotADate", As::Payment, R"({"cmd":"payment","data":{"svr_date":"yesterday"}})"},
    {"DateImpossible", As::Payment, R"({"cmd":"payment","data":{"svr_date":"2026-02-30 00:00:00"}})"},
    {"DateNumber", As::Payment, R"({"cmd":"payment","data":{"svr_date":20261222}})"},
    {"DateNull", As::Payment, R"({"cmd":"payment","data":{"svr_date":null}})"},
    {"BadValueAfterGoodOnes", As::Login, R"({"cmd":"login","data":{"user_money":5,"record_view_count":1.5}})"},
};

class Decodable : public testing::TestWithParam<DecodeCase> {};
class Undecodable : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decodable, Decodes) {
    std::string error;
    EXPECT_TRUE(Decodes(GetParam().as, GetParam().text, &error)) << error;
}

// A false result alone is not enough, since Decodes also gives false for an ok decode without an
// object; the reason shows that the text was refused.
TEST_P(Undecodable, FailsWithAReason) {
    std::string error;
    EXPECT_FALSE(Decodes(GetParam().as, GetParam().text, &error));
    EXPECT_FALSE(error.empty());
}

// Generic, so it also names the rows of the AnswerCase table further down. The results become part
// of test names, so they must be unique within a table and hold only letters, digits and
// underscores.
auto CaseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Answers, Decodable, testing::ValuesIn(kDecodable), CaseName);
INSTANTIATE_TEST_SUITE_P(Answers, Undecodable, testing::ValuesIn(kUndecodable), CaseName);

TEST(DecodeResponse, FillsEveryMemberOfAGameAnswer) {
    auto result = DecodeResponse<Response_Game>(
        R"({"data":{"game_result":[{"winnings":2000,"bet_type":1},null],"dice":[2,2,5],)"
        R"("game_record":[[1,2,3],null,[]],"total_winnings":2000,"user_money":9223372036854775807,)"
        R"("user_id":"p1"},"cmd":"game"})");
    ASSERT_TRUE(result.ok()) << result.error;
    const Response_Game& game = *result.value;
    EXPECT_EQ(game.cmd, "game");
    ASSERT_TRUE(game.data.has_value());
    EXPECT_EQ(game.data->user_id, "p1");
    EXPECT_EQ(game.data->user_money, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(game.data->total_winnings, 2000);
    EXPECT_EQ(game.data->dice, (std::vector<std::int64_t>{2, 2, 5}));
    // A null entry keeps its place as an empty optional and is not the same as an empty list:
    // [[1,2,3],null,[]] gives three entries, the second without a value and the third a list of
    // none.
    EXPECT_EQ(game.data->game_record, (GameRecord{std::vector<std::int64_t>{1, 2, 3}, std::nullopt, std::vector<std::int64_t>{}}));
    const GameRecord& record = *game.data->game_record;
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ((std::vector<std::int64_t>(record[0]->begin(), record[0]->end())), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(record[1].has_value());
    EXPECT_TRUE(record[2]->empty());
    ASSERT_TRUE(game.data->game_result.has_value());
    ASSERT_EQ(game.data->game_result->size(), 2u);
    EXPECT_EQ((*game.data->game_result)[0]->bet_type, 1);
    EXPECT_EQ((*game.data->game_result)[0]->winnings, 2000);
    EXPECT_FALSE((*game.data->game_result)[1].has_value());
}

TEST(DecodeResponse, FillsAPaymentAnswerAndLeavesMissingMembersAtTheirStart) {
    auto result = DecodeResponse<Response_Payment>(
        R"({"cmd":"payment","data":{"state":"success","total_money":15,"ad_view_count":4,)"
        R"("ad_view_renewal_time":"2026-12-23 00:00:00","svr_date":"2026-12-22 22:50:05"}})");
    ASSERT_TRUE(result.ok()) << result.error;
    const auto& data = *result.value->data;
    EXPECT_EQ(data.state, "success");
    EXPECT_EQ(data.total_money, 15);
    EXPECT_EQ(data.ad_view_count, 4);
    EXPECT_EQ(data.money, 0);
    // From 22:50:05 to the following midnight is 1 hour, 9 minutes and 55 seconds, hence 69
    // minutes and 55 seconds.
    EXPECT_EQ(data.ad_view_renewal_time - data.svr_date, std::chrono::minutes(69) + std::chrono::seconds(55));

    // An empty data object still creates the record; its members keep their starting values, here
    // no state and kDateTimeMin as the date.
    auto empty = DecodeResponse<Response_Payment>(R"({"cmd":"payment","data":{}})");
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty.value->data->state.has_value());
    EXPECT_EQ(empty.value->data->svr_date, engine::kDateTimeMin);
}

TEST(DecodeResponse, ReadsMembersInAnyOrderWithExtrasTheSame) {
    auto plain = DecodeResponse<Response_Login>(
        R"({"cmd":"login","data":{"user_money":7,"game_record":[[1,1,2]],"record_view_count":3}})");
    // Record_View_Count differs in case and comes after the real member, so its 9 would replace
    // the 3 if names were matched loosely.
    auto shuffled = DecodeResponse<Response_Login>(
        R"({"data":{"x":{"y":[1]},"record_view_count":3,"game_record":[[1,1,2]],"Record_View_Count":9,)"
        R"("user_money":7},"cmd":"login","z":null})");
    ASSERT_TRUE(plain.ok() && shuffled.ok());
    EXPECT_EQ(plain.value->data->user_money, shuffled.value->data->user_money);
    EXPECT_EQ(plain.value->data->record_view_count, shuffled.value->data->record_view_count);
    EXPECT_EQ(plain.value->data->game_record, shuffled.value->data->game_record);
}

// Servers that let the player check the rolls add `fair` to login and game answers.
TEST(DecodeResponse, ReadsTheFairMemberOfLoginAndGameAnswers) {
    // The fragment has no commas around it, because it is placed last in the login data and in the
    // middle of the game data; the text on either side supplies them. The escaped quotes inside
    // client_seed belong to the JSON and have to come out as bare quotes.
    const std::string fair =
        R"("fair":{"commitment":"630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd",)"
        R"("client_seed":"a \"quoted\" seed","nonce":7})";
    auto login = DecodeResponse<Response_Login>(
        R"({"cmd":"login","data":{"user_id":"p1","user_name":"Ann","user_money":5,"game_record":[[1,1,2]],)"
        R"("record_view_count":3,)" + fair + "}}");
    ASSERT_TRUE(login.ok()) << login.error;
    EXPECT_EQ(login.value->data->user_money, 5);
    EXPECT_EQ(login.value->data->record_view_count, 3);
    EXPECT_EQ(login.value->data->game_record, (GameRecord{std::vector<std::int64_t>{1, 1, 2}}));
    const std::optional<FairSeed>& seed = login.value->data->fair;
    ASSERT_TRUE(seed.has_value());
    EXPECT_EQ(seed->commitment, "630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd");
    EXPECT_EQ(seed->client_seed, "a \"quoted\" seed");
    EXPECT_EQ(seed->nonce, 7);
    auto game = DecodeResponse<Response_Game>(
        R"({"cmd":"game","data":{"user_id":"p1",)" + fair +
        R"(,"user_money":4,"total_winnings":0,"dice":[4,3,5],"game_record":[[4,3,5]],"game_result":[]}})");
    ASSERT_TRUE(game.ok()) << game.error;
    EXPECT_EQ(game.value->data->user_money, 4);
    EXPECT_EQ(game.value->data->dice, (std::vector<std::int64_t>{4, 3, 5}));
    EXPECT_EQ(game.value->data->game_record, (GameRecord{std::vector<std::int64_t>{4, 3, 5}}));
    ASSERT_TRUE(game.value->data->fair.has_value());
    EXPECT_EQ(game.value->data->fair->nonce, 7);
    EXPECT_EQ(game.value->data->fair->client_seed, "a \"quoted\" seed");
}

// A refusal has the same cmd as a reveal, so both arrive as Response_Fair. data tells them apart:
// it is empty in the refusal, where errCode and message are read from the top level instead.
TEST(DecodeAnswer, ReadsARevealAndARefusedOne) {
    auto revealed = protocol::DecodeAnswer(
        R"({"cmd":"fair","data":{"previous":{"server_seed":"000102","commitment":"630d","client_seed":"old",)"
        R"("rounds":12},"current":{"commitment":"9f9f","client_seed":"new","nonce":0}}})");
    auto* fair = dynamic_cast<Response_Fair*>(revealed.get());
    ASSERT_NE(fair, nullptr);
    ASSERT_TRUE(fair->data && fair->data->previous && fair->data->current);
    EXPECT_EQ(fair->data->previous->server_seed, "000102");
    EXPECT_EQ(fair->data->previous->commitment, "630d");
    EXPECT_EQ(fair->data->previous->client_seed, "old");
    EXPECT_EQ(fair->data->previous->rounds, 12);
    EXPECT_EQ(fair->data->current->commitment, "9f9f");
    EXPECT_EQ(fair->data->current->client_seed, "new");

    auto refused = protocol::DecodeAnswer(R"({"cmd":"fair","errCode":100,"message":"client_seed must be 1 to 64"})");
    fair = dynamic_cast<Response_Fair*>(refused.get());
    ASSERT_NE(fair, nullptr);
    EXPECT_FALSE(fair->data.has_value());
    EXPECT_EQ(fair->errCode, 100);
    EXPECT_EQ(fair->message, "client_seed must be 1 to 64");
}

// JSON null is valid text with no object in it, so ok() alone does not permit using value.
TEST(DecodeResponse, NullTextDecodesToNothingWithoutAnError) {
    auto result = DecodeResponse<BaseResponse>("null");
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.value, nullptr);
}

// A repeated list replaces the earlier one rather than adding to it, so dice ends with three
// entries, not six.
TEST(DecodeResponse, LaterDuplicateMemberWins) {
    auto result = DecodeResponse<Response_Game>(GameWith(R"("dice":[1,2,3],"dice":[4,5,6],"user_money":1,"user_money":2)"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value->data->dice, (std::vector<std::int64_t>{4, 5, 6}));
    EXPECT_EQ(result.value->data->user_money, 2);
}

}  // namespace

namespace {

// The depth limit has to hold for skipped members as well, since extra is not one that a game
// answer reads. 500 arrays inside the outer object stay under 512 levels and pass; a million must
// end in an error that names the limit.
TEST(DecodeResponse, SkipsNestedValuesButRefusesNestingDeepEnoughToExhaustTheStack) {
    auto nested = [](int depth) {
        return R"({"cmd":"game","extra":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    auto skipped = DecodeResponse<Response_Game>(nested(500));
    EXPECT_TRUE(skipped.ok()) << skipped.error;
    auto refused = DecodeResponse<Response_Game>(nested(1000000));
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("deeper than 512"), std::string::npos) << refused.error;
}

}  // namespace

namespace {

enum class Kind { None, Genealogy, Login, Game, Payment };

Kind KindOf(const BaseResponse* answer) {
    if (answer == nullptr) return Kind::None;
    if (dynamic_cast<const Response_Genealogy*>(answer) != nullptr) return Kind::Genealogy;
    if (dynamic_cast<const Response_Login*>(answer) != nullptr) return Kind::Login;
    if (dynamic_cast<const Response_Game*>(answer) != nullptr) return Kind::Game;
    if (dynamic_cast<const Response_Payment*>(answer) != nullptr) return Kind::Payment;
    return Kind::None;
}

// Shares its name with a struct in the NetworkManager tests; the unnamed namespace keeps the two
// types apart when both are linked into one program.
struct AnswerCase {
    const char* name;
    std::string text;
    Kind kind;
};

void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }

const AnswerCase kAnswers[] = {
    {"CmdFirst", R"({"cmd":"game","data":{"user_money":5}})", Kind::Game},
    {"CmdAfterData", R"({"data":{"user_money":5,"cmd":"login"},"cmd":"payment"})", Kind::Payment},
    {"LaterCmdWins", R"({"cmd":"game","data":{},"cmd":"login"})", Kind::Login},
    {"LaterKnownCmdAfterAnUnknownOne", R"({"cmd":"shop","cmd":"genealogy"})", Kind::Genealogy},
    {"LaterUnknownCmdDrops", R"({"cmd":"game","data":{},"cmd":"Game"})", Kind::None},
    {"LaterNullCmdDrops", R"({"cmd":"game","cmd":null})", Kind::None},
    {"LaterCmdOfAnotherTypeDrops", R"({"cmd":"game","cmd":5})", Kind::None},
    {"FirstCmdNullLaterKnown", R"({"cmd":null,"cmd":"game"})", Kind::Game},
    {"EscapedCmd", R"({"cmd":"ga\u006de"})", Kind::Game},
    {"CmdOnlyInsideData", R"({"data":{"cmd":"game"}})", Kind::None},
    {"DataThatDoesNotFitItsCmd", R"({"cmd":"game","data":{"dice":{}}})", Kind::None},
    {"DataThatFitsOnlyTheLaterCmd", R"({"cmd":"game","data":{"ad_view_renewal_time":"2026-12-23T00:00:00Z"},"cmd":"payment"})",
     Kind::Payment},
    {"BrokenAfterTheCmd", R"({"cmd":"game","data":{})", Kind::None},
    {"NulAfterTheCmd", std::string("{\"cmd\":\"game\"}\0", 15), Kind::None},
    {"NullText", "null", Kind::None},
    {"NestedTooDeepBeforeTheCmd", R"({"x":)" + std::string(600, '[') + std::string(600, ']') + R"(,"cmd":"game"})",
     Kind::None},
};

class Answer : public testing::TestWithParam<AnswerCase> {};

// DecodeAnswer returns just the object, so a refused text shows only as null here and there is no
// reason to check.
TEST_P(Answer, IsTheClassItsLastCmdNamesWhenTheWholeTextFitsIt) {
    EXPECT_EQ(KindOf(protocol::DecodeAnswer(GetParam().text).get()), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Answers, Answer, testing::ValuesIn(kAnswers), CaseName);

TEST(DecodeAnswer, FillsTheAnswerAsItsClassWould) {
    const std::string text = R"({"cmd":"game","data":{"user_money":7,"dice":[1,2,3],"game_result":[{"bet_type":4,"winnings":9}]}})";
    std::unique_ptr<BaseResponse> answer = protocol::DecodeAnswer(text);
    const auto* game = dynamic_cast<const Response_Game*>(answer.get());
    ASSERT_NE(game, nullptr);
    // Decoding the same text with the class named outright gives the values to compare with. Some
    // members are checked against literals instead, because two results wrong in the same way
    // would still agree.
    auto expected = DecodeResponse<Response_Game>(text);
    EXPECT_EQ(game->cmd, expected.value->cmd);
    EXPECT_EQ(game->data->user_money, 7);
    EXPECT_EQ(game->data->dice, expected.value->data->dice);
    ASSERT_TRUE(game->data->game_result && game->data->game_result->size() == 1);
    EXPECT_EQ((*game->data->game_result)[0]->winnings, 9);
}

}  // namespace
