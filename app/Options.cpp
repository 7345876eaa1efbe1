#include "app/Options.h"

#include <charconv>
#include <stdexcept>

const char* const kUsage = R"(Usage: sicbo [options]

Sic Bo at a table for one player, in a window.

Options:
  --balance N          the chips the table opens with (default 1000000)
  --size WxH           the window's size at start (default 1280x720); F11 toggles full screen
  --screenshot FILE    write the window as a PNG after --after seconds, then quit
  --after S            seconds before the screenshot (default 1)
  --script FILE        run scripted steps: tap X Y, key NAME, wait S, show PATH, shot FILE, quit
  --headless           no window
  --seconds S          headless: quit after S seconds (default 1)
  --version            print the version
  --help               show this text
Keys: 1 to 5 pick a chip, Space or Enter rolls, R rebets, C clears, Escape is the back key.
)";

namespace {

double Seconds(const std::string& flag, const std::string& text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        throw std::invalid_argument(flag + " wants a number of seconds, not \"" + text + "\"");
    }
    return value;
}

std::int64_t Whole(const std::string& flag, const std::string& text, std::int64_t lowest) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest) {
        throw std::invalid_argument(flag + " wants a whole number of at least " +
                                    std::to_string(lowest) + ", not \"" + text + "\"");
    }
    return value;
}

void WindowSize(const std::string& text, Options& options) {
    std::size_t x = text.find('x');
    if (x == std::string::npos)
        throw std::invalid_argument("--size wants WIDTHxHEIGHT, not \"" + text + "\"");
    constexpr std::int64_t kLargest = 16384;
    std::int64_t width = Whole("--size", text.substr(0, x), 320);
    std::int64_t height = Whole("--size", text.substr(x + 1), 180);
    if (width > kLargest || height > kLargest)
        throw std::invalid_argument("--size: " + text + " is too large");
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool after = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value");
            return args[++i];
        };
        if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--version") {
            options.version = true;
        } else if (flag == "--headless") {
            options.headless = true;
        } else if (flag == "--seconds") {
            options.seconds = Seconds(flag, value());
        } else if (flag == "--screenshot") {
            options.screenshot = value();
        } else if (flag == "--after") {
            options.after = Seconds(flag, value());
            after = true;
        } else if (flag == "--script") {
            options.script = value();
        } else if (flag == "--size") {
            WindowSize(value(), options);
        } else if (flag == "--balance") {
            options.balance = Whole(flag, value(), 0);
        } else {
            throw std::invalid_argument("unknown argument \"" + flag + "\"");
        }
    }
    if (after && !options.screenshot) throw std::invalid_argument("--after goes with --screenshot");
    if (options.screenshot && options.script) {
        throw std::invalid_argument(
            "--screenshot does not go with --script; use a shot step in the script");
    }
    if (options.headless && (options.screenshot || options.script)) {
        throw std::invalid_argument("screenshots and scripts need the window, not --headless");
    }
    if (options.seconds && !options.headless)
        throw std::invalid_argument("--seconds goes with --headless");
    return options;
}
