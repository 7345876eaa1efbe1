// The report of a headless run: the balance after every round, and each bet type's observed
// return with a 95% confidence interval beside its exact return under the pay table. Written
// as one HTML file with an inline SVG chart, so it opens without a network.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/HeadlessPlayer.h"

struct ReportBet {
    std::int32_t betType = 0;
    std::int64_t staked = 0;  // over the run
    std::int64_t won = 0;     // stakes back plus wins
    double observed = 0;      // won / staked
    double low = 0;           // the 95% confidence interval of the return
    double high = 0;
    double exact = 0;         // over the 216 rolls under the pay table
    [[nodiscard]] bool within() const { return exact >= low && exact <= high; }
};

struct ReportFigures {
    int rounds = 0;
    std::int64_t staked = 0;
    std::int64_t won = 0;
    std::vector<std::int64_t> balances;  // before the first round, then after each
    std::vector<ReportBet> bets;
    double roundsPerSecond = 0;
    std::string diceChecked;  // what the reveal at the run's end found; empty when nothing was checked
};

// multipliers: the pay table, entry i for bet type i.
[[nodiscard]] ReportFigures MakeReportFigures(const HeadlessPlayer& player, std::vector<std::int64_t> balances,
                                              const std::vector<std::int64_t>& multipliers, double seconds);
[[nodiscard]] std::string ReportHtml(const ReportFigures& figures);
// One line: each bet's return, its interval and exact return, and whether all lie within.
[[nodiscard]] std::string ReportSummaryLine(const ReportFigures& figures, const std::string& file);
