/*
 * Turns a headless run into figures, and the figures into an HTML page and a one-line summary.
 * MakeReportFigures does the statistics: for each bet type the observed return, its 95% interval
 * and the exact return to compare with. ReportHtml and ReportSummaryLine only format what it
 * returned, so the page, the JSON inside it and the summary rest on the same numbers. Texts on the
 * page follow the current language, while the JSON keeps names and numbers that programs can read.
 */
#include "app/SimulatorReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/BetReturns.h"
#include "board/GameTypeName.h"
#include "lang/Language.h"
#include "lang/Numbers.h"
#include "lang/Text.h"
#include "rules/BetTable.h"
#include "platform/Culture.h"

namespace {

// The format must hold exactly one conversion for a double. snprintf cuts what does not fit in the
// 64 bytes and still ends the text with a null.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Percent(double ratio) { return lang::FormatPercent(ratio, 2); }

// For the JSON: a plain ratio with six decimals, where Percent gives the reader's form.
std::string Number(double value) { return Format("%.6f", value); }

// The balance after each round as a line; at most about 2000 points, the last one always.
std::string BalanceChart(const std::vector<std::int64_t>& balances) {
    // The left margin holds the amounts and the bottom one the round labels, so the picture is 110
    // + 800 + 20 = 930 wide and 10 + 300 + 30 = 340 high.
    constexpr double kWidth = 800, kHeight = 300, kLeft = 110, kTop = 10, kBottom = 30;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Format("%.0f", kLeft + kWidth + 20) +
                      "\" height=\"" + Format("%.0f", kTop + kHeight + kBottom) + "\" role=\"img\">\n";
    // Without balances minmax_element returns the end, which must not be dereferenced, so the
    // picture stays empty.
    if (balances.empty()) return svg + "</svg>\n";
    const auto [lowest, highest] = std::minmax_element(balances.begin(), balances.end());
    const double low = static_cast<double>(*lowest);
    // At least 1, so that a balance that never changed does not divide by zero; its line then runs
    // along the bottom edge.
    const double span = std::max(1.0, static_cast<double>(*highest) - low);
    // The index of the last balance, which lands on the right edge. It is at least 1 so that a
    // single balance gives 0 / 1 and sits at the left edge.
    const double last = static_cast<double>(std::max<std::size_t>(1, balances.size() - 1));
    auto x = [&](std::size_t i) { return kLeft + kWidth * static_cast<double>(i) / last; };
    // SVG counts y downwards, hence the 1 minus. With balances from 1000 to 3000, 3000 is drawn at
    // y 10, 2000 at 160 and 1000 at 310.
    auto y = [&](std::int64_t balance) { return kTop + kHeight * (1 - (static_cast<double>(balance) - low) / span); };
    svg += "<rect x=\"" + Format("%.0f", kLeft) + "\" y=\"" + Format("%.0f", kTop) + "\" width=\"" +
           Format("%.0f", kWidth) + "\" height=\"" + Format("%.0f", kHeight) + "\" fill=\"#0b3d2e\"/>\n";
    svg += "<polyline fill=\"none\" stroke=\"#f2c14e\" stroke-width=\"1.5\" points=\"";
    // The division rounds down: 5000 balances give a step of 2 and 2500 points, while fewer than
    // 4000 give a step of 1 and keep every point.
    const std::size_t step = std::max<std::size_t>(1, balances.size() / 2000);
    for (std::size_t i = 0; i < balances.size(); i += step) {
        svg += Format("%.1f", x(i)) + "," + Format("%.1f", y(balances[i])) + " ";
    }
    // The loop reaches the last balance only when its index is a multiple of the step. With 5000
    // balances and a step of 2 it ends at 4998, so 4999 is added here; with 5001 it has already
    // drawn 5000.
    if ((balances.size() - 1) % step != 0) {
        svg += Format("%.1f", x(balances.size() - 1)) + "," + Format("%.1f", y(balances.back()));
    }
    svg += "\"/>\n";
    auto text = [&](double tx, double ty, const std::string& anchor, const std::string& body) {
        svg += "<text x=\"" + Format("%.0f", tx) + "\" y=\"" + Format("%.0f", ty) + "\" text-anchor=\"" + anchor +
               "\" font-size=\"12\">" + body + "</text>\n";
    };
    text(kLeft - 6, kTop + 12, "end", lang::Money(*highest).str());
    text(kLeft - 6, kTop + kHeight, "end", lang::Money(*lowest).str());
    // The labels use the index of a balance as the round's number, so the first entry stands as
    // round 0 and the last as size minus 1.
    text(kLeft, kTop + kHeight + 18, "start", lang::Tr("round {number}").With("number", std::string("0")).str());
    text(kLeft + kWidth, kTop + kHeight + 18, "end",
         lang::Tr("round {number}").With("number", std::to_string(balances.size() - 1)).str());
    return svg + "</svg>\n";
}

}  // namespace

