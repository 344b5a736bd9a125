#include "cli/args.h"

#include <getopt.h>

#include <map>

namespace velmora::cli {

namespace {

// getopt_long keeps its position in globals; one parse at a time.
constexpr int kLongBase = 256;

std::string shown(const OptionSpec& spec) { return std::string("--") + spec.name; }

std::string tryHelp(const std::string& invocation) { return " (try '" + invocation + " --help')"; }

// A word of the command line inside a one-line message: control characters as "?".
std::string quoted(std::string word) {
    for (char& c : word) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return "'" + word + "'";
}

}  // namespace

std::vector<ParsedOption> parseOptions(const std::string& invocation, std::span<const OptionSpec> specs,
                                       const std::vector<std::string>& args) {
    std::vector<option> longs;
    // A leading ':' reports a missing value apart from an unknown option, and
    // a leading '+' would stop at the first operand; operands are refused
    // anyway, so GNU's reordering is kept and the message names the operand.
    std::string shorts = ":";
    for (std::size_t i = 0; i < specs.size(); ++i) {
        longs.push_back({specs[i].name, specs[i].value ? required_argument : no_argument, nullptr,
                         kLongBase + static_cast<int>(i)});
        if (specs[i].letter) {
            shorts += specs[i].letter;
            if (specs[i].value) shorts += ':';
        }
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    // getopt_long may reorder argv: it gets a copy.
    std::vector<std::string> words;
    words.push_back(invocation);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    auto specOf = [&](int code) -> const OptionSpec* {
        if (code >= kLongBase && code < kLongBase + static_cast<int>(specs.size())) return &specs[code - kLongBase];
        for (const auto& spec : specs) {
            if (spec.letter && spec.letter == code) return &spec;
        }
        return nullptr;
    };

    std::vector<ParsedOption> parsed;
    std::map<const OptionSpec*, int> seen;
    opterr = 0;  // every message is ours, on one line
    optind = 0;  // 0, not 1: glibc then starts a fresh scan
    while (true) {
        const int code = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
        if (code == -1) break;
        const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : std::string();
        if (code == ':') {
            const OptionSpec* spec = specOf(optopt);
            throw UsageError("option " + (spec ? shown(*spec) : word) + " needs a value" +
                             (spec ? std::string(" (") + spec->value + ")" : std::string()));
        }
        if (code == '?') {
            if (const OptionSpec* spec = specOf(optopt); spec && optopt >= kLongBase)
                throw UsageError("option " + shown(*spec) + " takes no value");
            if (optopt != 0)
                throw UsageError("unknown option " + quoted(std::string("-") + static_cast<char>(optopt)) + tryHelp(invocation));
            // A long option: unknown, or the beginning of more than one.
            std::string given = word.substr(0, word.find('='));
            std::string matches;
            int count = 0;
            for (const auto& spec : specs) {
                if (given.size() > 2 && shown(spec).starts_with(given)) {
                    matches += (count++ ? ", " : "") + shown(spec);
                }
            }
            if (count > 1) throw UsageError("option " + quoted(given) + " is ambiguous (" + matches + ")");
            throw UsageError("unknown option " + quoted(given) + tryHelp(invocation));
        }
        const OptionSpec* spec = specOf(code);
        if (!spec) throw UsageError("unknown option" + tryHelp(invocation));
        if (++seen[spec] > 1 && !spec->repeatable) throw UsageError("option " + shown(*spec) + " given more than once");
        parsed.push_back({spec, spec->value && optarg ? std::string(optarg) : std::string()});
    }
    if (optind < argc) throw UsageError("unexpected argument " + quoted(argv[optind]) + tryHelp(invocation));
    return parsed;
}

std::string optionHelp(std::span<const OptionSpec> specs) {
    std::string text;
    for (const auto& spec : specs) {
        std::string left = "  ";
        left += spec.letter ? std::string("-") + spec.letter + ", " : std::string("    ");
        left += shown(spec);
        if (spec.value) left += std::string(" ") + spec.value;
        if (left.size() < 26) left.resize(26, ' ');
        else left += "  ";
        text += left + spec.help + "\n";
    }
    return text;
}

}  // namespace velmora::cli
