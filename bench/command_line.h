// The command line of a benchmark program, read before it makes anything:
// --help (or -h) prints its usage and exits 0; an option it does not know, a
// missing or malformed value, or too many or too few arguments print a usage
// error and exit 2. So no option is ever taken for a folder to build in.
// "--" ends the options, for a folder whose name starts with "-".
#pragma once

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::bench {

class CommandLine {
public:
    // `usage` is the whole help text, starting with its "usage:" line;
    // `flags` take no value, `valued` take one ("--runs 3" or "--runs=3").
    CommandLine(int argc, char** argv, std::string usage, std::initializer_list<std::string_view> flags = {},
                std::initializer_list<std::string_view> valued = {})
        : usage_(std::move(usage)), program_(argc > 0 ? baseName(argv[0]) : "bench") {
        bool options = true;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (options && arg == "--") {
                options = false;
            } else if (options && (arg == "--help" || arg == "-h")) {
                std::fputs(usage_.c_str(), stdout);
                std::exit(0);
            } else if (options && arg.size() > 1 && arg[0] == '-') {
                const std::string_view name = arg.substr(0, arg.find('='));
                if (contains(valued, name)) {
                    if (name.size() < arg.size()) {
                        given_.push_back({std::string(name), std::string(arg.substr(name.size() + 1))});
                    } else if (i + 1 < argc) {
                        given_.push_back({std::string(name), argv[++i]});
                    } else {
                        fail("option '" + std::string(name) + "' needs a value");
                    }
                } else if (contains(flags, arg)) {
                    given_.push_back({std::string(arg), std::nullopt});
                } else {
                    fail("unknown option '" + std::string(arg) + "'");
                }
            } else {
                positionals_.emplace_back(arg);
            }
        }
    }

    // Prints `message` and the usage on standard error and exits with 2.
    [[noreturn]] void fail(const std::string& message) const {
        std::fprintf(stderr, "%s: %s\n%s", program_.c_str(), message.c_str(), usage_.c_str());
        std::exit(2);
    }

    // The arguments that are no options, after checking there are between
    // `least` and `most` of them.
    const std::vector<std::string>& positionals(std::size_t least, std::size_t most) const {
        if (positionals_.size() < least) fail("too few arguments");
        if (positionals_.size() > most) fail("unexpected argument '" + positionals_[most] + "'");
        return positionals_;
    }

    bool has(std::string_view flag) const {
        for (const auto& g : given_)
            if (g.name == flag) return true;
        return false;
    }

    // The last value given to the option, if it was.
    std::optional<std::string> value(std::string_view option) const {
        std::optional<std::string> out;
        for (const auto& g : given_)
            if (g.name == option) out = g.value;
        return out;
    }

    // `text` as a whole number from `least` to `most`, or a usage error naming `what`.
    int number(const std::string& text, std::string_view what, int least = 1,
               int most = std::numeric_limits<int>::max()) const {
        int n = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n < least || n > most)
            fail(std::string(what) + " must be a whole number of at least " + std::to_string(least) +
                 (most < std::numeric_limits<int>::max() ? " and at most " + std::to_string(most) : std::string()) +
                 ", not '" + text + "'");
        return n;
    }

private:
    struct Given {
        std::string name;
        std::optional<std::string> value;
    };

    static std::string baseName(std::string_view path) {
        const auto slash = path.rfind('/');
        return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
    }
    static bool contains(std::initializer_list<std::string_view> names, std::string_view name) {
        for (std::string_view n : names)
            if (n == name) return true;
        return false;
    }

    std::string usage_;
    std::string program_;
    std::vector<std::string> positionals_;
    std::vector<Given> given_;
};

}  // namespace velmora::bench
