// The requests the game sends its server. Each writes itself as one line of JSON: the
// members its class declares (data) first, then cmd; inside data, members in the order
// declared here. An absent string, list or record is written as null.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/WireNames.h"

class BaseRequest {
public:
    virtual ~BaseRequest() = default;
    [[nodiscard]] virtual std::string ToJson() const = 0;

    std::optional<std::string> cmd;

protected:
    explicit BaseRequest(std::string command) : cmd(std::move(command)) {}
};

class Request_Genealogy : public BaseRequest {
public:
    Request_Genealogy() : BaseRequest(wire::cmd::genealogy) {}
    [[nodiscard]] std::string ToJson() const override;
};

class Request_Login : public BaseRequest {
public:
    struct Data {
        Data() = default;
        Data(std::string id, std::string name) : user_id(std::move(id)), user_name(std::move(name)) {}
        std::optional<std::string> user_id;
        std::optional<std::string> user_name;
    };

    Request_Login() : BaseRequest(wire::cmd::login) {}
    Request_Login(std::string id, std::string name) : BaseRequest(wire::cmd::login), data(Data(std::move(id), std::move(name))) {}
    [[nodiscard]] std::string ToJson() const override;

    std::optional<Data> data;
};

class Request_Game : public BaseRequest {
public:
    // bet_list is the caller's list, shared rather than copied: 52 amounts, entry i on bet type i.
    using BetList = std::shared_ptr<std::vector<std::int64_t>>;

    struct Data {
        Data() = default;
        Data(std::string id, std::int64_t money, std::int64_t totalBet, BetList betList)
            : user_id(std::move(id)), user_money(money), total_bet(totalBet), bet_list(std::move(betList)) {}
        std::optional<std::string> user_id;
        std::int64_t user_money = 0;
        std::int64_t total_bet = 0;
        BetList bet_list;
    };

    Request_Game() : BaseRequest(wire::cmd::game) {}
    Request_Game(std::string id, std::int64_t money, std::int64_t totalBet, BetList betList)
        : BaseRequest(wire::cmd::game), data(Data(std::move(id), money, totalBet, std::move(betList))) {}
    Request_Game(std::string id, std::int64_t money, std::int64_t totalBet, std::vector<std::int64_t> betList)
        : Request_Game(std::move(id), money, totalBet, std::make_shared<std::vector<std::int64_t>>(std::move(betList))) {}
    [[nodiscard]] std::string ToJson() const override;

    std::optional<Data> data;
};

class Request_Payment : public BaseRequest {
public:
    struct Data {
        Data() = default;
        // The id comes first here, although type is the first member.
        Data(std::string id, std::string tp, std::string productId, std::string paymentReceipt)
            : type(std::move(tp)),
              user_id(std::move(id)),
              product_id(std::move(productId)),
              payment_receipt(std::move(paymentReceipt)) {}
        std::optional<std::string> type;
        std::optional<std::string> user_id;
        std::optional<std::string> product_id;
        std::optional<std::string> payment_receipt;
        std::int64_t ad_view_max = 0;
        std::int64_t ad_view_count = 0;
        std::int64_t record_view_count = 0;
    };

    Request_Payment() : BaseRequest(wire::cmd::payment) {}
    Request_Payment(std::string id, std::string type, std::string productId, std::string paymentReceipt)
        : BaseRequest(wire::cmd::payment),
          data(Data(std::move(id), std::move(type), std::move(productId), std::move(paymentReceipt))) {}
    [[nodiscard]] std::string ToJson() const override;

    std::optional<Data> data;
};

// Reveals the seed in play and starts the next one with the given client seed.
class Request_Fair : public BaseRequest {
public:
    struct Data {
        Data() = default;
        Data(std::string id, std::string clientSeed) : user_id(std::move(id)), client_seed(std::move(clientSeed)) {}
        std::optional<std::string> user_id;
        std::optional<std::string> client_seed;
    };

    Request_Fair() : BaseRequest(wire::cmd::fair) {}
    Request_Fair(std::string id, std::string clientSeed)
        : BaseRequest(wire::cmd::fair), data(Data(std::move(id), std::move(clientSeed))) {}
    [[nodiscard]] std::string ToJson() const override;

    std::optional<Data> data;
};
