#include "protocol/BaseRequest.h"

#include <string_view>

#include "protocol/JsonText.h"

using protocol::AppendJsonInteger;
using protocol::AppendJsonIntegerList;
using protocol::AppendJsonStringOrNull;

namespace {

// The name of a member, after a comma unless it opens its object.
void Key(std::string& out, std::string_view name) {
    if (out.back() != '{') out += ',';
    out += '"';
    out += name;
    out += "\":";
}

// {"data":{...},"cmd":...} with the members written by writeMembers, or "data":null.
template <class Data, class WriteMembers>
std::string WithData(const std::optional<Data>& data, const std::optional<std::string>& cmd, std::size_t capacity,
                     WriteMembers writeMembers) {
    std::string out;
    out.reserve(capacity);
    out += "{\"data\":";
    if (data) {
        out += '{';
        writeMembers(out, *data);
        out += '}';
    } else {
        out += "null";
    }
    Key(out, "cmd");
    AppendJsonStringOrNull(out, cmd);
    out += '}';
    return out;
}

}  // namespace

std::string Request_Genealogy::ToJson() const {
    std::string out = "{";
    Key(out, "cmd");
    AppendJsonStringOrNull(out, cmd);
    out += '}';
    return out;
}

std::string Request_Login::ToJson() const {
    return WithData(data, cmd, 96, [](std::string& out, const Data& d) {
        Key(out, "user_id");
        AppendJsonStringOrNull(out, d.user_id);
        Key(out, "user_name");
        AppendJsonStringOrNull(out, d.user_name);
    });
}

std::string Request_Game::ToJson() const {
    std::size_t bets = data && data->bet_list ? data->bet_list->size() : 0;
    return WithData(data, cmd, 128 + bets * 8, [](std::string& out, const Data& d) {
        Key(out, "user_id");
        AppendJsonStringOrNull(out, d.user_id);
        Key(out, "user_money");
        AppendJsonInteger(out, d.user_money);
        Key(out, "total_bet");
        AppendJsonInteger(out, d.total_bet);
        Key(out, "bet_list");
        AppendJsonIntegerList(out, d.bet_list.get());
    });
}

std::string Request_Payment::ToJson() const {
    return WithData(data, cmd, 192, [](std::string& out, const Data& d) {
        Key(out, "type");
        AppendJsonStringOrNull(out, d.type);
        Key(out, "user_id");
        AppendJsonStringOrNull(out, d.user_id);
        Key(out, "product_id");
        AppendJsonStringOrNull(out, d.product_id);
        Key(out, "payment_receipt");
        AppendJsonStringOrNull(out, d.payment_receipt);
        Key(out, "ad_view_max");
        AppendJsonInteger(out, d.ad_view_max);
        Key(out, "ad_view_count");
        AppendJsonInteger(out, d.ad_view_count);
        Key(out, "record_view_count");
        AppendJsonInteger(out, d.record_view_count);
    });
}

std::string Request_Fair::ToJson() const {
    return WithData(data, cmd, 128, [](std::string& out, const Data& d) {
        Key(out, "user_id");
        AppendJsonStringOrNull(out, d.user_id);
        Key(out, "client_seed");
        AppendJsonStringOrNull(out, d.client_seed);
    });
}
