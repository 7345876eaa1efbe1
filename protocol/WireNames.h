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
}  // namespace key

namespace header {
// A login's new device secret, in place of the one its Authorization proves: a recovered or
// re-keyed player's other devices are ended.
inline constexpr char new_device_secret[] = "New-Device-Secret";
}  // namespace header

}  // namespace wire
