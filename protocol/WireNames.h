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
}  // namespace key

// The live table: its socket's path and query, and the phases of its loop.
namespace live {
inline constexpr char path[] = "/live";
inline constexpr char table_query[] = "table";
inline constexpr char player_query[] = "user_id";
inline constexpr char default_table[] = "main";
}  // namespace live

namespace live_phase {
inline constexpr char betting[] = "betting";  // the window is open
inline constexpr char closed[] = "closed";    // no more bets; the roll comes
inline constexpr char result[] = "result";    // the roll is settled and shown
}  // namespace live_phase

}  // namespace wire
