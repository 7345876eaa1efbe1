// One flag of a program's command line: what its parser does with it and what its --help
// says of it, in one row, so that the parser, the help and the man page made from the help
// cannot tell different stories. `sicbo-server` keeps a table of them, and so does `sicbo`,
// which reads the server's table too for the flags it hands its embedded server.
#pragma once

#include <cstddef>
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
