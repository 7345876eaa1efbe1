// The words on the wire between the game and its server: the commands, the members of every
// request and answer, the payments' kinds and states, and the headers beside the body. The
// client's requests (BaseRequest.cpp), its answer decoder (ResponseDecoder.cpp), its network
// manager, the server's handler and its metrics all spell them from here, so a word changes
// in one place for both sides; the decoder takes a member's name from the entry of the same
// spelling, so a class member without one does not compile. Outside this file no source spells
// one as a literal (tests/protocol/wire_words_check.py, run by ctest).
#pragma once

#include <array>
#include <string_view>

namespace wire {

namespace cmd {
inline constexpr char genealogy[] = "genealogy";
inline constexpr char login[] = "login";
inline constexpr char game[] = "game";
inline constexpr char payment[] = "payment";
inline constexpr char fair[] = "fair";
// The live table's socket: what the table says, and what a player sends.
inline constexpr char live_table[] = "live_table";
inline constexpr char live_totals[] = "live_totals";
inline constexpr char live_stakes[] = "live_stakes";
inline constexpr char live_result[] = "live_result";
inline constexpr char live_bet[] = "live_bet";
inline constexpr char live_clear[] = "live_clear";
}  // namespace cmd

namespace key {
// Every message.
inline constexpr char cmd[] = "cmd";
inline constexpr char data[] = "data";
// The error answer.
inline constexpr char errCode[] = "errCode";
inline constexpr char message[] = "message";

// Requests, and the answers that name the same thing.
inline constexpr char user_id[] = "user_id";
inline constexpr char user_name[] = "user_name";
inline constexpr char user_money[] = "user_money";
inline constexpr char total_bet[] = "total_bet";
inline constexpr char bet_list[] = "bet_list";
inline constexpr char type[] = "type";
inline constexpr char product_id[] = "product_id";
inline constexpr char payment_receipt[] = "payment_receipt";
inline constexpr char ad_view_max[] = "ad_view_max";
inline constexpr char ad_view_count[] = "ad_view_count";
inline constexpr char record_view_count[] = "record_view_count";
inline constexpr char client_seed[] = "client_seed";

// genealogy
inline constexpr char game_genealogy[] = "game_genealogy";
inline constexpr char client_build_version[] = "client_build_version";
// The table's limits, beside the pay table when there are any; 0 where there is none. A client
// that knows nothing of them plays as before, and is refused past them.
inline constexpr char table_limits[] = "table_limits";
inline constexpr char min_stake[] = "min_stake";              // on a spot staked at all
inline constexpr char max_stake[] = "max_stake";              // on a spot
inline constexpr char max_round_stake[] = "max_round_stake";  // on the whole table in a round
inline constexpr char max_payout[] = "max_payout";            // what a round may pay back at most
// login and game
inline constexpr char game_record[] = "game_record";
inline constexpr char fair[] = "fair";
inline constexpr char total_winnings[] = "total_winnings";
inline constexpr char dice[] = "dice";
inline constexpr char game_result[] = "game_result";
inline constexpr char bet_type[] = "bet_type";
inline constexpr char winnings[] = "winnings";
// A seed in play (login, game, fair) and the one revealed (fair).
inline constexpr char commitment[] = "commitment";
inline constexpr char nonce[] = "nonce";
inline constexpr char previous[] = "previous";
inline constexpr char current[] = "current";
inline constexpr char server_seed[] = "server_seed";
inline constexpr char rounds[] = "rounds";
// payment
inline constexpr char state[] = "state";
inline constexpr char money[] = "money";
inline constexpr char total_money[] = "total_money";
inline constexpr char ad_view_renewal_time[] = "ad_view_renewal_time";
inline constexpr char svr_date[] = "svr_date";
// The live table's messages.
inline constexpr char table[] = "table";
inline constexpr char round[] = "round";
inline constexpr char phase[] = "phase";
inline constexpr char seconds_left[] = "seconds_left";
inline constexpr char window_seconds[] = "window_seconds";
inline constexpr char players[] = "players";
inline constexpr char totals[] = "totals";
inline constexpr char stakes[] = "stakes";
inline constexpr char balance[] = "balance";
inline constexpr char head[] = "head";
inline constexpr char history[] = "history";
inline constexpr char seed[] = "seed";
// In live_table after a round that was called off (its stakes went back): its number.
inline constexpr char voided[] = "voided";
}  // namespace key

// What a payment is for: the payment request's type.
namespace payment {
inline constexpr char ad_info[] = "ad_info";          // the shop's video counters, no money
inline constexpr char ad_view[] = "ad_view";          // a video watched to its end: its chips
inline constexpr char record_view[] = "record_view";  // a look at the spots' win rates
inline constexpr std::array<std::string_view, 3> kinds{ad_info, ad_view, record_view};
}  // namespace payment

// What came of a payment: the state of its answer.
namespace state {
inline constexpr char success[] = "success";
inline constexpr char no_ad_view_left[] = "no_ad_view_left";
inline constexpr char no_record_view_left[] = "no_record_view_left";
inline constexpr char balance_full[] = "balance_full";  // the video's chips would overflow the balance
}  // namespace state

// Headers beside the body. Who the player is: "Authorization: Device <secret>" until the server
// answers with a Session-Token, "Authorization: Bearer <token>" from then on.
namespace header {
inline constexpr char authorization[] = "Authorization";
inline constexpr char session_token[] = "Session-Token";
inline constexpr char idempotency_key[] = "Idempotency-Key";  // a round's own, so it is booked once
// The try of a round asked for again under its key (2, 3, ...): the server then looks for the
// answer it keeps beyond the latest rounds'.
inline constexpr char round_attempt[] = "Round-Attempt";
// A login's new device secret, in place of the one its Authorization proves: a recovered or
// re-keyed player's other devices are ended.
inline constexpr char new_device_secret[] = "New-Device-Secret";
}  // namespace header

// The schemes of the Authorization header.
namespace scheme {
inline constexpr char device[] = "Device";
inline constexpr char bearer[] = "Bearer";
}  // namespace scheme

// The live table: its socket's path and query, and the phases of its loop.
namespace live {
inline constexpr char path[] = "/live";
inline constexpr char table_query[] = "table";
inline constexpr char player_query[] = "user_id";
inline constexpr char default_table[] = "main";
// What a browser, which cannot set Authorization on a WebSocket, offers as its protocols: this
// name, and its session as session_protocol_prefix + token. The server answers with the name.
inline constexpr char protocol[] = "sicbo-live";
inline constexpr char session_protocol_prefix[] = "bearer.";
}  // namespace live

namespace live_phase {
inline constexpr char betting[] = "betting";  // the window is open
inline constexpr char closed[] = "closed";    // no more bets; the roll comes
inline constexpr char result[] = "result";    // the roll is settled and shown
}  // namespace live_phase

// The errCode of a refused live_bet or live_clear; the others a live table sends are the
// game's: 101 (the database cannot be reached) and 103 (a message it cannot read).
namespace live_error {
inline constexpr int not_enough_chips = 202;  // the balance does not cover the stakes, as a round's
inline constexpr int betting_closed = 301;    // no more bets: the window is closed
inline constexpr int wrong_round = 302;       // the message names a round other than the one open
inline constexpr int not_chips = 303;         // a stake is not made of the table's chips
}  // namespace live_error

}  // namespace wire