// Takes the totals from the player and the exact returns from the multipliers. The balances are
// passed by value and moved into the figures, so a long run is not copied again here.
ReportFigures MakeReportFigures(const HeadlessPlayer& player, std::vector<std::int64_t> balances,
                                const std::vector<std::int64_t>& multipliers, double seconds) {
    ReportFigures figures;
    figures.rounds = player.played();
    figures.staked = player.staked();
    figures.won = player.won();
    figures.balances = std::move(balances);
    // A run with no measured time reports a rate of 0 instead of dividing by zero.
    figures.roundsPerSecond = seconds > 0 ? figures.rounds / seconds : 0;
    const std::vector<double> exact = ExactReturns(multipliers);
    const double n = figures.rounds;
    for (const auto& [type, bet] : player.perBet()) {
        ReportBet line;
        line.betType = type;
        line.staked = bet.staked;
        line.won = bet.won;
        // The exact returns are indexed by bet type; a type outside that list gets 0.
        line.exact = type >= 0 && static_cast<std::size_t>(type) < exact.size() ? exact[static_cast<std::size_t>(type)] : 0;
        if (bet.staked > 0 && n > 0) {
            // Every round stakes the same on the type: the mean of the rounds' returns.
            line.observed = static_cast<double>(bet.won) / static_cast<double>(bet.staked);
            // The sample variance from the sum of squared returns. For four rounds returning 2, 0,
            // 2 and 0 the mean is 1 and the squares add up to 8, so it is (8 - 4) / 3 = 1.33.
            // Rounding can push the difference just below zero, which would make the square root
            // NaN, hence the max. A single round has no spread, and its interval shrinks to a
            // point.
            const double variance =
                n > 1 ? std::max(0.0, (bet.returnSquares - n * line.observed * line.observed) / (n - 1)) : 0;
            // 1.959964 standard errors on each side cover 95% of a normal distribution. In the
            // example above that is 1.96 * sqrt(1.33 / 4), about 1.13, so the interval runs from
            // -0.13 to 2.13; the lower end is not cut off at zero.
            const double half = 1.959964 * std::sqrt(variance / n);
            line.low = line.observed - half;
            line.high = line.observed + half;
        }
        figures.bets.push_back(line);
    }
    return figures;
}

