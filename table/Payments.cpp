#include "table/Payments.h"

#include <chrono>

#include "platform/Culture.h"
#include "protocol/WireNames.h"

namespace table {

Payments::Kind Payments::KindOf(const std::string& type) {
    using Request = AwaitedRequests::Kind;
    using Hold = BlockerHolds::Hold;
    if (type == wire::payment::ad_info) return {Request::AdInfo, Hold::Shop};
    if (type == wire::payment::ad_view) return {Request::AdView, Hold::AdView};
    return {Request::RecordView, Hold::None};
}

std::string Payments::Receipt(const std::string& productId, const std::string& playerId,
                              engine::UtcDateTime utcNow) {
    auto now = std::chrono::time_point_cast<std::chrono::seconds>(utcNow);
    return "payment_receipt_" + productId + "_" + playerId + "_" + platform::GeneralDateTimeText(now);
}

}  // namespace table
