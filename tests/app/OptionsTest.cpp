/*
 * Pins down how the game's command line is read. Two tables drive ParseOptions: argument lists
 * that must parse, each judged by a predicate on the resulting Options, and lists that must throw
 * std::invalid_argument with a given reason. The tests after them walk the flag tables themselves,
 * so a row added to the game's or the server's table is held to the parser and the help text
 * without a new case here. ParseOptions takes its arguments as a vector, so no case needs a
 * process or a window.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Options.h"
#include "server/ServerFlags.h"
#include "support/ExpectError.h"

namespace {

// One accepted command line. The name becomes the test's suffix, and check looks at the fields its
// flags should have set, leaving the rest of Options alone.
struct GoodCase {
    const char* name;
    std::vector<std::string> args;
    std::function<bool(const Options&)> check;
    // GoogleTest finds this by argument-dependent lookup when it prints the parameter; without it
    // a failure would show the struct as raw bytes.
    friend void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.name; }
};

// Empty on purpose: it ties the parameter type to the suite and needs no set-up, since each case
// is a plain value.
class GoodFlags : public testing::TestWithParam<GoodCase> {};

// The parsed Options is a temporary that lives until the end of the full expression, long enough
// for check to read it by reference. A refusal is an exception, which fails the case as well.
TEST_P(GoodFlags, AreRead) {
    EXPECT_TRUE(GetParam().check(ParseOptions(GetParam().args)));
}

// The last argument names each instance after its case, so names must be unique and made of
// letters, digits or underscores, or GoogleTest refuses the suite.
INSTANTIATE_TEST_SUITE_P(
    Options, GoodFlags,
    testing::Values(
        GoodCase{"Defaults",
                 {},
                 [](const Options& o) {
                     // An empty argument list is valid and leaves the window mode on: nothing
                     // headless, no screenshot or script, and a width of 1280.
                     return !o.headless && !o.screenshot && !o.script && o.width == 1280 && !o.quick;
                 }},
        GoodCase{"QuickRounds", {"--quick"}, [](const Options& o) { return o.quick; }},
        GoodCase{"Headless",
                 {"--headless", "--seconds", "2.5"},
                 [](const Options& o) { return o.headless && o.seconds == 2.5; }},
        GoodCase{"ValuesAfterEqualsSigns",
                 {"--server=http://127.0.0.1:8470/", "--size=800x600", "--"},
                 [](const Options& o) {
                     // A value may be joined to its flag by an equals sign, and 800x600 is split
                     // into two numbers. The closing "--" ends the flags and is not itself taken
                     // as an operand.
                     return o.serverUrl == "http://127.0.0.1:8470/" && o.width == 800 && o.height == 600;
                 }},
        GoodCase{"HttpsServerTrustingAFileOfAuthorities",
                 {"--server", "https://game.example/", "--ca-file", "ca.pem"},
                 [](const Options& o) { return o.serverUrl == "https://game.example/" && o.caFile == "ca.pem"; }},
        GoodCase{"RecoveryCodeFromStandardInput",
                 {"--recover"},
                 [](const Options& o) { return o.recoveryFrom == "-"; }},
        GoodCase{"RecoveryCodeFromAFile",
                 {"--recover-file", "code.txt"},
                 [](const Options& o) { return o.recoveryFrom == "code.txt"; }},
        GoodCase{"ServerFlagsAfterEqualsSigns",
                 {"--db=a.db", "--dice-seed=5", "--threads", "2"},
                 [](const Options& o) {
                     // Flags for the embedded server are collected in the order given and brought
                     // to one form: "--db=a.db" comes out as the two elements "--db" and "a.db",
                     // just as if a space had parted them.
                     return o.serverArgs == std::vector<std::string>{"--db", "a.db", "--dice-seed", "5", "--threads", "2"};
                 }},
        GoodCase{
            "Screenshot",
            {"--screenshot", "docs/table.png", "--after", "1.5"},
            [](const Options& o) { return o.screenshot == "docs/table.png" && o.after == 1.5; }},
        GoodCase{"ScreenshotAfterASecond",
                 {"--screenshot", "a.png"},
                 [](const Options& o) { return o.after == 1; }},
        GoodCase{"ScriptAndSize",
                 {"--script", "steps.txt", "--size", "1920x1080"},
                 [](const Options& o) {
                     return o.script == "steps.txt" && o.width == 1920 && o.height == 1080;
                 }},
        GoodCase{"HeadlessRounds",
                 {"--headless", "--rounds", "3", "--bet", "big=1000,single_3=10000", "--json"},
                 [](const Options& o) {
                     // The bet list is split at commas and keeps its order, so the second entry,
                     // single_3=10000, becomes bet type 48 with amount 10000. The size is tested
                     // before bets[1] is read, so a short list fails the check instead of reading
                     // past its end.
                     return o.rounds == 3 && o.json && o.bets.size() == 2 && o.bets[1].betType == 48 &&
                            o.bets[1].amount == 10'000;
                 }},
        GoodCase{"HeadlessReport",
                 {"--headless", "--rounds", "3", "--bet", "big=1000", "--report", "r.html"},
                 [](const Options& o) { return o.report == "r.html"; }},
        GoodCase{"HeadlessLimits",
                 {"--headless", "--rounds", "3", "--bet", "big=1000", "--lost-rounds", "5",
                  "--give-up", "90"},
                 [](const Options& o) { return o.lostRounds == 5 && o.giveUpSeconds == 90; }},
        GoodCase{"EmbeddedServerFlags",
                 {"--dice-seed", "7", "--start-balance", "5000"},
                 [](const Options& o) {
                     // Numbers meant for the server stay text here; they are passed on as written.
                     return o.serverArgs == std::vector<std::string>{"--dice-seed", "7", "--start-balance", "5000"};
                 }},
        GoodCase{"Renderer",
                 {"--renderer", "opengl"},
                 [](const Options& o) { return o.renderer == "opengl"; }},
        GoodCase{"Verify",
                 {"--verify", "00fF", "a b", "21"},
                 [](const Options& o) {
                     // Hex digits of either case decode to bytes, "00fF" to 0x00 and 0xff. The
                     // expected string states its length of 2 because a literal read up to its
                     // first zero byte would be empty. Three values leave chainHead unset; a
                     // fourth sets it, as the next case shows.
                     return o.verify && o.verify->serverSeed == std::string("\x00\xff", 2) &&
                            o.verify->clientSeed == "a b" && o.verify->nonce == 21 && !o.verify->chainHead;
                 }},
        GoodCase{"VerifyALiveRoll",
                 {"--verify", "ab", "main", "3", "0aFF"},
                 [](const Options& o) { return o.verify && o.verify->chainHead == std::string("\x0a\xff", 2); }},
        GoodCase{"Language",
                 {"--lang", "zh_TW.UTF-8"},
                 [](const Options& o) { return o.language == "zh_TW.UTF-8"; }},
        GoodCase{"VersionAndHelp",
                 {"--version", "--help"},
                 [](const Options& o) { return o.version && o.help; }}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused command line. The message is often just the telling part of the reason, such as "at
// least 320".
struct BadCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
    friend void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }
};

// Kept apart from the accepted cases because it carries another parameter type and expects a
// throw.
class BadFlags : public testing::TestWithParam<BadCase> {};

// GetParam is static, so the lambda reaches it without capturing anything. The cast to void marks
// the result as dropped: the exception is what counts.
TEST_P(BadFlags, AreRefusedWithAReason) {
    testing_support::ExpectError<std::invalid_argument>([] { (void)ParseOptions(GetParam().args); },
                                                        GetParam().message);
}

// Several cases fix which reason wins. "--headless --verify" is refused for its company, not for
// the missing seed values, and a recovery code standing alone gets its own warning, not the
// "unexpected argument" of other operands. Limits are tried just past the edge: a client seed of
// 65 characters where 64 is the most, and 0 lost rounds where 1 is the least. A bet of 1500 fails
// because it is not a whole number of thousands.
INSTANTIATE_TEST_SUITE_P(
    Options, BadFlags,
    testing::Values(
        BadCase{"UnknownFlag", {"--fast"}, "unknown option \"--fast\""},
        BadCase{"UnknownFlagWithValue", {"--fast=1"}, "unknown option \"--fast\""},
        BadCase{"Operand", {"big"}, "unexpected argument \"big\""},
        BadCase{"MistypedFlag", {"--versio"}, "unknown option \"--versio\"; did you mean --version?"},
        BadCase{"MistypedFlagWithValue", {"--sever=http://x/"}, "unknown option \"--sever\"; did you mean --server?"},
        BadCase{"SwappedLetters", {"--haedless"}, "unknown option \"--haedless\"; did you mean --headless?"},
        BadCase{"MistypedServerFlag", {"--start-balanse", "5"}, "did you mean --start-balance?"},
        BadCase{"FlagBegun", {"--verb"}, "unknown option \"--verb\"; did you mean --verbose?"},
        BadCase{"ServerOfOtherScheme", {"--server", "ftp://x"}, "--server takes an http:// or https:// URL, not \"ftp://x\""},
        BadCase{"ServerNotAUrl", {"--server", "127.0.0.1:8470"}, "--server takes an http:// or https:// URL"},
        BadCase{"QuietAndVerbose", {"--quiet", "--verbose"}, "--quiet and --verbose exclude each other"},
        BadCase{"ValueOfAFlagWithout", {"--headless=yes"}, "--headless takes no value"},

        BadCase{"ValueOfAServerFlagWithout", {"--create-db=yes"}, "--create-db takes no value"},
        BadCase{"OperandAfterTheEnd", {"--headless", "--", "big"}, "unexpected argument \"big\""},
        BadCase{"MissingValue", {"--script"}, "--script needs a value"},
        BadCase{"NoSuchLanguage", {"--lang", "xx"}, "--lang: no language \"xx\""},
        // Every user of the machine reads a process's command line.
        BadCase{"RecoveryCodeOnTheCommandLine",
                {"--recover", std::string(64, 'f') + "-local-abc"},
                "a recovery code on the command line is read by every user of this machine"},
        BadCase{"RecoveryCodeAlone", {"--headless", std::string(64, 'f') + "-local-abc"}, "on the command line"},
        BadCase{"RecoveryCodeAsAValue", {"--recover=" + std::string(64, 'f') + "-local-abc"}, "--recover takes no value"},
        BadCase{"RecoveryFileWithout", {"--recover-file"}, "--recover-file needs a value"},
        BadCase{"AfterNotANumber",
                {"--screenshot", "a.png", "--after", "soon"},
                "--after takes a number of seconds"},
        BadCase{"AfterAlone", {"--after", "2"}, "--after goes with --screenshot"},
        BadCase{"ScreenshotAndScript",
                {"--screenshot", "a.png", "--script", "s.txt"},
                "use a shot step"},
        BadCase{"HeadlessScript", {"--headless", "--script", "s.txt"}, "need the window"},
        BadCase{"SecondsWithWindow", {"--seconds", "3"}, "--seconds goes with --headless"},
        BadCase{"HeadlessRenderer", {"--headless", "--renderer", "software"}, "--renderer goes with the window"},
        BadCase{"SizeWithoutHeight", {"--size", "1280"}, "--size takes WIDTHxHEIGHT"},
        BadCase{"SizeTooSmall", {"--size", "100x100"}, "at least 320"},
        BadCase{"SizeTooLarge", {"--size", "99999x720"}, "too large"},
        BadCase{"RoundsWithoutBet", {"--headless", "--rounds", "2"}, "--rounds needs --bet"},
        BadCase{"RoundsWithWindow", {"--rounds", "2", "--bet", "big=1000"}, "go with --headless"},
        BadCase{"LimitsWithoutRounds", {"--headless", "--give-up", "30"}, "go with --rounds"},
        BadCase{"ReportWithoutRounds", {"--headless", "--report", "r.html"}, "--report goes with --rounds"},
        BadCase{"NoLostRounds",
                {"--headless", "--rounds", "2", "--bet", "big=1000", "--lost-rounds", "0"},
                "--lost-rounds takes a whole number of at least 1"},
        BadCase{"UnknownBet", {"--headless", "--bet", "huge=1000"}, "no bet named \"huge\""},
        BadCase{"UnknownBetListsTheNames", {"--headless", "--bet", "total_10=1000"},
                "the bets are big, small, odd, even, anyTriple, triple_1 ... triple_6, pair_1 ... pair_6, "
                "domino_12 ... domino_56, total_number_4 ... total_number_17, single_1 ... single_6"},
        BadCase{"OddChips", {"--headless", "--bet", "big=1500"}, "chips come in thousands"},
        BadCase{"VerifyOddHex", {"--verify", "abc", "player", "0"}, "the server seed is hex, two digits a byte"},
        BadCase{"VerifyLongClientSeed", {"--verify", "ab", std::string(65, 'x'), "0"},
                "the client seed is 1 to 64 printable ASCII characters"},
        BadCase{"VerifyNegativeNonce", {"--verify", "ab", "player", "-1"}, "nonce takes a whole number of at least 0"},
        BadCase{"VerifyTooFew", {"--verify", "ab", "player"}, "--verify takes SERVER_SEED_HEX CLIENT_SEED NONCE"},
        BadCase{"VerifyChainHeadNotHex", {"--verify", "ab", "main", "3", "xyz"}, "the chain's head is hex"},
        BadCase{"VerifyWithOthers", {"--headless", "--verify", "ab", "player", "0"}, "--verify goes alone"},
        BadCase{"VerifyLast", {"--headless", "--verify"}, "--verify goes alone"},
        BadCase{"EmbeddedServerFlagWithoutValue", {"--dice-seed"}, "--dice-seed needs a value"},
        BadCase{"ServerFlagTheGameKeepsFromItsServer", {"--port", "8080"}, "unknown option \"--port\""},
        BadCase{"ServerFlagsWithServer",
                {"--server", "http://127.0.0.1:1/", "--db", "x"},
                "do not go with --server"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a flag as the help prints it: "--x" with value "N" gives "--x N", and an empty value
// gives the bare name with no trailing space. The views are turned into strings because the two
// types do not add directly.
std::string Head(std::string_view name, std::string_view value) {
    return std::string(name) + (value.empty() ? "" : " ") + std::string(value);
}

// A server flag the table does not mark for the embedded server is refused, unless the game
// has a flag of that name itself.
TEST(Options, HandsItsServerEveryFlagTheServersTableMarksForIt) {
    // Counts the flags tried, so that a table with none marked cannot let the test pass without
    // checking anything.
    int embedded = 0;
    for (const server::ServerFlag& flag : server::ServerFlagTable()) {
        // A row with no apply is tested neither way.
        if (flag.apply == nullptr) continue;
        const std::string name(flag.name);
        if (flag.embedded) {
            ++embedded;
            // The whole vector is compared, so the flag must come back with its value unchanged
            // and nothing added: {"--threads", "7"} in, the same out. Every embedded flag that
            // takes a value must therefore let "7" through at this stage.
            std::vector<std::string> args = {name};
            if (flag.takesValue) args.emplace_back("7");
            EXPECT_EQ(ParseOptions(args).serverArgs, args) << name;
        } else if (server::FindFlag(OptionFlagTable(), name) == nullptr) {
            // The "7" is passed even if the flag takes no value. The name comes first and must be
            // what is refused, not the operand after it.
            testing_support::ExpectError<std::invalid_argument>([&] { (void)ParseOptions({name, "7"}); },
                                                                "unknown option \"" + name + "\"");
        }
    }
    EXPECT_GT(embedded, 0);
}

// Ties the hand-readable usage text to both tables: a flag added to a table but left out of the
// help fails here by name.
TEST(Options, HelpShowsEveryFlag) {
    const std::string help = kUsage;
    for (const OptionFlag& flag : OptionFlagTable()) {
        // The newline and two spaces pin the match to the start of a help row, so a flag mentioned
        // inside another's description does not count.
        const std::string head = "\n  " + Head(flag.name, flag.value);
        const std::size_t at = help.find(head);
        // Stops the test at a missing flag, because the position is used as an index on the next
        // line.
        ASSERT_NE(at, std::string::npos) << head;
        // The head must end there, at a space or a line break. Otherwise "--recover" would be
        // satisfied by the row of "--recover-file". As find returns the first match, a row whose
        // head merely begins with this one must come later in the help.
        EXPECT_NE(std::string(" \n").find(help[at + head.size()]), std::string::npos) << head;
        // Compares the first line of the description alone, as later lines may be indented
        // differently in the help. With no line break, find gives npos and substr takes the whole
        // text.
        EXPECT_NE(help.find(flag.help.substr(0, flag.help.find('\n')), at), std::string::npos) << flag.name;
    }
    // The server's flags are looked for from this heading onward, so a mention higher up in the
    // help does not stand in for an entry in the list.
    const std::size_t embedded = help.find("The embedded server takes:");
    ASSERT_NE(embedded, std::string::npos);
    for (const server::ServerFlag& flag : server::ServerFlagTable()) {
        if (flag.embedded) {
            // The leading space keeps the name from matching in the middle of a longer word.
            EXPECT_NE(help.find(" " + Head(flag.name, flag.value), embedded), std::string::npos) << flag.name;
        }
    }
}

}  // namespace
