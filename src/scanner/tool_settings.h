// What version managers of developer tools write about their defaults, read
// from the text of their settings files: rustup's settings.toml, mise's
// config.toml, asdf's .tool-versions, pyenv's version file and nvm's aliases.
// Pure text functions: the files are read (bounded, never through a link) by
// the builder. Nothing here is a whole reader of any format: what it cannot
// read for sure is no answer.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::scanner {

// rustup's settings.toml: its default_toolchain, then every toolchain its
// [overrides] name, in order. Nothing when the text is not UTF-8, not TOML
// this reader can follow, or names no default.
std::optional<std::vector<std::string>> rustupDefaults(std::string_view settings);

// The [tools] table of mise's config.toml: for each tool, the versions named
// (a string, an array of them, or tables with a "version"); a tool whose
// entry names none is listed without versions. Nothing when the text is not
// UTF-8 or not TOML this reader can follow.
std::optional<std::map<std::string, std::vector<std::string>>> miseTools(std::string_view config);

// asdf's .tool-versions: for each tool, the versions its line names, in
// order; "#" starts a comment. Nothing when the text is not UTF-8.
std::optional<std::map<std::string, std::vector<std::string>>> toolVersions(std::string_view text);

// pyenv's version file: each name it holds, one a line (or separated by
// spaces), "#" starting a comment. Nothing when the text is not UTF-8 or
// names nothing.
std::optional<std::vector<std::string>> pyenvVersions(std::string_view text);

// An nvm alias: its first line, trimmed. Nothing when the text is not
// UTF-8 or that line is empty.
std::optional<std::string> nvmAlias(std::string_view text);

// Whether `version` is `named` or one of the versions `named` stands for as
// a prefix: "20" and "20.11" stand for "20.11.0", "3.11" for "3.11.9", never
// "20" for "201.0" nor "3.11" for "3.11-dev". A leading "v" is ignored on
// both sides.
bool namesVersion(std::string_view named, std::string_view version);

// Version names in the order of their releases: runs of digits compare as
// numbers, the rest as text ("3.9.1" < "3.10.0", "v18.2" < "v20.1").
bool olderVersion(std::string_view a, std::string_view b);

}  // namespace velmora::scanner