namespace {

// A spot as the report names it: "Big", "Triple 4-4-4", "Combination 1-2".
std::string SpotName(const rules::Spot& spot) {
    // Both faces are turned into text for every kind, though only Domino uses the second, and
    // kinds such as Big use neither.
    const std::string a = std::to_string(spot.faces[0]), b = std::to_string(spot.faces[1]);
    // Each listed kind returns from the switch. There is no default, so a value outside the list
    // ends at the plain name below it.
    switch (spot.kind) {
        case rules::Kind::Big: return lang::TrIn("report", "Big").str();
        case rules::Kind::Small: return lang::TrIn("report", "Small").str();
        case rules::Kind::Odd: return lang::TrIn("report", "Odd").str();
        case rules::Kind::Even: return lang::TrIn("report", "Even").str();
        case rules::Kind::AnyTriple: return lang::TrIn("report", "Any triple").str();
        case rules::Kind::Triple: return lang::TrIn("report", "Triple {faces}").With("faces", a + "-" + a + "-" + a).str();
        case rules::Kind::Pair: return lang::TrIn("report", "Pair {faces}").With("faces", a + "-" + a).str();
        case rules::Kind::Domino: return lang::TrIn("report", "Combination {faces}").With("faces", a + "-" + b).str();
        case rules::Kind::Total:
            return lang::TrIn("report", "Total {total}").With("total", std::to_string(spot.total)).str();
        case rules::Kind::Single: return lang::TrIn("report", "Single {face}").With("face", a).str();
    }
    return rules::PlainName(spot);
}

// The verdict may quote the server.
std::string EscapeHtml(const std::string& text) {
    // A single pass over the input, writing to a separate string, so the ampersand of an entity
    // just written is not escaped again. Bytes of UTF-8 letters never equal one of the four
    // characters and pass through whole.
    std::string out;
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

// Writes the page from top to bottom into one string. Styles, chart and data are all inline, so
// the saved file needs nothing beside it.
std::string ReportHtml(const ReportFigures& figures) {
    const std::string title =
        lang::Tr("Sic Bo: {count} rounds").With("count", std::to_string(figures.rounds)).str();
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"" + std::string(lang::CurrentLanguage().tag) +
        "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title + "</title>\n<style>body{font-family:sans-serif;margin:2em;color:#222}table{border-collapse:collapse}"
        "td,th{padding:4px 12px;border-bottom:1px solid #ccc;text-align:right}th:first-child,td:first-child"
        "{text-align:left}.out{color:#b00020;font-weight:bold}</style>\n</head>\n<body>\n";
    // The return over all bets together; a run without stakes shows 0.
    const double ratio = figures.staked > 0 ? static_cast<double>(figures.won) / static_cast<double>(figures.staked) : 0;
    html += "<h1>" + title + "</h1>\n<p>" +
            lang::Tr("Staked {staked}, won {won} (return {return}), balance {first} to {last}. {rate} rounds a second.")
                .With("staked", lang::Money(figures.staked))
                .With("won", lang::Money(figures.won))
                .With("return", Percent(ratio))
                .With("first", lang::Money(figures.balances.empty() ? 0 : figures.balances.front()))
                .With("last", lang::Money(figures.balances.empty() ? 0 : figures.balances.back()))
                .With("rate", Format("%.1f", figures.roundsPerSecond))
                .str() +
            "</p>\n";
    // Only a verdict that came from the run is escaped. The sentence for an empty one is the
    // program's own text and goes through translation instead.
    html += "<p>" +
            lang::Tr("Dice checked: {verdict}.")
                .With("verdict", figures.diceChecked.empty()
                                     ? lang::Tr("none; the server revealed no seed a round of this run was played with")
                                     : lang::Text(EscapeHtml(figures.diceChecked)))
                .str() +
            "</p>\n";
    html += "<h2>" + lang::Tr("Balance after each round").str() + "</h2>\n" + BalanceChart(figures.balances);
    html += "<h2>" + lang::Tr("Returns").str() + "</h2>\n<p>" +
            lang::Tr("Return: what the stakes brought back, stake included, per unit staked. "
                     "The exact return is over the 216 rolls under the server's pay table.")
                .str() +
            "</p>\n<table>\n<tr>";
    // The headers stand in the order of the cells written for each bet below, so a column has to
    // be added or moved in both places.
    for (const char* header : {lang::Mark("Bet"), lang::Mark("Staked"), lang::Mark("Won"), lang::Mark("Observed"),
                               // xgettext:no-c-format
                               lang::Mark("95% interval"), lang::Mark("Exact"), lang::Mark("Exact within")}) {
        html += "<th>" + lang::TrIn("report", header).str() + "</th>";
    }
    html += "</tr>\n";
    // The last cell's opening is left unfinished until within() is known, because a "no" also
    // needs the class that colours it red.
    for (const ReportBet& bet : figures.bets) {
        html += "<tr><td>" + SpotName(rules::SpotOf(bet.betType)) + "</td><td>" + lang::Money(bet.staked).str() +
                "</td><td>" + lang::Money(bet.won).str() + "</td><td>" + Percent(bet.observed) + "</td><td>" +
                lang::Tr("{lowest} to {highest}").With("lowest", Percent(bet.low)).With("highest", Percent(bet.high)).str() +
                "</td><td>" + Percent(bet.exact) + "</td><td" +
                (bet.within() ? ">" + lang::Tr("yes").str() : " class=\"out\">" + lang::Tr("no").str()) + "</td></tr>\n";
    }
    html += "</table>\n";
    // At 95% each bet has a chance of 5% to miss, so with 20 bets one "no" is to be expected on
    // average even from fair dice. With a single bet the note is left out.
    if (figures.bets.size() > 1) {
        html += "<p>" +
                lang::Tr("Each interval misses its exact return one time in twenty by chance alone: with {bets} bets, "
                         "a \"no\" is a reason to play more rounds, not proof that the dice are off.")
                    .With("bets", std::to_string(figures.bets.size()))
                    .str() +
                "</p>\n";
    }
    // The same figures for programs.
    html += "<script type=\"application/json\" id=\"figures\">{\"rounds\":" + std::to_string(figures.rounds) +
            ",\"staked\":" + std::to_string(figures.staked) + ",\"won\":" + std::to_string(figures.won) +
            ",\"rounds_per_second\":" + Number(figures.roundsPerSecond) + ",\"balances\":[";
    // Unlike the chart, this list keeps every balance. The comma goes before each entry but the
    // first, since JSON allows none after the last.
    for (std::size_t i = 0; i < figures.balances.size(); ++i) {
        html += (i > 0 ? "," : "") + std::to_string(figures.balances[i]);
    }
    html += "],\"bets\":[";
    for (std::size_t i = 0; i < figures.bets.size(); ++i) {
        const ReportBet& bet = figures.bets[i];
        // The bet goes by its GameTypeName and not by SpotName, whose text changes with the
        // language. The first std::string is needed because two plain literals cannot be joined
        // with a plus.
        html += std::string(i > 0 ? "," : "") + "{\"bet\":\"" + std::string(GameTypeName(bet.betType)) +
                "\",\"staked\":" + std::to_string(bet.staked) + ",\"won\":" + std::to_string(bet.won) +
                ",\"observed\":" + Number(bet.observed) + ",\"low\":" + Number(bet.low) + ",\"high\":" +
                Number(bet.high) + ",\"exact\":" + Number(bet.exact) + ",\"within\":" +
                (bet.within() ? "true" : "false") + "}";
    }
    html += "]}</script>\n</body>\n</html>\n";
    return html;
}

// Names every bet with its observed return, interval and exact return, then closes with one
// verdict over them all. A single bet outside its interval turns that into "not all within";
// without bets it stays "all within".
std::string ReportSummaryLine(const ReportFigures& figures, const std::string& file) {
    std::string line = "report " + file + ":";
    bool all = true;
    for (const ReportBet& bet : figures.bets) {
        line += " " + std::string(GameTypeName(bet.betType)) + " " + Percent(bet.observed) + " (95% " +
                Percent(bet.low) + " to " + Percent(bet.high) + ", exact " + Percent(bet.exact) + ") " +
                (bet.within() ? "within;" : "OUTSIDE;");
        all = all && bet.within();
    }
    return line + (all ? " all within" : " not all within");
}
