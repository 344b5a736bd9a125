// The JSON documented in docs/json.md is the JSON the program prints: every
// command's real output has the keys of the document's examples, in their
// order, with their types; and a path that is not UTF-8 comes back byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "cli/cli_run.h"
#include "support/fixture_home.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The examples of docs/json.md by name: each ```json block that follows an
// "<!-- example: NAME -->" line.
std::map<std::string, std::vector<Json>> documentedExamples() {
    const std::string doc = readFile(std::string(VELMORA_SOURCE_DIR) + "/docs/json.md");
    std::map<std::string, std::vector<Json>> examples;
    const std::regex block("<!-- example: (\\w+) -->\\n```json\\n([\\s\\S]*?)```");
    for (auto it = std::sregex_iterator(doc.begin(), doc.end(), block); it != std::sregex_iterator(); ++it)
        examples[(*it)[1]].push_back(Json::parse((*it)[2].str()));
    return examples;
}

std::string kindOf(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "boolean";
    if (v.is_number_integer()) return "integer";
    if (v.is_number()) return "number";
    if (v.is_string()) return "string";
    if (v.is_array()) return "array";
    return "object";
}

// Checks `actual` against every value the examples show in its place: its
// kind must be one of theirs; an object has exactly their keys in their order;
// each element of an array matches the elements the examples' arrays show.
void checkShape(const Json& actual, const std::vector<const Json*>& shown, const std::string& where,
                std::vector<std::string>& problems) {
    std::set<std::string> kinds;
    for (const Json* v : shown) kinds.insert(kindOf(*v));
    const std::string kind = kindOf(actual);
    if (!kinds.contains(kind)) {
        std::string list;
        for (const auto& k : kinds) list += (list.empty() ? "" : " or ") + k;
        problems.push_back(where + ": " + kind + " where the document shows " + (list.empty() ? "nothing" : list));
        return;
    }
    if (kind == "object") {
        std::vector<std::string> keys;
        for (const auto& [key, _] : actual.items()) keys.push_back(key);
        std::vector<std::string> documented;
        bool first = true;
        for (const Json* v : shown) {
            if (!v->is_object()) continue;
            std::vector<std::string> theirs;
            for (const auto& [key, _] : v->items()) theirs.push_back(key);
            if (first) documented = theirs;
            else if (theirs != documented) problems.push_back(where + ": the document's examples differ in their keys");
            first = false;
        }
        if (keys != documented) {
            std::string a, d;
            for (const auto& k : keys) a += " " + k;
            for (const auto& k : documented) d += " " + k;
            problems.push_back(where + ": keys" + a + " where the document shows" + d);
            return;
        }
        for (const auto& key : keys) {
            std::vector<const Json*> below;
            for (const Json* v : shown) {
                if (v->is_object()) below.push_back(&v->at(key));
            }
            checkShape(actual.at(key), below, where + "." + key, problems);
        }
    } else if (kind == "array") {
        std::vector<const Json*> elements;
        for (const Json* v : shown) {
            if (!v->is_array()) continue;
            for (const auto& e : *v) elements.push_back(&e);
        }
        for (std::size_t i = 0; i < actual.size(); ++i)
            checkShape(actual[i], elements, where + "[" + std::to_string(i) + "]", problems);
    }
}

void expectDocumented(const std::string& example, const std::string& output, const std::string& label) {
    static const auto examples = documentedExamples();
    ASSERT_TRUE(examples.contains(example)) << "docs/json.md has no example '" << example << "'";
    const Json actual = Json::parse(output);
    std::vector<const Json*> shown;
    for (const auto& e : examples.at(example)) shown.push_back(&e);
    std::vector<std::string> problems;
    checkShape(actual, shown, label, problems);
    for (const auto& p : problems) ADD_FAILURE() << p;
    EXPECT_EQ(actual["format"], 1) << label;
}

// The exact bytes of a path field, decoded as docs/json.md says; nothing when
// a backslash starts anything but \xNN with upper-case hex digits.
std::optional<std::string> exactBytes(const std::string& text, const std::string& encoding) {
    if (encoding == "utf-8") return text;
    if (encoding != "escaped") return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x' || hex(text[i + 2]) < 0 || hex(text[i + 3]) < 0)
            return std::nullopt;
        out += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
        i += 3;
    }
    return out;
}

