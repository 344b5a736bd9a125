// The companion's command lines, read with glibc's getopt_long: long options
// as --name VALUE or --name=VALUE (or any unambiguous beginning of the name),
// short ones alone or bundled (-yq), options anywhere, "--" ends them.
#pragma once

#include "present/presenter.h"

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::launch {

// A bad command line: printed as one line, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct OptionDef {
    const char* name;             // the long name, without "--"
    char letter = 0;              // the short form, if any
    const char* value = nullptr;  // the value's placeholder ("DIR"); none for a switch
    bool repeatable = false;      // everything else may be given once
    const char* help = "";        // English, marked with N_(); optionTable() translates it
};

struct ParsedOption {
    const OptionDef* def;
    std::string value;
};

// The options of `args` (the words after the command's name) in the order
// given. Throws UsageError for an unknown or ambiguous option, a missing or
// unexpected value, a second use of an option that is not repeatable, or any
// word that is not an option (but up to `mostOperands` of them, which go to
// `operands`, in order). `invocation` ("velmora-cli scan") names the command
// in messages.
std::vector<ParsedOption> parseOptions(const std::string& invocation, std::span<const OptionDef> defs,
                                       const std::vector<std::string>& args,
                                       std::vector<std::string>* operands = nullptr, std::size_t mostOperands = 0);

// The options as their help lists them, each "-y, --yes" with what it does,
// under the heading "Options:".
present::HelpTable optionTable(std::span<const OptionDef> defs);

}  // namespace velmora::launch
