// One flag of a program's command line: what its parser does with it and what its --help
// says of it, in one row, so that the parser, the help and the man page made from the help
// cannot tell different stories. `sicbo-server` keeps a table of them, and so does `sicbo`,
// which reads the server's table too for the flags it hands its embedded server.
#pragma once

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace server {

template <class Target>
struct CommandLineFlag {
    std::string_view name{};
    std::string_view shortName{};  // "-h"
    std::string_view value{};      // the value's placeholder in the help
    bool takesValue = false;       // apart from the placeholder: --verify reads its own values
    std::string_view help{};       // its lines after the first are set under the first
    // The value is empty for a flag without one. A row without this is another form of the
    // flag above it, there for the help alone.
    void (*apply)(Target& target, const std::string& flag, const std::string& value) = nullptr;
    bool embedded = false;  // the game takes it for the server it embeds
};

template <class Target>
[[nodiscard]] const CommandLineFlag<Target>* FindFlag(std::span<const CommandLineFlag<Target>> table,
                                                      std::string_view argument) {
    for (const CommandLineFlag<Target>& flag : table) {
        if (flag.apply == nullptr) continue;
        if (argument == flag.name || (!flag.shortName.empty() && argument == flag.shortName)) return &flag;
    }
    return nullptr;
}

// Edits from one word to the other: a letter added, dropped or changed, or two neighbours
// swapped.
[[nodiscard]] inline std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), now(b.size() + 1);
    std::iota(last.begin(), last.end(), 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        now[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            now[j] = std::min({last[j] + 1, now[j - 1] + 1, last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) now[j] = std::min(now[j], before[j - 2] + 1);
        }
        before.swap(last);
        last.swap(now);
    }
    return last[b.size()];
}

// The flag of `names` that `argument` was most likely meant to be: the only one it begins, or
// the nearest within an edit for every four letters; empty when none is that near.
[[nodiscard]] inline std::string_view NearestFlag(std::string_view argument, std::span<const std::string_view> names) {
    std::string_view prefixed;
    int prefixes = 0;
    std::string_view nearest;
    std::size_t nearestDistance = 0;
    for (std::string_view name : names) {
        if (argument.size() > 3 && name.starts_with(argument)) {
            prefixed = name;
            ++prefixes;
        }
        const std::size_t distance = EditDistance(argument, name);
        const std::size_t letters = name.size() - std::min<std::size_t>(name.find_first_not_of('-'), name.size());
        if (distance <= std::max<std::size_t>(1, letters / 4) && (nearest.empty() || distance < nearestDistance)) {
            nearest = name;
            nearestDistance = distance;
        }
    }
    return prefixes == 1 ? prefixed : nearest;
}

// What both programs say of an argument they do not take.
[[nodiscard]] inline std::string UnknownArgument(std::string_view argument, std::span<const std::string_view> names) {
    if (!argument.starts_with("-")) return "unexpected argument \"" + std::string(argument) + "\"";
    std::string message = "unknown option \"" + std::string(argument) + "\"";
    if (std::string_view meant = NearestFlag(argument, names); !meant.empty()) {
        message += "; did you mean " + std::string(meant) + "?";
    }
    return message;
}

// The names of the table's flags that apply, in the order of the help.
template <class Target>
[[nodiscard]] std::vector<std::string_view> FlagNames(std::span<const CommandLineFlag<Target>> table) {
    std::vector<std::string_view> names;
    for (const CommandLineFlag<Target>& flag : table) {
        if (flag.apply != nullptr) names.push_back(flag.name);
    }
    return names;
}

// The value after args[at]; throws std::invalid_argument when there is none.
inline const std::string& FlagValue(const std::vector<std::string>& args, std::size_t at) {
    if (at + 1 >= args.size()) throw std::invalid_argument(args[at] + " needs a value");
    return args[at + 1];
}

// One argument as a flag: "--name=value" is --name with its value in the same argument.
struct FlagArgument {
    std::string name;
    std::optional<std::string> value;  // the text after '=', when given so
};

[[nodiscard]] inline FlagArgument SplitFlagArgument(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    if (!argument.starts_with("--") || equals == std::string::npos) return {argument, std::nullopt};
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

// Applies args in order, "--name VALUE" and "--name=VALUE" alike; "--" ends them, and as
// neither program takes operands, nothing may follow it. An argument the table does not
// know goes to unknown(at, argument), or unknown(at), which returns the index of the last
// argument it took, or throws.
template <class Target, class Unknown>
void ReadFlags(std::span<const CommandLineFlag<Target>> table, const std::vector<std::string>& args,
               Target& target, Unknown&& unknown) {
    for (std::size_t at = 0; at < args.size(); ++at) {
        if (args[at] == "--") {
            if (at + 1 < args.size()) throw std::invalid_argument("unexpected argument \"" + args[at + 1] + "\"");
            return;
        }
        const FlagArgument argument = SplitFlagArgument(args[at]);
        const CommandLineFlag<Target>* flag = FindFlag(table, argument.name);
        if (flag == nullptr) {
            if constexpr (std::is_invocable_v<Unknown, std::size_t, const FlagArgument&>) {
                at = unknown(at, argument);
            } else {
                at = unknown(at);
            }
        } else if (argument.value) {
            if (!flag->takesValue) throw std::invalid_argument(argument.name + " takes no value");
            flag->apply(target, argument.name, *argument.value);
        } else if (flag->takesValue) {
            flag->apply(target, args[at], FlagValue(args, at));
            ++at;
        } else {
            flag->apply(target, args[at], std::string());
        }
    }
}

// "  --name VALUE" and its help from column 28, or from the next line when the two do not fit.
template <class Target>
[[nodiscard]] std::string FlagHelp(std::span<const CommandLineFlag<Target>> table) {
    constexpr std::size_t kHelpColumn = 28;
    std::string text;
    for (const CommandLineFlag<Target>& flag : table) {
        std::string line = "  " + std::string(flag.name);
        if (!flag.value.empty()) line += " " + std::string(flag.value);
        std::string_view help = flag.help;
        while (!help.empty()) {
            if (line.size() + 2 > kHelpColumn) {
                text += line + "\n";
                line.clear();
            }
            line.resize(kHelpColumn, ' ');
            const std::size_t end = help.find('\n');
            line += help.substr(0, end);
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace server
