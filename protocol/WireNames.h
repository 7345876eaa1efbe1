// The names on the wire between the game and its server: the commands, and the members of
// every request and answer. The client's requests (BaseRequest.cpp), its answer decoder
// (ResponseDecoder.cpp) and the server's handler all spell them from here, so a name changes
// in one place for both sides; the decoder takes a member's name from the entry of the same
// spelling, so a class member without one does not compile.
#pragma once

namespace wire {

namespace cmd {
inline constexpr char genealogy[] = "genealogy";
inline constexpr char login[] = "login";
inline constexpr char game[] = "game";
inline constexpr char payment[] = "payment";
inline constexpr char fair[] = "fair";
// The live table (docs/live.md): the server's pushes, then the player's messages.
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
// The live table's messages; they share dice, game_result, bet_type, winnings and
// total_winnings with the game answer.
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
// In live_table only after a round that was called off: its number (its stakes went back).
inline constexpr char voided[] = "voided";
}  // namespace key

// The live table's socket: GET path?table=ID&user_id=PLAYER, upgraded to a WebSocket.
namespace live {
inline constexpr char path[] = "/live";
inline constexpr char default_table[] = "main";
// The phases of live_table.
inline constexpr char betting[] = "betting";
inline constexpr char closed[] = "closed";
inline constexpr char result[] = "result";
// What a browser, which cannot set Authorization on a WebSocket, offers as its protocols: this
// name, and its session as session_protocol_prefix + token. The server answers with the name.
inline constexpr char protocol[] = "sicbo-live";
inline constexpr char session_protocol_prefix[] = "bearer.";
}  // namespace live

// The errCode of a refused live_bet or live_clear; the others a live table sends are the
// game's: 101 (the database cannot be reached) and 103 (a message it cannot read).
namespace live_error {
inline constexpr int not_enough_chips = 202;  // the balance does not cover the stakes, as a round's
inline constexpr int betting_closed = 301;    // no more bets: the window is closed
inline constexpr int wrong_round = 302;       // the message names a round other than the one open
inline constexpr int not_chips = 303;         // a stake is not made of the table's chips
}  // namespace live_error

}  // namespace wire
