#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>
#include <iterator>
#include <fstream>
#include <cstdlib>

#include <httplib.h>

#include "TestGame.h"
#include "app/HelpPanel.h"
#include "board/Dice.h"
#include "board/DiceSlotItem.h"
#include "engine/AudioSource.h"
#include "lang/Numbers.h"
#include "server/GameServer.h"
#include "server/Storage.h"
#include "platform/IdentityToken.h"
#include "platform/LocalRewardedVideos.h"
#include "protocol/BaseResponse.h"
#include "protocol/WireNames.h"
#include "services/GooglePlay.h"
#include "services/Option.h"
#include "services/Popup.h"
#include "ui/Sprite.h"
#include "services/ShopItem.h"
#include "services/ShopManager.h"
#include "table/Constants.h"
#include "table/HttpRoundChannel.h"

namespace {

using e2e::Setup;
using e2e::TestGame;
using C = Constants;

// Matches the exact bytes, with no space after the colon, so interceptors built on it catch rounds
// alone. Sign-in and the request that takes the balance again still pass through to the server,
// and recovery depends on that.
bool IsGame(const platform::HttpRequest& request) {
    return request.body().find("\"cmd\":\"game\"") != std::string::npos;
}

std::string RoundKey(const platform::HttpRequest& request) {
    for (const platform::HttpHeader& header : request.headers()) {
        if (header.name == wire::header::idempotency_key) return header.value;
    }
    return "";
}

TEST(Game, FreshStartOpensTheTableWithTheServersBalance) {
    TestGame game({.dice = {"1 2 3"}, .serverArgs = {"--start-balance", "50000", "--record-views", "4"}});
    ASSERT_TRUE(game.OpenTable());
    // The whole vector is compared, so a step that is missing, repeated or out of order fails, and
    // so does a float that differs in its last bit.
    EXPECT_EQ(game.progress, (std::vector<float>{0, 0.252f, 0.57f, 0.711f, 1}));
    EXPECT_FALSE(game.table->_loading->gameObject().activeSelf());
    EXPECT_EQ(game.session->ID, game.runtime->games().PlayerId());
    EXPECT_EQ(game.session->Name, game.runtime->games().DisplayName());
    EXPECT_EQ(game.session->TotalBalance(), 50'000);
    EXPECT_EQ(game.session->DataShowCount, 4);
    EXPECT_EQ(game.table->_totalBalance->text(), "$ 50,000");
    EXPECT_EQ(game.table->_dataShowCount->text(), "(4/10)");
    EXPECT_FALSE(game.BlockerUp());
    EXPECT_EQ(game.table->_ListDiceSlotItem->_listDiceSlotItem[C::big]->_multiple, 1);
}

TEST(Game, ServerThatWantsANewerGameSendsThePlayerToTheStore) {
    TestGame game({.serverArgs = {"--min-client-version", "9.0"}});
    // OpenTable is not used here because the table stays closed; the message is the event to wait
    // for.
    ASSERT_TRUE(game.RunUntil([&] { return game.MessageShown(); }));
    EXPECT_EQ(game.Message(), "Update required");
    EXPECT_EQ(game.MessageBody(), "An update is required.\nAfter 2 seconds, you will go to the PlayStore screen.");
    // The two runs bracket the promised 2 seconds: nothing is opened at 1.9 s, and at 2.1 s the
    // store has been opened and the game asked to quit.
    game.Run(1.9);
    EXPECT_TRUE(game.engine.application().openedUrls().empty());
    game.Run(0.2);
    // Comparing the full list also proves that the store is opened once, not again on each later
    // frame.
    EXPECT_EQ(game.engine.application().openedUrls(), std::vector<std::string>{game.table->storeUrl});
    EXPECT_TRUE(game.engine.quitRequested());
    EXPECT_EQ(game.session->ID, std::nullopt);  // never signed in
}

TEST(Game, FailedSignInsAreRetriedUntilOneSucceeds) {
    TestGame game({.failSignIns = 3});
    ASSERT_TRUE(game.OpenTable());
    // Three failures and no more: the count would be higher if attempts went on failing, and lower
    // if one went by without being logged.
    EXPECT_EQ(game.log.Count("<color=lime>[GooglePlay]</color><color=teal> Login Fail</color>"), 3U);
    EXPECT_TRUE(GooglePlay::Instance()->isLogin);
}

TEST(Game, RoundRunsItsWholeTimeLine) {
    TestGame game({.serverArgs = {"--start-balance", "100000"}});
    ASSERT_TRUE(game.OpenTable());
    game.PlaceChip(1, C::big);
    game.PlaceChip(1, C::single_2);
    game.PlaceChip(2, C::total_number_12);
    ASSERT_EQ(game.session->TotalBet(), 12'000);
    game.Tap(game.Button("Table/BtnRoll"));
    EXPECT_TRUE(game.BlockerUp());

    std::shared_ptr<const table::PlayedRound> answer;
    game.table->onRoundPlayed = [&](const table::PlayedRound& played) {
        answer = std::make_shared<table::PlayedRound>(played);
    };
    game.Frame();  // the answer arrives; the dice start rolling
    EXPECT_EQ(game.session->TotalBalance(), 88'000);  // nothing changes while the dice roll
    game.Run(2.5);
    EXPECT_FALSE(answer);
    ASSERT_TRUE(game.RunUntil([&] { return answer != nullptr; }, 0.2));  // the dice settle at 2.6 s
    const std::int64_t winnings = answer->winnings;
    EXPECT_GT(winnings, 12'000);
    EXPECT_EQ(game.session->TotalBalance(), 88'000 + winnings);
    // The thrown dice rest over the board's middle rows until 4.5 s: the winners light up once
    // they have left, 1.9 s after the settling.
    const ui::Sprite& mark = *game.table->_ListDiceSlotItem->_listDiceSlotItem[C::total_number_12]->_winMark;
    int frames = 0;
    for (; frames < 120 && !mark.gameObject().activeSelf(); ++frames) game.Frame();
    EXPECT_GE(frames, 113);
    EXPECT_LE(frames, 115);
    EXPECT_EQ(game.table->_resultDice->phase(), Dice::Phase::Idle);
    // The winning spot says what it won over its 10,000, and all that came back.
    std::int64_t paidOnTwelve = 0;
    for (const table::PlayedRound::Win& win : answer->wins) {
        if (win.betType == C::total_number_12) paidOnTwelve = win.winnings;
    }
    const ui::Label& paid = *game.table->_ListDiceSlotItem->_listDiceSlotItem[C::total_number_12]->_paid;
    EXPECT_TRUE(paid.gameObject().activeSelf());
    EXPECT_EQ(paid.text(), "+" + lang::EnglishCompact(paidOnTwelve - 10'000) + "\n" + lang::EnglishCompact(paidOnTwelve) + " back");
    EXPECT_FALSE(game.table->_ListDiceSlotItem->_listDiceSlotItem[C::small]->_winMark->gameObject().activeSelf());
    EXPECT_EQ(game.table->_totalBalance->text(), "$ 88,000");  // labels wait for the result step

    game.Run((119.0 - frames) / 60);
    EXPECT_FALSE(game.MessageShown());
    game.Frame();
    EXPECT_EQ(game.Message(), "YOU WIN");
    // The winnings, and under them what the round came to against its 12,000 staked.
    EXPECT_EQ(game.MessageBody(), platform::MoneyText(winnings) + " back\n+" +
                                      platform::Culture::Current().FormatN0(winnings - 12'000));
    EXPECT_EQ(game.table->_totalBalance->text(), platform::MoneyText(88'000 + winnings));
    EXPECT_TRUE(game.BlockerUp());
    game.Frame();  // the score report answers on a later frame
    auto top = game.runtime->games().TopEntries(GooglePlay::Instance()->leaderboard_money, 1);
    ASSERT_EQ(top.size(), 1U);
    EXPECT_EQ(top[0].score, 88'000 + winnings);

    game.Run(2.0 - 3.0 / 60);
    EXPECT_TRUE(game.BlockerUp());
    EXPECT_EQ(game.table->_ListDiceSlotItem->_listDiceSlotItem[C::big]->_chipFont->text(), "");  // cleared at 3 s
    EXPECT_FALSE(paid.gameObject().activeSelf());
    game.Run(2.0 / 60);
    EXPECT_FALSE(game.BlockerUp());
    EXPECT_FALSE(game.MessageShown());
    EXPECT_EQ(game.session->TotalBet(), 0);
    EXPECT_EQ(game.session->BeforeTotalBet(), 12'000);

    game.Tap(game.Button("Table/BtnRebet"));  // the same chips again
    EXPECT_EQ(game.session->TotalBet(), 12'000);
    EXPECT_EQ(game.session->TotalBalance(), 88'000 + winnings - 12'000);
}

// QUICK ROUND, switched on in OPTIONS and kept across a restart: the dice land as the
// answer comes, the result shows with the paid spots, and the table takes bets again
// within 2.5 s of the roll.
TEST(Game, AQuickRoundIsKeptInTheSettingsAndTakesBetsAgainWithinTwoAndAHalfSeconds) {
    testing_support::TempDir dir;
    const std::filesystem::path settings = dir.path() / "settings";
    {
        TestGame game({.serverArgs = {"--start-balance", "100000"}, .settingsFile = settings, .folder = dir.path()});
        ASSERT_TRUE(game.OpenTable());
        Option& option = *game.table->_option;
        EXPECT_EQ(option.labelQuickRound->text(), "OFF");
        game.Tap(game.Button("Table/BtnOption"));
        game.Frame();
        game.Tap(game.Button("Option/BtnQuickRound"));
        EXPECT_EQ(option.labelQuickRound->text(), "ON");
        EXPECT_TRUE(game.table->round().quick());
    }
    TestGame game({.serverArgs = {"--start-balance", "100000"}, .settingsFile = settings, .folder = dir.path()});
    ASSERT_TRUE(game.OpenTable());
    EXPECT_EQ(game.table->_option->labelQuickRound->text(), "ON");
    game.PlaceChip(1, C::big);
    game.PlaceChip(2, C::total_number_12);
    std::shared_ptr<const table::PlayedRound> answer;
    game.table->onRoundPlayed = [&](const table::PlayedRound& played) {
        answer = std::make_shared<table::PlayedRound>(played);
    };
    game.Tap(game.Button("Table/BtnRoll"));
    const double rolled = game.engine.time().time();
    game.Frame();  // the answer arrives
    ASSERT_TRUE(answer);
    EXPECT_EQ(game.table->_resultDice->_resultDice->text(), "6 2 4");
    EXPECT_EQ(game.table->_resultDice->phase(), Dice::Phase::Idle);  // nothing thrown over the board
    EXPECT_EQ(game.Message(), "YOU WIN");
    EXPECT_TRUE(game.table->_ListDiceSlotItem->_listDiceSlotItem[C::total_number_12]->_paid->gameObject().activeSelf());
    EXPECT_TRUE(game.table->_ListDiceSlotItem->_listDiceSlotItem[C::big]->_winMark->gameObject().activeSelf());
    EXPECT_EQ(game.table->_totalBalance->text(), platform::MoneyText(89'000 + answer->winnings));
    ASSERT_TRUE(game.RunUntil([&] { return game.table->takesBets(); }, 3));
    EXPECT_LE(game.engine.time().time() - rolled, 2.5);
    EXPECT_EQ(game.table->_ListDiceSlotItem->_listDiceSlotItem[C::big]->_chipFont->text(), "");
    game.Tap(game.Button("Table/BtnRebet"));
    EXPECT_EQ(game.session->TotalBet(), 11'000);
}

// A balance of 0 must not stop the roll, since the money is already on the table: two 10,000 chips
// use up the 20,000. A total of 6 is small and pays even money, so the 20,000 stake comes back
// with 20,000 won.
TEST(Game, RoundStakingTheWholeBalanceIsPlayedAndSettled) {
    TestGame game({.dice = {"1 2 3"}, .serverArgs = {"--start-balance", "20000"}});
    ASSERT_TRUE(game.OpenTable());
    game.PlaceChip(2, C::small);
    game.PlaceChip(2, C::small);
    ASSERT_EQ(game.session->TotalBet(), 20'000);
    ASSERT_EQ(game.session->TotalBalance(), 0);
    game.Tap(game.Button("Table/BtnRoll"));
    ASSERT_TRUE(game.BlockerUp());
    ASSERT_TRUE(game.RunUntil([&] { return !game.BlockerUp(); }));
    EXPECT_EQ(game.session->TotalBalance(), 40'000);  // small won
    EXPECT_EQ(game.session->TotalBet(), 0);
    EXPECT_EQ(game.table->_totalBalance->text(), "$ 40,000");
}

// A server that never hears of the round is asked for it for as long as it would keep its
// answer; only then does the table give up and take the server's balance again.
TEST(Game, LostRoundTakesTheServersBalanceAgainAndLosesNoChip) {
    TestGame game({.serverArgs = {"--start-balance", "100000"}});
    ASSERT_TRUE(game.OpenTable());
    game.sender->intercept = [&](std::shared_ptr<platform::HttpRequest>& request) {
        if (!IsGame(*request)) return false;
        game.sender->held.push_back(request);  // the server never hears of it
        return true;
    };
    game.PlaceChip(3, C::big);
    game.Tap(game.Button("Table/BtnRoll"));
    const engine::AudioSource& music = *game.table->audioSourceBGM;
    ASSERT_TRUE(music.isPlaying());
    const int musicStarts = music.playCount();
    game.engine.input().PressKey(engine::KeyCode::Escape);  // the back key asks whether to quit
    game.Run(0.9);
    EXPECT_FALSE(game.MessageShown());
    game.Run(0.2);  // a second on, the wait is said
    EXPECT_TRUE(game.MessageShown());
    EXPECT_EQ(game.Message(), "PLEASE WAIT");
    game.Run(14.0);
    EXPECT_TRUE(game.BlockerUp());
    EXPECT_EQ(game.Message(), "CONNECTION LOST");
    EXPECT_EQ(game.MessageBody(), "The server did not answer in time.\nAsking the server again for this round.");
    game.engine.Advance(table::HttpRoundChannel::kAskForSeconds, 0.25);
    ASSERT_TRUE(game.RunUntil([&] { return !game.BlockerUp(); }, 3));
    EXPECT_EQ(game.Message(), "CONNECTION LOST");
    EXPECT_EQ(game.MessageBody(), "The server did not answer in time.\nYour balance is being restored from the server.");
    EXPECT_EQ(game.session->TotalBalance(), 100'000);
    EXPECT_EQ(game.session->TotalBet(), 0);
    EXPECT_EQ(game.table->_ListDiceSlotItem->_listDiceSlotItem[C::big]->_chipFont->text(), "");
    EXPECT_EQ(music.playCount(), musicStarts);  // the music goes on, not from the start
    EXPECT_TRUE(game.table->_popup->gameObject().activeSelf());
    EXPECT_TRUE(game.table->_btnRebet->gameObject().activeSelf());  // the lost round may be bet again
    // Every try was the same round, under one key.
    ASSERT_GT(game.sender->held.size(), 2u);
    for (const auto& held : game.sender->held) {
        EXPECT_EQ(RoundKey(*held), RoundKey(*game.sender->held[0]));
        EXPECT_EQ(held->body(), game.sender->held[0]->body());
    }
}

// An answer that did not come or could not be played (a connection refused, an answer that is
// no game's) is asked for again at once, and the server's answer then is the round's, said late.
TEST(Game, RoundWhoseAnswerFailedIsAskedForAgainAndPlayedAsTheServerBookedIt) {
    struct Case {
        const char* name;
        const char* body;  // the first answer; none: the connection is refused
        const char* said;
    };
    const Case cases[] = {
        {"refused connection", nullptr, "The server could not be reached."},
        {"two dice", R"({"cmd":"game","data":{"user_money":5,"total_winnings":900000,"dice":[1,2]}})",
         "The server's answer could not be played."},
        {"a face of 9", R"({"cmd":"game","data":{"user_money":5,"total_winnings":900000,"dice":[1,2,9]}})",
         "The server's answer could not be played."},
        {"a face past 32 bits", R"({"cmd":"game","data":{"user_money":5,"total_winnings":900000,"dice":[4294967299,1,2]}})",
         "The server's answer could not be played."},
        {"faces of 0 and -1", R"({"cmd":"game","data":{"user_money":5,"total_winnings":900000,"dice":[0,-1,3]}})",
         "The server's answer could not be played."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame game({.dice = {"1 2 3"}, .serverArgs = {"--start-balance", "100000"}});
        ASSERT_TRUE(game.OpenTable());
        int games = 0;
        game.sender->intercept = [&](std::shared_ptr<platform::HttpRequest>& request) {
            if (!IsGame(*request) || ++games > 1) return false;
            std::shared_ptr<platform::HttpRequest> held = request;
            const char* body = c.body;
            game.engine.RunOnMainThread([held, body] {
                if (body == nullptr) {
                    held->Complete(platform::HttpRequestState::Error, nullptr, "Couldn't connect to server");
                    return;
                }
                auto response = std::make_unique<platform::HttpResponse>();
                response->statusCode = 200;
                response->body = body;
                held->Complete(platform::HttpRequestState::Finished, std::move(response));
            });
            return true;
        };
        game.PlaceChip(2, C::big);
        game.Tap(game.Button("Table/BtnRoll"));
        ASSERT_TRUE(game.RunUntil([&] { return game.MessageShown(); }, 0.5));
        EXPECT_EQ(game.Message(), "CONNECTION LOST");
        EXPECT_EQ(game.MessageBody(), std::string(c.said) + "\nAsking the server again for this round.");
        ASSERT_TRUE(game.RunUntil([&] { return game.Message() == "NO WIN"; }, 8));
        EXPECT_EQ(game.MessageBody(), "−10,000\nThis round's answer came late.");  // 1, 2, 3 is no big
        EXPECT_EQ(games, 2);
        ASSERT_TRUE(game.RunUntil([&] { return !game.BlockerUp(); }, 5));
        EXPECT_EQ(game.session->TotalBalance(), 90'000);
        server::PlayerStore& stored = game.runtime->embeddedServer()->storage();
        const server::PlayerRow player = *stored.FindPlayer(*game.session->ID);
        EXPECT_EQ(game.session->TotalBalance(), player.money);
        EXPECT_EQ(stored.Rounds(player).size(), 1u);  // booked once
    }
}

// Another screen of the same player changes what the server holds: the round then refused
// says why, names the server's balance and is taken from it, with no new login; the chips
// stand while that balance covers them.
TEST(Game, RoundRefusedByTheServerSaysWhyAndTakesItsBalanceWithoutALogin) {
    struct Case {
        std::int64_t elsewhere;  // what the other screen left on the server
        const char* said;
    };
    const Case cases[] = {
        {250'000, "another screen of this player changed the balance\nYour chips stay on the table."},
        {4'000, "there are not enough chips for that\nYour chips are back in your balance."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elsewhere);
        TestGame game({.dice = {"1 2 3"}, .serverArgs = {"--start-balance", "100000"}});
        ASSERT_TRUE(game.OpenTable());
        int logins = 0;
        game.sender->intercept = [&](std::shared_ptr<platform::HttpRequest>& request) {
            if (request->body().find("\"cmd\":\"login\"") != std::string::npos) ++logins;
            return false;
        };
        server::PlayerStore& stored = game.runtime->embeddedServer()->storage();
        const server::PlayerRow before = *stored.FindPlayer(*game.session->ID);
        server::PlayerRow after = before;
        after.money = c.elsewhere;
        stored.UpdateCounters(before, after);
        game.PlaceChip(2, C::big);
        game.Tap(game.Button("Table/BtnRoll"));
        ASSERT_TRUE(game.RunUntil([&] { return game.Message() == "ROUND REFUSED"; }, 3));
        EXPECT_EQ(game.MessageBody(), c.said);
        ASSERT_TRUE(game.RunUntil([&] { return !game.BlockerUp(); }, 3));
        EXPECT_EQ(game.session->TotalBalance() + game.session->TotalBet(), c.elsewhere);
        EXPECT_EQ(game.session->TotalBet(), c.elsewhere >= 10'000 ? 10'000 : 0);
        EXPECT_EQ(stored.Rounds(after).size(), 0u);
        EXPECT_EQ(logins, 0);
        if (game.session->TotalBet() > 0) {
            game.Tap(game.Button("Table/BtnRoll"));  // the chips that stood are played as they are
            ASSERT_TRUE(game.RunUntil([&] { return game.Message() == "NO WIN"; }, 8));
            EXPECT_EQ(stored.FindPlayer(*game.session->ID)->money, c.elsewhere - 10'000);
        }
    }
}

// The server's limits come with its pay table: a chip past them is refused on the table,
// saying the limit, and nothing is sent; a server without limits plays as every test here.
TEST(Game, AChipPastTheServersTableLimitIsRefusedBeforeAnythingIsSent) {
    TestGame game({.serverArgs = {"--start-balance", "100000", "--max-stake", "10000"}});
    ASSERT_TRUE(game.OpenTable());
    int games = 0;
    game.sender->intercept = [&](std::shared_ptr<platform::HttpRequest>& request) {
        if (IsGame(*request)) ++games;
        return false;
    };
    game.PlaceChip(2, C::big);
    game.PlaceChip(1, C::big);
    ASSERT_TRUE(game.RunUntil([&] { return game.MessageShown(); }, 1));
    EXPECT_EQ(game.Message(), "TABLE LIMIT");
    EXPECT_EQ(game.MessageBody(), "A spot takes at most $ 10,000.");
    EXPECT_EQ(game.session->TotalBet(), 10'000);
    ASSERT_TRUE(game.RunUntil([&] { return !game.MessageShown(); }, 5));
    game.Tap(game.Button("Table/BtnRoll"));
    ASSERT_TRUE(game.RunUntil([&] { return game.Message() == "NO WIN" || game.Message() == "YOU WIN"; }, 8));
    EXPECT_EQ(games, 1);
}

// What a round could pay is the server's to weigh: past its most, the round is refused in the
// player's words and its chips stay.
TEST(Game, ARoundThatCouldPayPastTheServersMostIsRefusedAndItsChipsStay) {
    TestGame game({.serverArgs = {"--start-balance", "100000", "--max-payout", "100000"}});
    ASSERT_TRUE(game.OpenTable());
    game.PlaceChip(1, C::triple_1);  // 1,000 at 150 to 1
    game.Tap(game.Button("Table/BtnRoll"));
    ASSERT_TRUE(game.RunUntil([&] { return game.Message() == "ROUND REFUSED"; }, 3));
    EXPECT_EQ(game.MessageBody(), "the round is past the table's limits\nYour chips stay on the table.");
    EXPECT_EQ(game.session->TotalBet(), 1'000);
    EXPECT_EQ(game.session->TotalBalance(), 99'000);
}

// The limits the server sent read in HELP under the pay table and beside the chips, only those
// set; a server without limits leaves both as they always were.
TEST(Game, TheServersTableLimitsShowInHelpAndBesideTheChips) {
    struct Case {
        std::vector<std::string> serverArgs;
        std::string caption, help;
    };
    const Case cases[] = {
        {{"--min-stake", "1000", "--max-stake", "100000", "--max-round-stake", "500000", "--max-payout", "1000000"},
         "LIMITS 1K–100K",
         "Table limits: $ 1,000 to $ 100,000 a spot, at most $ 500,000 a round, pays at most $ 1,000,000 a round"},
        {{"--max-round-stake", "500000"}, "", "Table limits: at most $ 500,000 a round"},
        {{"--min-stake", "2000"}, "LIMITS FROM 2K", "Table limits: at least $ 2,000 a spot"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help);
        TestGame game({.serverArgs = c.serverArgs});
        ASSERT_TRUE(game.OpenTable());
        const ui::Label& caption = *game.table->_chipLimits;
        EXPECT_EQ(caption.gameObject().activeInHierarchy(), !c.caption.empty());
        if (!c.caption.empty()) {
            EXPECT_EQ(caption.text(), c.caption);
        }
        game.Tap(game.Button("Table/BtnHelp"));
        game.Frame();
        const HelpPanel& help = *game.table->_help->GetComponent<HelpPanel>();
        ASSERT_TRUE(help.gameObject().activeSelf());
        EXPECT_EQ(help._limits->gameObject().activeInHierarchy(), !c.help.empty());
        if (!c.help.empty()) {
            EXPECT_EQ(help._limits->text(), c.help);
        }
    }
}

// A payment the server did not book says why, and the table keeps the server's counters.
TEST(Game, PaymentTheServerDidNotBookSaysWhyAndKeepsItsCounters) {
    TestGame game({.dice = {"1 2 3"}, .serverArgs = {"--start-balance", "100000", "--record-views", "2"}});
    ASSERT_TRUE(game.OpenTable());
    ASSERT_EQ(game.session->DataShowCount, 2);
    server::PlayerStore& stored = game.runtime->embeddedServer()->storage();
    const server::PlayerRow before = *stored.FindPlayer(*game.session->ID);
    server::PlayerRow after = before;
    after.recordViewCount = 0;  // spent on another screen
    after.money = 70'000;
    stored.UpdateCounters(before, after);
    game.Tap(game.Button("Table/BtnWinRate"));
    ASSERT_TRUE(game.RunUntil([&] { return game.Message() == "NOT BOOKED"; }, 3));
    EXPECT_EQ(game.MessageBody(), "No record views are left.");
    EXPECT_EQ(game.session->DataShowCount, 0);
    EXPECT_EQ(game.session->TotalBalance(), 70'000);
}

TEST(Game, RecordViewWithChipsOnTheTableKeepsBalanceAndBetToWhatTheServerHolds) {
    TestGame game({.dice = {"1 2 3"}, .serverArgs = {"--start-balance", "100000", "--record-views", "2"}});
    ASSERT_TRUE(game.OpenTable());
    auto serverHolds = [&] {
        return game.runtime->embeddedServer()->storage().FindPlayer(*game.session->ID)->money;
    };
    auto tableHolds = [&] { return game.session->TotalBalance() + game.session->TotalBet(); };
    game.PlaceChip(2, C::big);
    game.PlaceChip(1, C::small);
    EXPECT_EQ(tableHolds(), serverHolds());

    game.Tap(game.Button("Table/BtnWinRate"));
    ASSERT_TRUE(game.RunUntil([&] { return game.session->DataShowCount == 1; }, 2));
    EXPECT_EQ(tableHolds(), serverHolds());
    EXPECT_EQ(game.table->_totalBalance->text(), "$ 89,000");
    ASSERT_TRUE(game.RunUntil([&] { return !game.BlockerUp(); }, 6));
    EXPECT_EQ(tableHolds(), serverHolds());

    game.Tap(game.Button("Table/BtnRoll"));
    ASSERT_TRUE(game.BlockerUp());
    ASSERT_TRUE(game.RunUntil([&] { return !game.BlockerUp(); }, 8));
    // Played, not refused and recovered: SMALL paid, yet the round lost its 9,000 net.
    EXPECT_EQ(game.Message(), "\u2212$ 9,000");
    EXPECT_EQ(game.session->TotalBet(), 0);
    EXPECT_EQ(game.session->TotalBalance(), 100'000 - 11'000 + 2'000);  // 1, 2, 3 is small
    EXPECT_EQ(tableHolds(), serverHolds());
}

// The view is spent as soon as the server answers, while the table stays blocked for the showing:
// still up at 0.5 s, down by 5.1 s.
TEST(Game, RecordViewSpendsOneViewAndShowsTheWinRatesForFiveSeconds) {
    TestGame game({.serverArgs = {"--record-views", "2"}});
    ASSERT_TRUE(game.OpenTable());
    game.Tap(game.Button("Table/BtnWinRate"));
    EXPECT_TRUE(game.BlockerUp());
    game.Run(0.5);
    EXPECT_EQ(game.session->DataShowCount, 1);
    EXPECT_EQ(game.table->_dataShowCount->text(), "(1/10)");
    EXPECT_TRUE(game.BlockerUp());
    game.Run(4.6);
    EXPECT_FALSE(game.BlockerUp());
}

TEST(Game, ShopVideosAreBookedUntilTheViewsRunOutAndRenewAfterTheCountdown) {
    // Starts at the real time: identity tokens are dated by the real clock.
    auto serverClock = std::make_shared<server::ManualServerClock>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    TestGame game({.serverArgs = {"--start-balance", "1000", "--ad-views", "1", "--ad-reward", "5000",
                                  "--renewal-seconds", "90"},
                   .serverClock = serverClock});
    ASSERT_TRUE(game.OpenTable());
    game.Tap(game.Button("Table/BtnShop"));
    ASSERT_TRUE(game.RunUntil([&] { return game.table->shop->gameObject().activeSelf(); }, 2));
    ShopItem& entry = *game.table->shop->shopItems.at(0);
    EXPECT_EQ(entry.labelPrice->text(), "VIEW(1/1)");
    game.Run(0.6);  // a video gets ready

    // One result is scripted and the first tap uses it, so the second tap gets a video that plays
    // through. The skipped one must leave both the balance and the count of views untouched.
    game.runtime->videos().ScriptResults({ShowResult::Skipped});
    game.Tap(*entry.col);
    game.Run(0.5);
    EXPECT_EQ(game.session->TotalBalance(), 1'000);  // a skipped video books nothing
    EXPECT_EQ(entry.labelPrice->text(), "VIEW(1/1)");

    game.Tap(*entry.col);
    game.Run(5.0);  // watched to the end, then booked
    // Booking takes a request after the video ends, so the balance is waited for: 1,000 + 5,000 =
    // 6,000. The only view is then gone, and the button turns into a 90 second countdown.
    ASSERT_TRUE(game.RunUntil([&] { return game.session->TotalBalance() == 6'000; }, 2));
    EXPECT_EQ(game.session->ADViewCount, 0);
    EXPECT_EQ(entry.labelPrice->text(), "00:01:30");
    EXPECT_FALSE(entry.col->isEnabled());
    game.Run(1.0);
    EXPECT_EQ(entry.labelPrice->text(), "00:01:29");

    // The server's clock moves only by hand, while the countdown runs on the game's clock. Both
    // must pass the 90 s: the server by this step of 91, the game by 1.0 + 89.5 = 90.5 s.
    // Otherwise the refresh would find no renewed view.
    serverClock->Advance(91);
    game.Run(89.5);
    EXPECT_EQ(entry.labelPrice->text(), "REFRESH");
    EXPECT_TRUE(entry.col->isEnabled());
    game.Run(1.0);  // the renewal time is behind: a tap asks for fresh counts
    game.Tap(*entry.col);
    ASSERT_TRUE(game.RunUntil([&] { return entry.labelPrice->text() == "VIEW(1/1)"; }, 2));
    EXPECT_EQ(game.session->ADViewCount, 1);
}

TEST(Game, BackKeyClosesTheTopPanelOrAsksToQuit) {
    TestGame game;
    ASSERT_TRUE(game.OpenTable());
    // The key takes effect when a frame runs, so each press is followed by one. Three presses
    // close the option panel, open the question about quitting, and close it again without
    // quitting.
    auto back = [&] {
        game.engine.input().PressKey(engine::KeyCode::Escape);
        game.Frame();
    };
    game.table->OnClickOption();
    back();
    EXPECT_FALSE(game.table->_option->gameObject().activeSelf());
    back();
    EXPECT_TRUE(game.table->_popup->gameObject().activeSelf());
    back();
    EXPECT_FALSE(game.table->_popup->gameObject().activeSelf());
    EXPECT_FALSE(game.engine.quitRequested());
}

TEST(Game, EmbeddedServerPlaysThePlayerOnlyFromThisDevice) {
    TestGame game;
    ASSERT_TRUE(game.OpenTable());  // every request about the player proved this device
    const std::string url = game.runtime->serverUrl();
    httplib::Client client(url.substr(0, url.size() - 1));
    std::string body = R"({"data":{"user_id":")" + *game.session->ID + R"(","user_name":"x"},"cmd":"login"})";
    struct Case {
        const char* name;
        httplib::Headers headers;
    };
    const Case strangers[] = {
        {"no credential", {}},
        {"another device", {{"Authorization", "Device " + identity::NewKey()}}},
        {"a forged session",
         {{"Authorization", "Bearer " + identity::IssueToken(identity::NewKey(), {*game.session->ID, 4'000'000'000, 3'999'999'000, std::string(16, '0')})}}},
    };
    for (const Case& c : strangers) {
        SCOPED_TRACE(c.name);
        auto refused = client.Post("/", c.headers, body, "text/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
    }
    const std::string session = NetworkManager::Instance()->sessionToken();
    ASSERT_FALSE(session.empty());
    auto own = client.Post("/", {{"Authorization", "Bearer " + session}}, body, "text/json");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->status, 200);
}

// What the embedded server of `game` answers a payment of `id` proved by `secret`.
int StatusFor(TestGame& game, const std::string& id, const std::string& secret) {
    const std::string url = game.runtime->serverUrl();
    httplib::Client client(url.substr(0, url.size() - 1));
    const std::string body = R"({"data":{"user_id":")" + id + R"(","type":"ad_info"},"cmd":"payment"})";
    auto answer = client.Post("/", {{"Authorization", "Device " + secret}}, body, "text/json");
    return answer ? answer->status : 0;
}

TEST(Game, ARecoveryCodePlaysThePlayerOnANewDeviceAndTheIdAloneDoesNot) {
    testing_support::TempDir folder;
    std::string id, code, firstSecret;
    {
        TestGame first({.serverArgs = {"--start-balance", "100000"}, .folder = folder.path()});
        ASSERT_TRUE(first.OpenTable());
        id = *first.session->ID;
        code = first.runtime->games().RecoveryCode();
        firstSecret = first.runtime->games().DeviceSecret();
    }
    {
        TestGame stranger({.serverArgs = {"--start-balance", "5000"}, .folder = folder.path()});
        stranger.engine.settings().SetString(LocalGamesServices::kPlayerIdKey, id);
        EXPECT_FALSE(stranger.RunUntil([&] { return stranger.table->tableOpen(); }, 5));
        EXPECT_NE(stranger.session->TotalBalance(), 100'000);
        // The loading panel says why it cannot go on, not that the server is out of reach.
        const std::string status = stranger.table->_loading->_status->text();
        EXPECT_EQ(status.rfind("The game server refused: ", 0), 0U) << status;
    }
    TestGame recovered({.serverArgs = {"--start-balance", "5000"}, .folder = folder.path(), .recoveryCode = code});
    ASSERT_TRUE(recovered.OpenTable());
    EXPECT_EQ(recovered.session->ID, id);
    EXPECT_EQ(recovered.session->TotalBalance(), 100'000);
    // Recovering gave this device a secret of its own: the code, and the device it came from,
    // play the player no more.
    LocalGamesServices& games = recovered.runtime->games();
    EXPECT_EQ(games.NewDeviceSecret(), "");
    EXPECT_NE(games.DeviceSecret(), firstSecret);
    EXPECT_NE(games.RecoveryCode(), code);
    EXPECT_EQ(StatusFor(recovered, id, firstSecret), 401);
    EXPECT_EQ(StatusFor(recovered, id, games.DeviceSecret()), 200);
}

// One headless round of the game as a player runs it, on the embedded server's database in
// `folder`, as the device whose files are in `device`; `more` goes at the end of the command.
int PlayOneRound(const std::filesystem::path& folder, const std::string& device, const std::string& more) {
    const std::filesystem::path home = folder / device;
    const std::string command = "HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / "config").string() +
                                "' XDG_DATA_HOME='" + (home / "data").string() + "' XDG_STATE_HOME='" +
                                (home / "state").string() + "' '" SICBO_BINARY "' --headless --rounds 1 --bet big=1000 " +
                                "--db '" + (folder / "server.db").string() + "' --create-db " + more +
                                " >>'" + (folder / "game.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of `key` in the settings of the device whose files are in folder/device.
std::string Setting(const std::filesystem::path& folder, const std::string& device, const std::string& key) {
    std::ifstream settings(folder / device / "config" / "sicbo" / "settings");
    std::string line;
    while (std::getline(settings, line)) {
        if (line.starts_with("s\t" + key + "\t")) return line.substr(key.size() + 3);
    }
    return {};
}

// Every user of the machine reads a process's command line: the code is typed, piped or filed.
TEST(Game, TheGameTakesARecoveryCodeOnStandardInputOrInAFileAndNeverOnItsCommandLine) {
    testing_support::TempDir folder;
    const std::filesystem::path& at = folder.path();
    ASSERT_EQ(PlayOneRound(at, "first", ""), 0);
    const std::string id = Setting(at, "first", LocalGamesServices::kPlayerIdKey);
    const std::string code = Setting(at, "first", LocalGamesServices::kDeviceSecretKey) + "-" + id;
    ASSERT_TRUE(identity::ReadRecoveryCode(code)) << code;
    std::ofstream(at / "code") << code << '\n';
    const std::string codeFile = "'" + (at / "code").string() + "'";

    EXPECT_EQ(PlayOneRound(at, "refused", "--recover " + code), 2);
    EXPECT_EQ(PlayOneRound(at, "second", "--recover <" + codeFile), 0);
    EXPECT_EQ(Setting(at, "second", LocalGamesServices::kPlayerIdKey), id);
    EXPECT_NE(Setting(at, "second", LocalGamesServices::kDeviceSecretKey) + "-" + id, code);
    // The code the first device gave plays the player no more, here or there.
    EXPECT_EQ(PlayOneRound(at, "third", "--recover-file " + codeFile), 1);
    EXPECT_EQ(PlayOneRound(at, "first", ""), 1);
    EXPECT_EQ(PlayOneRound(at, "second", ""), 0);
    std::ifstream log(at / "game.log");
    const std::string said((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("a recovery code on the command line is read by every user"), std::string::npos) << said;
}

// OPTIONS, NEW CODE: whoever saw the code shown before, and every other device, is shut out.
TEST(Game, ANewRecoveryCodeEndsTheOldOneEverywhere) {
    TestGame game;
    ASSERT_TRUE(game.OpenTable());
    LocalGamesServices& games = game.runtime->games();
    const std::string id = *game.session->ID, oldCode = games.RecoveryCode(), oldSecret = games.DeviceSecret();
    game.table->OnClickOption();
    Option& option = *game.table->_option;
    game.Tap(*option.gameObject().Find("BtnNewCode")->GetComponent<ui::Button>());
    ASSERT_TRUE(game.RunUntil([&] { return option.labelRecoveryCode->text() != Option::kRecoveryCaption; }, 5));
    const std::string newCode = games.RecoveryCode();
    EXPECT_NE(newCode, oldCode);
    std::string shown = option.labelRecoveryCode->text();
    shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
    EXPECT_EQ(shown, newCode);
    EXPECT_EQ(StatusFor(game, id, oldSecret), 401);
    EXPECT_EQ(StatusFor(game, id, games.DeviceSecret()), 200);
    // The table plays on with the session the new secret was given.
    game.table->_option->OnClickBack();
    game.PlaceChip(1, C::big);
    game.table->OnClickRoll();
    EXPECT_TRUE(game.RunUntil([&] { return game.Message() == "YOU WIN"; }, 10));
}

}  // namespace
