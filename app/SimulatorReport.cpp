/*
 * Turns a finished headless run into figures, and the figures into an HTML page or a single line
 * of text. MakeReportFigures does the statistics once, setting each bet's observed return and
 * interval beside the exact one; ReportHtml and ReportSummaryLine then only format them and ask
 * ReportBet::within for the verdict. The dice check is not filled in here: the caller sets
 * diceChecked on the figures before asking for the page, or the page says that none was made.
 */
#include "app/SimulatorReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/BetReturns.h"
#include "board/GameTypeName.h"
#include "rules/BetTable.h"
#include "platform/Culture.h"

namespace {

std::string Format(const char* format, double value) {
    // snprintf cuts off anything past 63 characters, so the formats passed in have to stay short.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Percent(double ratio) { return Format("%.2f%%", 100 * ratio); }

std::string Number(double value) { return Format("%.6f", value); }

// The balance after each round as a line; at most about 2000 points, the last one always.
std::string BalanceChart(const std::vector<std::int64_t>& balances) {
    // The left margin holds the money labels and the bottom one the round labels; the picture is
    // this much larger than the plot.
    constexpr double kWidth = 800, kHeight = 300, kLeft = 110, kTop = 10, kBottom = 30;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Format("%.0f", kLeft + kWidth + 20) +
                      "\" height=\"" + Format("%.0f", kTop + kHeight + kBottom) + "\" role=\"img\">\n";
    // Below, the extremes are dereferenced and 1 is taken from the size, so an empty list has to
    // leave here.
    if (balances.empty()) return svg + "</svg>\n";
    const auto [lowest, highest] = std::minmax_element(balances.begin(), balances.end());
    const double low = static_cast<double>(*lowest);
    // At least 1, so that a balance that did not move divides by 1 and not by 0; its line then
    // runs along the bottom edge.
    const double span = std::max(1.0, static_cast<double>(*highest) - low);
    // The last index, but at least 1: a single balance is drawn at the left edge instead of
    // dividing by 0.
    const double last = static_cast<double>(std::max<std::size_t>(1, balances.size() - 1));
    auto x = [&](std::size_t i) { return kLeft + kWidth * static_cast<double>(i) / last; };
    // SVG counts y downwards, so the level is turned over. With balances from 900 to 1100, 1100
    // lands at 10, 1000 at 160 and 900 at 310.
    auto y = [&](std::int64_t balance) { return kTop + kHeight * (1 - (static_cast<double>(balance) - low) / span); };
    svg += "<rect x=\"" + Format("%.0f", kLeft) + "\" y=\"" + Format("%.0f", kTop) + "\" width=\"" +
           Format("%.0f", kWidth) + "\" height=\"" + Format("%.0f", kHeight) + "\" fill=\"#0b3d2e\"/>\n";
    svg += "<polyline fill=\"none\" stroke=\"#f2c14e\" stroke-width=\"1.5\" points=\"";
    // 10003 balances give a step of 5, so indices 0, 5 and so on up to 10000 are drawn. Short
    // lists keep a step of 1, without which the loop would not advance.
    const std::size_t step = std::max<std::size_t>(1, balances.size() / 2000);
    for (std::size_t i = 0; i < balances.size(); i += step) {
        svg += Format("%.1f", x(i)) + "," + Format("%.1f", y(balances[i])) + " ";
    }
    // The loop misses the last balance unless its index is a multiple of the step: of 10003
    // balances, index 10002 is added here.
    if ((balances.size() - 1) % step != 0) {
        svg += Format("%.1f", x(balances.size() - 1)) + "," + Format("%.1f", y(balances.back()));
    }
    svg += "\"/>\n";
    auto text = [&](double tx, double ty, const std::string& anchor, const std::string& body) {
        svg += "<text x=\"" + Format("%.0f", tx) + "\" y=\"" + Format("%.0f", ty) + "\" text-anchor=\"" + anchor +
               "\" font-size=\"12\">" + body + "</text>\n";
    };
    text(kLeft - 6, kTop + 12, "end", platform::MoneyText(*highest));
    text(kLeft - 6, kTop + kHeight, "end", platform::MoneyText(*lowest));
    text(kLeft, kTop + kHeight + 18, "start", "round 0");
    // The first balance is the one before any round, so the last index is also the number of
    // rounds.
    text(kLeft + kWidth, kTop + kHeight + 18, "end", "round " + std::to_string(balances.size() - 1));
    return svg + "</svg>\n";
}

}  // namespace

ReportFigures MakeReportFigures(const HeadlessPlayer& player, std::vector<std::int64_t> balances,
                                const std::vector<std::int64_t>& multipliers, double seconds) {
    ReportFigures figures;
    figures.rounds = player.played();
    figures.staked = player.staked();
    figures.won = player.won();
    figures.balances = std::move(balances);
    figures.roundsPerSecond = seconds > 0 ? figures.rounds / seconds : 0;
    const std::vector<double> exact = ExactReturns(multipliers);
    const double n = figures.rounds;
    for (const auto& [type, bet] : player.perBet()) {
        ReportBet line;
        line.betType = type;
        line.staked = bet.staked;
        line.won = bet.won;
        // A type outside the pay table gets an exact return of 0 instead of reading past the end.
        line.exact = type >= 0 && static_cast<std::size_t>(type) < exact.size() ? exact[static_cast<std::size_t>(type)] : 0;
        if (bet.staked > 0 && n > 0) {
            // Every round stakes the same on the type: the mean of the rounds' returns.
            line.observed = static_cast<double>(bet.won) / static_cast<double>(bet.staked);
            // Sample variance from running sums: the squared returns less n times the squared
            // mean, over n - 1. Returns of 0, 2, 0 and 2 have mean 1 and squares 8, so (8 - 4) / 3
            // = 1.33. Rounding can push the difference just below 0, which would make the square
            // root NaN, hence the max. A single round has variance 0, and its interval shrinks to
            // a point.
            const double variance =
                n > 1 ? std::max(0.0, (bet.returnSquares - n * line.observed * line.observed) / (n - 1)) : 0;
            // Half the width of the normal 95% interval, with the standard error of the mean under
            // the root. For the four returns above it is about 1.13, so the interval runs from
            // -0.13 to 2.13.
            const double half = 1.959964 * std::sqrt(variance / n);
            line.low = line.observed - half;
            line.high = line.observed + half;
        }
        // A type with nothing staked is listed too, with 0 for its observed return and both
        // bounds.
        figures.bets.push_back(line);
    }
    return figures;
}

namespace {

// The verdict may quote the server.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    // Each character is looked at once, so the "&" of an entity just written is not escaped again.
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::string ReportHtml(const ReportFigures& figures) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Sic Bo: " + std::to_string(figures.rounds) + " rounds</title>\n"
        "<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse}"
        "td,th{padding:4px 12px;border-bottom:1px solid #ccc;text-align:right}th:first-child,td:first-child"
        "{text-align:left}.out{color:#b00020;font-weight:bold}</style>\n</head>\n<body>\n";
    const double ratio = figures.staked > 0 ? static_cast<double>(figures.won) / static_cast<double>(figures.staked) : 0;
    html += "<h1>Sic Bo: " + std::to_string(figures.rounds) + " rounds</h1>\n<p>Staked " +
            platform::MoneyText(figures.staked) + ", won " + platform::MoneyText(figures.won) + " (return " +
            Percent(ratio) + "), balance " +
            platform::MoneyText(figures.balances.empty() ? 0 : figures.balances.front()) + " to " +
            platform::MoneyText(figures.balances.empty() ? 0 : figures.balances.back()) + ". " +
            Format("%.1f", figures.roundsPerSecond) + " rounds a second.</p>\n";
    html += "<p>Dice checked: " +
            (figures.diceChecked.empty() ? std::string("none; the server revealed no seed a round of this run was played with")
                                         : EscapeHtml(figures.diceChecked)) +
            ".</p>\n";
    html += "<h2>Balance after each round</h2>\n" + BalanceChart(figures.balances);
    html += "<h2>Returns</h2>\n<p>Return: what the stakes brought back, stake included, per unit staked. "
            "The exact return is over the 216 rolls under the server's pay table.</p>\n"
            "<table>\n<tr><th>Bet</th><th>Staked</th><th>Won</th><th>Observed</th><th>95% interval</th>"
            "<th>Exact</th><th>Exact within</th></tr>\n";
    for (const ReportBet& bet : figures.bets) {
        // The last cell's opening tag is left unfinished so that the verdict can add the class
        // that marks a "no" in red.
        html += "<tr><td>" + rules::PlainName(rules::SpotOf(bet.betType)) + "</td><td>" + platform::MoneyText(bet.staked) +
                "</td><td>" + platform::MoneyText(bet.won) + "</td><td>" + Percent(bet.observed) + "</td><td>" +
                Percent(bet.low) + " to " + Percent(bet.high) + "</td><td>" + Percent(bet.exact) + "</td><td" +
                (bet.within() ? ">yes" : " class=\"out\">no") + "</td></tr>\n";
    }
    html += "</table>\n";
    // The more bets are listed, the likelier one "no" is: among 20 bets, one is expected on
    // average even with fair dice.
    if (figures.bets.size() > 1) {
        html += "<p>Each interval misses its exact return one time in twenty by chance alone: with " +
                std::to_string(figures.bets.size()) +
                " bets, a \"no\" is a reason to play more rounds, not proof that the dice are off.</p>\n";
    }
    // The same figures for programs.
    html += "<script type=\"application/json\" id=\"figures\">{\"rounds\":" + std::to_string(figures.rounds) +
            ",\"staked\":" + std::to_string(figures.staked) + ",\"won\":" + std::to_string(figures.won) +
            ",\"rounds_per_second\":" + Number(figures.roundsPerSecond) + ",\"balances\":[";
    // Plain integers here, not MoneyText, so that the list stays valid JSON. The comma goes before
    // each entry but the first.
    for (std::size_t i = 0; i < figures.balances.size(); ++i) {
        html += (i > 0 ? "," : "") + std::to_string(figures.balances[i]);
    }
    html += "],\"bets\":[";
    for (std::size_t i = 0; i < figures.bets.size(); ++i) {
        const ReportBet& bet = figures.bets[i];
        // The std::string is needed: two character pointers cannot be added.
        html += std::string(i > 0 ? "," : "") + "{\"bet\":\"" + std::string(GameTypeName(bet.betType)) +
                "\",\"staked\":" + std::to_string(bet.staked) + ",\"won\":" + std::to_string(bet.won) +
                ",\"observed\":" + Number(bet.observed) + ",\"low\":" + Number(bet.low) + ",\"high\":" +
                Number(bet.high) + ",\"exact\":" + Number(bet.exact) + ",\"within\":" +
                (bet.within() ? "true" : "false") + "}";
    }
    html += "]}</script>\n</body>\n</html>\n";
    return html;
}

std::string ReportSummaryLine(const ReportFigures& figures, const std::string& file) {
    std::string line = "report " + file + ":";
    // Stays true when there are no bets, and the line then ends in "all within". One bet outside
    // its interval turns it for good.
    bool all = true;
    for (const ReportBet& bet : figures.bets) {
        line += " " + std::string(GameTypeName(bet.betType)) + " " + Percent(bet.observed) + " (95% " +
                Percent(bet.low) + " to " + Percent(bet.high) + ", exact " + Percent(bet.exact) + ") " +
                (bet.within() ? "within;" : "OUTSIDE;");
        all = all && bet.within();
    }
    return line + (all ? " all within" : " not all within");
}