class JsonContract : public ::testing::Test {
protected:
    CliResult cli(const std::string& command, const std::string& layout, std::vector<std::string> more) const {
        std::vector<std::string> args{command, "--home", home.path(), "--apps", home.outside() + "/apps.json",
                                      "--layout", layout, "--json"};
        args.insert(args.end(), more.begin(), more.end());
        return runCli(home.outside(), args);
    }

    FixtureHome home;
};

TEST_F(JsonContract, EveryCommandPrintsWhatTheDocumentShows) {
    home.file(".cache/thumbnails/large/a.png", 1'100'000);
    home.file(".cache/bad\xFF" "name/x", 1'100'000);
    home.file(".var/app/org.example.App/cache/blob", 1'100'000);
    // Installed: the cache of an app no installation holds is part of its leftovers.
    home.dir(".local/share/flatpak/app/org.example.App");
    home.file(".local/state/tool/tool.log", 250'000);
    home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n");
    home.file("dl/tool.deb", 40'000);
    home.file(".local/share/flatpak/runtime/x", 100'000);
    home.file(".local/share/Trash/files/old.txt", 20'000);
    home.write(".local/share/Trash/info/old.txt.trashinfo",
               "[Trash Info]\nPath=/x/old.txt\nDeletionDate=2024-01-01T00:00:00\n");
    std::ofstream(home.outside() + "/apps.json") << R"([{"bundleID": "org.example.App", "name": "Example"}])";
    const std::string blocked = ".var/app/org.example.App/cache";

    CliResult r = cli("scan", "linux", {});
    ASSERT_EQ(r.status, 0) << r.err;
    expectDocumented("scan", r.out, "scan");
    r = cli("usage", "linux", {});
    ASSERT_EQ(r.status, 0) << r.err;
    expectDocumented("usage", r.out, "usage");
    r = cli("usage", "linux", {".cache", "--depth", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectDocumented("usage", r.out, "usage of a folder");

    r = cli("clean", "linux", {"--dry-run", "--preselected", "--category", "trash", "--item", blocked});
    ASSERT_EQ(r.status, 0) << r.err;
    expectDocumented("plan", r.out, "clean --dry-run");
    EXPECT_EQ(Json::parse(r.out)["confirmed"], false);
    r = cli("clean", "linux", {"--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectDocumented("plan", r.out, "clean --dry-run, nothing selected");
    r = cli("clean", "linux", {"--yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectDocumented("result", r.out, "clean, nothing selected");

    // Without --yes and with no terminal to ask on, nothing changes and the
    // JSON is the plan that was not carried out.
    r = cli("clean", "linux", {"--preselected", "--category", "trash", "--item", blocked});
    ASSERT_EQ(r.status, 1) << r.err;
    expectDocumented("plan", r.out, "clean, not confirmed");
    const Json declined = Json::parse(r.out);
    EXPECT_EQ(declined["confirmed"], false);
    EXPECT_EQ(declined["plan"].size(), 2u);
    EXPECT_EQ(declined["blockedItems"][0]["path"], home.at(blocked)) << declined["blockedItems"].dump();
    EXPECT_TRUE(exists(home.at(".cache/thumbnails/large/a.png")));
    EXPECT_TRUE(exists(home.at(".local/share/Trash/files/old.txt")));

    // A clean where some items fail: the Trash is a file, so nothing can go
    // into it and it cannot be emptied.
    fs::remove_all(home.at(".local/share/Trash/files"));
    home.write(".local/share/Trash/files", "not a folder");
    r = cli("clean", "linux",
            {"--yes", "--preselected", "--category", "trash", "--item", "dl/tool.deb", "--item", blocked, "--tool",
             "gio=" + home.outside() + "/no-gio"});
    ASSERT_EQ(r.status, 3) << r.err;
    expectDocumented("result", r.out, "clean");
    const Json result = Json::parse(r.out);
    EXPECT_EQ(result["confirmed"], true);
    ASSERT_EQ(result["failedItems"].size(), 2u);
    ASSERT_EQ(result["failures"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const Json& f = result["failedItems"][i];
        EXPECT_EQ(result["failures"][i], f["name"].get<std::string>() + ": " + f["reason"].get<std::string>());
    }
    EXPECT_EQ(result["failedItems"][0]["path"], home.at("dl/tool.deb"));
    EXPECT_EQ(result["blockedItems"][0]["path"], home.at(blocked));
}

TEST_F(JsonContract, AMacHomeFolderPrintsTheSameKeys) {
    home.file("Library/Caches/com.example.browser/data", 2'000'000);
    home.file("Library/Application Support/MobileSync/Backup", 10);  // a file: the folder cannot be read
    std::ofstream(home.outside() + "/apps.json") << "[]";
    const CliResult r = cli("scan", "macos",
                            {"--tool", "xcrun=" + home.outside() + "/no-xcrun", "--tool",
                             "mdfind=" + home.outside() + "/no-mdfind"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectDocumented("scan", r.out, "scan --layout macos");
    EXPECT_EQ(Json::parse(r.out)["needsFullDiskAccess"], true);
}

// A name that is not UTF-8 goes out escaped and comes back as the same bytes:
// as the path of a clean's --item, it names exactly that folder.
TEST_F(JsonContract, PathsThatAreNotTextComeBackByteForByte) {
    const std::vector<std::string> names = {
        "bad\xFF\xFEname\n",        // bytes that are no text, and a line break
        "mixed\xC3\x28\\x41",       // a broken sequence, then a backslash that looks like an escape
        "back\\slash \xC3\xA9t\xC3\xA9",  // valid text with a backslash: written as it is
        "plain",
    };
    for (const auto& name : names) home.file(".cache/" + name + "/blob", 1'100'000);
    std::ofstream(home.outside() + "/apps.json") << "[]";

    CliResult r = cli("scan", "linux", {});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json doc = Json::parse(r.out);
    ASSERT_EQ(doc["categories"].size(), 1u);
    std::map<std::string, std::string> encodings;  // by exact url
    for (const Json& item : doc["categories"][0]["items"]) {
        const std::string encoding = item["pathEncoding"];
        const auto url = exactBytes(item["url"], encoding);
        const auto name = exactBytes(item["name"], encoding);
        const auto detail = exactBytes(item["detail"], encoding);
        ASSERT_TRUE(url && name && detail) << item.dump();
        EXPECT_EQ(*detail, "~/.cache/" + *name);
        EXPECT_EQ(*url, home.at(".cache/" + *name));
        encodings[*url] = encoding;
    }
    ASSERT_EQ(encodings.size(), names.size());
    EXPECT_EQ(encodings[home.at(".cache/bad\xFF\xFEname\n")], "escaped");
    EXPECT_EQ(encodings[home.at(".cache/mixed\xC3\x28\\x41")], "escaped");
    EXPECT_EQ(encodings[home.at(".cache/back\\slash \xC3\xA9t\xC3\xA9")], "utf-8");
    EXPECT_EQ(encodings[home.at(".cache/plain")], "utf-8");
    EXPECT_NE(r.out.find(R"("name": "mixed\\xC3(\\x5Cx41")"), std::string::npos) << r.out;

    // The map of a folder whose name is no text says where it is byte for byte.
    const std::string badFolder = home.at(".cache/" + names[0]);
    r = cli("usage", "linux", {badFolder});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json usage = Json::parse(r.out);
    EXPECT_EQ(exactBytes(usage["path"], usage["pathEncoding"]), badFolder) << usage["path"];

    // Each escaped path, decoded, selects its own folder and nothing else.
    for (const auto& name : {names[0], names[1]}) {
        const std::string url = home.at(".cache/" + name);
        r = cli("clean", "linux", {"--dry-run", "--item", url});
        ASSERT_EQ(r.status, 0) << r.err;
        const Json plan = Json::parse(r.out);
        ASSERT_EQ(plan["plan"].size(), 1u);
        ASSERT_EQ(plan["plan"][0]["items"].size(), 1u);
        const Json& item = plan["plan"][0]["items"][0];
        EXPECT_EQ(exactBytes(item["url"], item["pathEncoding"]), url);

        r = cli("clean", "linux", {"--yes", "--item", url});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(exists(url + "/blob")) << name;
        EXPECT_TRUE(exists(url)) << name;  // a cache's contents go, the folder stays
    }
    EXPECT_TRUE(exists(home.at(".cache/plain/blob")));
    EXPECT_TRUE(exists(home.at(".cache/back\\slash \xC3\xA9t\xC3\xA9/blob")));
}

}  // namespace
}  // namespace velmora::testing
