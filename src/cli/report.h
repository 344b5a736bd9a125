// What both commands print: items as lines for people and as JSON objects
// whose path fields keep their exact bytes, help and version.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/args.h"
#include "layouts/words.h"
#include "model/records.h"
#include "platform/platform.h"

namespace velmora::cli {

using Json = nlohmann::ordered_json;

// "velmora-cli 0.1.0".
std::string versionLine();

// Prints the help or the version when the options ask for either; the exit
// status then, else nothing.
std::optional<int> helpOrVersion(const std::vector<launch::ParsedOption>& parsed, const std::string& help);

// The fields of one object that come from file names. When any of them is
// not UTF-8, all of them are written with escapeBytes() and the object says
// "pathEncoding": "escaped"; otherwise as they are, with "utf-8".
class PathFields {
public:
    explicit PathFields(std::initializer_list<std::optional<std::string_view>> fields);
    // All escaped, or none, as the caller found the fields it writes.
    explicit PathFields(bool escaped) : escaped_(escaped) {}
    Json operator()(const std::optional<std::string>& text) const;
    Json operator()(std::string_view text) const;
    Json operator()(const std::string& text) const { return (*this)(std::string_view(text)); }
    const char* encoding() const { return escaped_ ? "escaped" : "utf-8"; }

private:
    bool escaped_ = false;
};

// A PATH given on the command line as an absolute path: "~" and "~/..." and
// any other relative path are taken from the home folder.
std::string resolveInHome(const std::string& given, const std::string& home);

// The map of the home folder as JSON, folders `depth` levels down; the scan
// carries it too. With `outsideWords` (English: JSON is a contract), the
// parts of the disk outside the home folder too, named in them.
Json usageJson(const UsageMap& map, int depth, const Words* outsideWords = nullptr);

// A JSON document as the commands print it: indented, and any text that is
// not UTF-8 outside the path fields shown with U+FFFD.
std::string dump(const Json& json);

}  // namespace velmora::cli
