/*
 * Counts server events in atomics and writes them out as Prometheus text. The counting methods
 * turn a type, a code or a duration into an index of a fixed array, and Text walks the same arrays
 * to print one sample per entry, so the order of the tables ties the two sides together.
 * Connection figures and the storage's own failures are passed in when the text is made. The
 * counters are loaded one by one without a lock, so figures in one text can differ by requests
 * that finish while it is written.
 */
#include "server/Metrics.h"

#include <algorithm>
#include <cstdio>

namespace server {

namespace {

// The HELP and TYPE lines must come once, ahead of the samples of that name.
void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// Labels are passed as part of the name. The value is a whole number, so the sum in seconds is
// written without this function.
void Sample(std::string& out, const std::string& name, std::uint64_t value) {
    out += name;
    out += ' ';
    out += std::to_string(value);
    out += '\n';
}

}  // namespace

void ServerMetrics::CountPayment(std::string_view type) {
    const auto known = std::find(kPayments.begin(), kPayments.end(), type);
    // A type not in the table is dropped without a count.
    if (known != kPayments.end()) payments_[static_cast<std::size_t>(known - kPayments.begin())].fetch_add(1, std::memory_order_relaxed);
}

void ServerMetrics::CountRefusal(int errCode) {
    const auto known = std::find(kErrCodes.begin(), kErrCodes.end(), errCode);
    // A code not in the table is counted under the first entry, 100, so the refusals still add up
    // to all that were answered.
    const std::size_t index = known != kErrCodes.end() ? static_cast<std::size_t>(known - kErrCodes.begin()) : 0;
    refusals_[index].fetch_add(1, std::memory_order_relaxed);
}

void ServerMetrics::ObserveRequest(std::chrono::nanoseconds took) {
    const std::int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    // Finds the first bound not below the time, as bounds include their own value: 250
    // microseconds go to the bucket of 250, 251 to that of 500. Past 10,000,000 it gives the end,
    // which is the extra last slot.
    const auto bucket = std::lower_bound(kBuckets.begin(), kBuckets.end(), micros);
    requests_[static_cast<std::size_t>(bucket - kBuckets.begin())].fetch_add(1, std::memory_order_relaxed);
    // A negative duration adds 0, as the cast to unsigned would turn it into a huge number.
    requestNanos_.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(took.count(), 0)), std::memory_order_relaxed);
}

std::string ServerMetrics::Text(const ConnectionFigures& connections, std::uint64_t storageErrors) const {
    std::string out;
    Family(out, "sicbo_rounds_total", "counter", "Rounds played and booked.");
    Sample(out, "sicbo_rounds_total", rounds_.load());
    Family(out, "sicbo_payments_total", "counter", "Payment requests answered, by type.");
    for (std::size_t i = 0; i < kPayments.size(); ++i) {
        Sample(out, "sicbo_payments_total{type=\"" + std::string(kPayments[i]) + "\"}", payments_[i].load());
    }
    Family(out, "sicbo_refusals_total", "counter", "Requests answered with an error document, by errCode.");
    for (std::size_t i = 0; i < kErrCodes.size(); ++i) {
        Sample(out, "sicbo_refusals_total{err_code=\"" + std::to_string(kErrCodes[i]) + "\"}", refusals_[i].load());
    }
    Family(out, "sicbo_request_duration_seconds", "histogram", "From a request's first byte to its answer sent.");
    std::uint64_t count = 0;
    for (std::size_t i = 0; i <= kBuckets.size(); ++i) {
        // Each slot holds only its own requests, but a Prometheus bucket includes all the smaller
        // ones, so the count runs on: slots of 3, 2 and 1 print as 3, 5 and 6.
        count += requests_[i].load();
        char bound[32] = "+Inf";
        // Bounds are kept in microseconds and printed in seconds: 2,500 becomes 0.0025. The slot
        // past the last bound keeps +Inf.
        if (i < kBuckets.size()) std::snprintf(bound, sizeof bound, "%g", static_cast<double>(kBuckets[i]) / 1e6);
        Sample(out, std::string("sicbo_request_duration_seconds_bucket{le=\"") + bound + "\"}", count);
    }
    char sum[32];
    std::snprintf(sum, sizeof sum, "%.6f", static_cast<double>(requestNanos_.load()) / 1e9);
    out += "sicbo_request_duration_seconds_sum ";
    out += sum;
    out += '\n';
    // The running count is used again rather than loaded anew, so it equals the +Inf bucket, as
    // the format requires.
    Sample(out, "sicbo_request_duration_seconds_count", count);
    Family(out, "sicbo_open_connections", "gauge", "Connections open now.");
    Sample(out, "sicbo_open_connections", connections.open);
    Family(out, "sicbo_refused_connections_total", "counter",
           "Connections closed as they came, the server or their address holding all it may.");
    Sample(out, "sicbo_refused_connections_total", connections.refused);
    Family(out, "sicbo_buffered_request_bytes", "gauge", "Bytes of the requests being read or answered now.");
    Sample(out, "sicbo_buffered_request_bytes", connections.bufferedBytes);
    Family(out, "sicbo_buffer_refusals_total", "counter", "Requests refused with 503 for passing the buffer budget.");
    Sample(out, "sicbo_buffer_refusals_total", connections.bufferRefusals);
    Family(out, "sicbo_database_errors_total", "counter", "Database failures, of requests, health checks and log copies.");
    Sample(out, "sicbo_database_errors_total", databaseErrors_.load() + storageErrors);
    Family(out, "sicbo_sessions_of_another_key_total", "counter",
           "Sessions refused for being signed with another server's key: servers sharing players must share it.");
    Sample(out, "sicbo_sessions_of_another_key_total", sessionsOfAnotherKey_.load());
    return out;
}

}  // namespace server
