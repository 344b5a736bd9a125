#include "launch/args.h"

#include <getopt.h>

#include <map>

#include "layouts/words.h"
#include "model/language.h"
#include "model/text.h"

namespace velmora::launch {

namespace {

// getopt_long keeps its position in globals; one parse at a time.
constexpr int kLongBase = 256;

std::string shown(const OptionDef& def) { return std::string("--") + def.name; }

// A word of the command line goes into a one-line message as inert text
// (printable()): the window's program prints these messages too. The quotes
// round it are the message's own, so a language can use its own.
std::string unknownOption(const std::string& given, const std::string& invocation) {
    // TRANSLATORS: %1 is the option as given, %2 the program and its command ("velmora-cli scan").
    return fill(translated("unknown option '%1' (try '%2 --help')"), printable(given), invocation);
}

}  // namespace

std::vector<ParsedOption> parseOptions(const std::string& invocation, std::span<const OptionDef> defs,
                                       const std::vector<std::string>& args, std::vector<std::string>* operands,
                                       std::size_t mostOperands) {
    std::vector<option> longs;
    // A leading ':' reports a missing value apart from an unknown option, and
    // a leading '+' would stop at the first operand; operands are refused
    // anyway, so GNU's reordering is kept and the message names the operand.
    std::string shorts = ":";
    for (std::size_t i = 0; i < defs.size(); ++i) {
        longs.push_back({defs[i].name, defs[i].value ? required_argument : no_argument, nullptr,
                         kLongBase + static_cast<int>(i)});
        if (defs[i].letter) {
            shorts += defs[i].letter;
            if (defs[i].value) shorts += ':';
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

    auto defOf = [&](int code) -> const OptionDef* {
        if (code >= kLongBase && code < kLongBase + static_cast<int>(defs.size())) return &defs[code - kLongBase];
        for (const auto& def : defs) {
            if (def.letter && def.letter == code) return &def;
        }
        return nullptr;
    };

    std::vector<ParsedOption> parsed;
    std::map<const OptionDef*, int> seen;
    opterr = 0;  // every message is ours, on one line
    optind = 0;  // 0, not 1: glibc then starts a fresh scan
    while (true) {
        const int code = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
        if (code == -1) break;
        const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : std::string();
        if (code == ':') {
            const OptionDef* def = defOf(optopt);
            if (!def) throw UsageError(fill(translated("option %1 needs a value"), word));
            // TRANSLATORS: %1 is the option, %2 the kind of value it takes, as the help names it ("DIR").
            throw UsageError(fill(translated("option %1 needs a value (%2)"), shown(*def), def->value));
        }
        if (code == '?') {
            if (const OptionDef* def = defOf(optopt); def && optopt >= kLongBase)
                throw UsageError(fill(translated("option %1 takes no value"), shown(*def)));
            if (optopt != 0) throw UsageError(unknownOption(std::string("-") + static_cast<char>(optopt), invocation));
            // A long option: unknown, or the beginning of more than one.
            std::string given = word.substr(0, word.find('='));
            std::string matches;
            int count = 0;
            for (const auto& def : defs) {
                if (given.size() > 2 && shown(def).starts_with(given)) {
                    matches += (count++ ? ", " : "") + shown(def);
                }
            }
            if (count > 1)
                // TRANSLATORS: %1 is the beginning of an option as given, %2 the options it could be.
                throw UsageError(fill(translated("option '%1' is ambiguous (%2)"), printable(given), matches));
            throw UsageError(unknownOption(given, invocation));
        }
        const OptionDef* def = defOf(code);
        if (!def) throw UsageError(fill(translated("unknown option (try '%1 --help')"), invocation));
        if (++seen[def] > 1 && !def->repeatable)
            throw UsageError(fill(translated("option %1 given more than once"), shown(*def)));
        parsed.push_back({def, def->value && optarg ? std::string(optarg) : std::string()});
    }
    for (int i = optind; i < argc; ++i) {
        if (!operands || operands->size() == mostOperands)
            // TRANSLATORS: %1 is the word given, %2 the program and its command ("velmora-cli scan").
            throw UsageError(fill(translated("unexpected argument '%1' (try '%2 --help')"), printable(argv[i]),
                                  invocation));
        operands->push_back(argv[i]);
    }
    return parsed;
}

present::HelpTable optionTable(std::span<const OptionDef> defs) {
    present::HelpTable table{present::Presenter::optionsTitle(), {}, 24};
    for (const auto& def : defs) {
        std::string name = def.letter ? std::string("-") + def.letter + ", " : std::string("    ");
        name += shown(def);
        if (def.value) name += std::string(" ") + def.value;
        // The descriptions are marked where the options are written, and read
        // here, once the language is chosen.
        table.rows.push_back({std::move(name), translated(def.help)});
    }
    return table;
}

}  // namespace velmora::launch
