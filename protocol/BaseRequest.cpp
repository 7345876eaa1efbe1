/*
 * Builds the JSON text of the requests by appending to one string, without a document tree. Each
 * ToJson writes its members in the order of its Key calls, and Key works out the commas from what
 * the string already ends with. Requests that carry data share WithData, which writes the envelope
 * and calls back for the members inside.
 */
#include "protocol/BaseRequest.h"

#include <string_view>

#include "protocol/JsonText.h"
#include "protocol/WireNames.h"

using protocol::AppendJsonInteger;
using protocol::AppendJsonIntegerList;
using protocol::AppendJsonStringOrNull;
namespace key = wire::key;

namespace {

// The name of a member, after a comma unless it opens its object.
void Key(std::string& out, std::string_view name) {
    // The last character tells whether a member came before, so out must not be empty and a value
    // must be complete before the next Key. The name goes in unescaped and must need no escaping.
    if (out.back() != '{') out += ',';
    out += '"';
    out += name;
    out += "\":";
}

// {"data":{...},"cmd":...} with the members written by writeMembers, or "data":null.
template <class Data, class WriteMembers>
std::string WithData(const std::optional<Data>& data, const std::optional<std::string>& cmd, std::size_t capacity,
                     WriteMembers writeMembers) {
    // The capacity is only an estimate that saves reallocations; longer text still fits.
    std::string out;
    out.reserve(capacity);
    out += '{';
    Key(out, key::data);
    // Missing data skips writeMembers altogether, so the callbacks can rely on a Data being there.
    if (data) {
        out += '{';
        writeMembers(out, *data);
        out += '}';
    } else {
        out += "null";
    }
    Key(out, key::cmd);
    AppendJsonStringOrNull(out, cmd);
    out += '}';
    return out;
}

}  // namespace

std::string Request_Genealogy::ToJson() const {
    // This request has no data member at all, not even a null one.
    std::string out = "{";
    Key(out, key::cmd);
    AppendJsonStringOrNull(out, cmd);
    out += '}';
    return out;
}

std::string Request_Login::ToJson() const {
    return WithData(data, cmd, 96, [](std::string& out, const Data& d) {
        Key(out, key::user_id);
        AppendJsonStringOrNull(out, d.user_id);
        Key(out, key::user_name);
        AppendJsonStringOrNull(out, d.user_name);
    });
}

std::string Request_Game::ToJson() const {
    // The list is counted only when both data and the list exist. Eight characters are set aside
    // for each bet, so ten bets reserve 128 + 80 = 208.
    std::size_t bets = data && data->bet_list ? data->bet_list->size() : 0;
    return WithData(data, cmd, 128 + bets * 8, [](std::string& out, const Data& d) {
        Key(out, key::user_id);
        AppendJsonStringOrNull(out, d.user_id);
        Key(out, key::user_money);
        AppendJsonInteger(out, d.user_money);
        Key(out, key::total_bet);
        AppendJsonInteger(out, d.total_bet);
        Key(out, key::bet_list);
        // The list is handed over as a plain pointer, which is null when there is no list.
        AppendJsonIntegerList(out, d.bet_list.get());
    });
}

std::string Request_Payment::ToJson() const {
    // The callback captures nothing: it works only on the string and the Data that WithData passes
    // in.
    return WithData(data, cmd, 192, [](std::string& out, const Data& d) {
        Key(out, key::type);
        AppendJsonStringOrNull(out, d.type);
        Key(out, key::user_id);
        AppendJsonStringOrNull(out, d.user_id);
        Key(out, key::product_id);
        AppendJsonStringOrNull(out, d.product_id);
        Key(out, key::payment_receipt);
        AppendJsonStringOrNull(out, d.payment_receipt);
        Key(out, key::ad_view_max);
        AppendJsonInteger(out, d.ad_view_max);
        Key(out, key::ad_view_count);
        AppendJsonInteger(out, d.ad_view_count);
        Key(out, key::record_view_count);
        AppendJsonInteger(out, d.record_view_count);
    });
}

std::string Request_Fair::ToJson() const {
    return WithData(data, cmd, 128, [](std::string& out, const Data& d) {
        Key(out, key::user_id);
        AppendJsonStringOrNull(out, d.user_id);
        Key(out, key::client_seed);
        AppendJsonStringOrNull(out, d.client_seed);
    });
}
