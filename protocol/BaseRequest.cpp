#include "protocol/BaseRequest.h"

#include "protocol/JsonText.h"

using protocol::AppendJsonInteger;
using protocol::AppendJsonIntegerList;
using protocol::AppendJsonStringOrNull;

namespace {

void AppendCommand(std::string& out, const std::optional<std::string>& cmd) {
    out += "\"cmd\":";
    AppendJsonStringOrNull(out, cmd);
    out += '}';
}

}  // namespace

std::string Request_Genealogy::ToJson() const {
    std::string out = "{";
    AppendCommand(out, cmd);
    return out;
}

std::string Request_Login::ToJson() const {
    std::string out = "{\"data\":";
    if (data) {
        out += "{\"user_id\":";
        AppendJsonStringOrNull(out, data->user_id);
        out += ",\"user_name\":";
        AppendJsonStringOrNull(out, data->user_name);
        out += '}';
    } else {
        out += "null";
    }
    out += ',';
    AppendCommand(out, cmd);
    return out;
}

std::string Request_Game::ToJson() const {
    std::string out;
    out.reserve(data && data->bet_list ? 128 + data->bet_list->size() * 4 : 64);
    out += "{\"data\":";
    if (data) {
        out += "{\"user_id\":";
        AppendJsonStringOrNull(out, data->user_id);
        out += ",\"user_money\":";
        AppendJsonInteger(out, data->user_money);
        out += ",\"total_bet\":";
        AppendJsonInteger(out, data->total_bet);
        out += ",\"bet_list\":";
        AppendJsonIntegerList(out, data->bet_list.get());
        out += '}';
    } else {
        out += "null";
    }
    out += ',';
    AppendCommand(out, cmd);
    return out;
}

std::string Request_Payment::ToJson() const {
    std::string out = "{\"data\":";
    if (data) {
        out += "{\"type\":";
        AppendJsonStringOrNull(out, data->type);
        out += ",\"user_id\":";
        AppendJsonStringOrNull(out, data->user_id);
        out += ",\"product_id\":";
        AppendJsonStringOrNull(out, data->product_id);
        out += ",\"payment_receipt\":";
        AppendJsonStringOrNull(out, data->payment_receipt);
        out += ",\"ad_view_max\":";
        AppendJsonInteger(out, data->ad_view_max);
        out += ",\"ad_view_count\":";
        AppendJsonInteger(out, data->ad_view_count);
        out += ",\"record_view_count\":";
        AppendJsonInteger(out, data->record_view_count);
        out += '}';
    } else {
        out += "null";
    }
    out += ',';
    AppendCommand(out, cmd);
    return out;
}
