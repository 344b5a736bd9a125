// What version managers write about their defaults, as their own tools write
// it: rustup's and mise's TOML, asdf's .tool-versions, pyenv's version file
// and nvm's aliases; text that is no such file reads as no answer.
#include <gtest/gtest.h>

#include "scanner/tool_settings.h"

namespace velmora::scanner {
namespace {

using Names = std::optional<std::vector<std::string>>;
using ToolMap = std::optional<std::map<std::string, std::vector<std::string>>>;

// The result is one flat list: the top-level default first, then the overrides' toolchains in file
// order. A key belongs to the last table header above it, so a default written below [overrides]
// or [settings] is not the top-level one, and the answer is nullopt. One malformed spot anywhere
// voids the whole text, even where a good default stands before it.
TEST(ToolSettings, RustupNamesItsDefaultThenEveryOverride) {
    struct Row {
        const char* what;
        std::string text;
        // nullopt means no answer; an expected list holds at least the default.
        Names named;
    };
    // The NUL row builds a std::string first, because a plain C string would end at that byte. The
    // \xFF literal is split in two because a hex escape would otherwise take the following letters
    // a and b as digits.
    const Row rows[] = {
        {"as rustup writes it",
         "default_host_triple = \"x86_64-unknown-linux-gnu\"\ndefault_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n"
         "profile = \"default\"\nversion = \"12\"\n\n[overrides]\n"
         "\"/home/u/projects/engine\" = \"nightly-2024-02-01-x86_64-unknown-linux-gnu\"\n"
         "'/home/u/old' = \"1.70.0-x86_64-unknown-linux-gnu\"\n",
         std::vector<std::string>{"stable-x86_64-unknown-linux-gnu", "nightly-2024-02-01-x86_64-unknown-linux-gnu",
                                  "1.70.0-x86_64-unknown-linux-gnu"}},
        {"comments, CRLF, escapes and a table after",
         "# made by hand\r\ndefault_toolchain = \"stable\" # the usual\r\n[overrides]\r\n"
         "\"/home/u/\\u00e9t\\u00e9\" = \"beta\" # summer\r\n\r\n[other]\r\nx = [1, 2,\r\n  3]\r\n",
         std::vector<std::string>{"stable", "beta"}},
        {"a default in a table of its own is none",
         "[settings]\ndefault_toolchain = \"stable\"\n", std::nullopt},
        {"the default after the overrides' table is theirs",
         "[overrides]\n\"/p\" = \"beta\"\ndefault_toolchain = \"stable\"\n", std::nullopt},
        {"dotted keys at the top", "default_toolchain = \"stable\"\noverrides.\"/p\" = \"nightly\"\n",
         std::vector<std::string>{"stable", "nightly"}},
        {"multi-line strings and inline tables read over",
         "default_toolchain = '''stable'''\nnote = \"\"\"\nline \\\n  joined\"\"\"\nt = { a = 1, b = [\"x\", { c = 'y' }] }\n",
         std::vector<std::string>{"stable"}},
        {"no default", "profile = \"minimal\"\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"not TOML", "default_toolchain = stable\"\n", std::nullopt},
        {"an unclosed string", "default_toolchain = \"stable\n", std::nullopt},
        {"an unclosed table", "[overrides\ndefault_toolchain = \"stable\"\n", std::nullopt},
        {"text after a value", "default_toolchain = \"stable\" \"beta\"\n", std::nullopt},
        {"not UTF-8", "default_toolchain = \"st\xFF" "able\"\n", std::nullopt},
        {"a NUL", std::string("default_toolchain = \"stable\"\n") + '\0', std::nullopt},
        {"nested past any settings file", "x = " + std::string(100, '[') + std::string(100, ']') +
                                              "\ndefault_toolchain = \"stable\"\n",
         std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(rustupDefaults(row.text), row.named) << row.what;
}

// Each key of the tools table maps to its versions in written order, whatever the form: a string,
// an array, a table's version, or an array mixing both. Keys of other tables, such as NODE_ENV,
// stay out.
TEST(ToolSettings, MiseNamesTheVersionsOfItsToolsTable) {
    struct Row {
        const char* what;
        std::string text;
        ToolMap tools;
    };
    using Map = std::map<std::string, std::vector<std::string>>;
    // ruby = 3 is a number, not a string, so ruby is present with an empty list: named, but with
    // no version. Valid text without a tools table gives an empty map, while unreadable text gives
    // nullopt.
    const Row rows[] = {
        {"strings, arrays, tables and backends",
         "[env]\nNODE_ENV = 'production'\n\n[tools]\nnode = \"20\"\npython = [\"3.11\", \"3.10\"]\n"
         "java = { version = \"21.0.2-tem\", os = [\"linux\"] }\n\"cargo:ripgrep\" = \"latest\"\n"
         "go = [{ version = \"1.22\" }, \"1.21\"]\nruby = 3\n\n[settings]\nexperimental = true\n",
         Map{{"node", {"20"}},
             {"python", {"3.11", "3.10"}},
             {"java", {"21.0.2-tem"}},
             {"cargo:ripgrep", {"latest"}},
             {"go", {"1.22", "1.21"}},
             {"ruby", {}}}},
        {"a table per tool, and dotted keys", "tools.node = \"lts\"\n[tools.python]\nversion = \"3.12\"\n",
         Map{{"node", {"lts"}}, {"python", {"3.12"}}}},
        {"an array over several lines with comments", "[tools]\nnode = [\n  \"20\", # work\n  \"18\",\n]\n",
         Map{{"node", {"20", "18"}}}},
        {"a task's script in a multi-line string",
         "[tasks.build]\nrun = \"\"\"\ncargo build\necho \"done\"\n\"\"\"\n[tools]\nnode = '20'\n",
         Map{{"node", {"20"}}}},
        {"no tools", "[settings]\nexperimental = true\n", Map{}},
        {"not TOML", "[tools]\nnode = 20.\"x\n", std::nullopt},
        {"not UTF-8", "[tools]\nnode = \"\xC3\"\n", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(miseTools(row.text), row.tools) << row.what;
}

TEST(ToolSettings, ToolVersionsAndPyenvAndNvmName) {
    using Map = std::map<std::string, std::vector<std::string>>;
    // The first word of a line is the tool and the others its versions, in order. A # ends the
    // line, so "both" is not a version, and the CR of the last line does not stick to 3.3.0.
    EXPECT_EQ(toolVersions("nodejs 20.11.0\n# old\npython 3.11.9 3.10.4 system # both\n\n  ruby   3.3.0\r\n"),
              (ToolMap{Map{{"nodejs", {"20.11.0"}}, {"python", {"3.11.9", "3.10.4", "system"}}, {"ruby", {"3.3.0"}}}}));
    // An empty file is a readable one that names no tool, unlike the pyenv file below, where
    // naming nothing is nullopt.
    EXPECT_EQ(toolVersions(""), ToolMap{Map{}});
    EXPECT_EQ(toolVersions("nodejs \xFF\n"), std::nullopt);

    EXPECT_EQ(pyenvVersions("3.11.9\n"), (Names{{"3.11.9"}}));
    // Versions may share a line or stand on lines of their own; both end up in one list, in order.
    EXPECT_EQ(pyenvVersions("# global\n3.12.1 3.11.9\r\nsystem\n"), (Names{{"3.12.1", "3.11.9", "system"}}));
    EXPECT_EQ(pyenvVersions("\n  \n# nothing\n"), std::nullopt);
    EXPECT_EQ(pyenvVersions("3.11\xFE\n"), std::nullopt);

    EXPECT_EQ(nvmAlias("20\n"), std::optional<std::string>("20"));
    // Only the first line counts, trimmed of blanks on both ends.
    EXPECT_EQ(nvmAlias("  lts/*  \nignored\n"), std::optional<std::string>("lts/*"));
    // An empty first line is no alias, even with a version on the next.
    EXPECT_EQ(nvmAlias("\nv20\n"), std::nullopt);
    EXPECT_EQ(nvmAlias("v2\x80"), std::nullopt);
}

// A name matches whole dotted parts: 20 names v20.11.0 but not v201.0.0, and 3.1 does not name
// 3.11.9. What follows the match must be a dot or the end, so 21.0.2 does not name 21.0.2-tem. A
// name with no number in it, empty or a bare v, matches nothing.
TEST(ToolSettings, APrefixNamesTheVersionsItBegins) {
    struct Row {
        const char* named;
        const char* version;
        bool names;
    };
    const Row rows[] = {
        {"20", "v20.11.0", true},      {"v20.11", "v20.11.0", true}, {"v20.11.0", "v20.11.0", true},
        {"20.11.0", "20.11.0", true},  {"3.11", "3.11.9", true},     {"3", "3.12.1", true},
        {"20", "v201.0.0", false},     {"3.11", "3.11-dev", false},  {"3.1", "3.11.9", false},
        {"21", "v20.11.0", false},     {"", "20.1.0", false},        {"v", "20.1.0", false},
        {"21.0.2", "21.0.2-tem", false}, {"lts", "lts-20", false},
    };
    for (const Row& row : rows) EXPECT_EQ(namesVersion(row.named, row.version), row.names) << row.named << " " << row.version;
}

TEST(ToolSettings, VersionsSortInTheOrderOfTheirReleases) {
    std::vector<std::string> versions{"3.10.0", "3.9.18", "3.12.1", "3.9.2", "v20.11.0", "v18.19.0", "v9.0.0",
                                      "21.0.2-tem", "17.0.9-tem", "21.0.10-tem"};
    // The comparator must be a strict order, or the sort is undefined; the two checks below pin
    // its edges.
    std::stable_sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) { return olderVersion(a, b); });
    // Parts compare as numbers, so 3.9.18 precedes 3.10.0 and 21.0.2-tem precedes 21.0.10-tem. The
    // leading v counts here, unlike in namesVersion: v9.0.0 sorts after 21.0.10-tem.
    EXPECT_EQ(versions, (std::vector<std::string>{"3.9.2", "3.9.18", "3.10.0", "3.12.1", "17.0.9-tem", "21.0.2-tem",
                                                  "21.0.10-tem", "v9.0.0", "v18.19.0", "v20.11.0"}));
    EXPECT_FALSE(olderVersion("3.11.9", "3.11.9"));
    // When one version begins the other, the shorter is the older.
    EXPECT_TRUE(olderVersion("3.11", "3.11.9"));
}

}  // namespace
}  // namespace velmora::scanner
