// The translations: every catalogue complete and faithful to the English
// (its placeholders and line breaks), the command line speaking the language
// the environment asks for, and JSON the same in every language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/cli_run.h"
#include "support/fixture_home.h"

namespace velmora::testing {
namespace {

// One entry of a catalogue.
struct Entry {
    std::string context, id, plural;
    std::vector<std::string> translations;  // msgstr, or msgstr[0..n]
    bool fuzzy = false;
    int line = 0;
};

// The C escapes of a PO string, resolved.
std::string unescaped(const std::string& quoted) {
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            out += quoted[i];
            continue;
        }
        const char c = quoted[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// A small reader of PO files: enough for what msgfmt writes and reads.
std::vector<Entry> readCatalogue(const std::string& path) {
    std::ifstream in(path);
    std::vector<Entry> entries;
    Entry current;
    std::string* target = nullptr;
    bool fuzzy = false, started = false;
    auto finish = [&] {
        if (started) entries.push_back(std::move(current));
        current = Entry();
        target = nullptr;
        started = false;
    };
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.starts_with("#,")) {
            if (started && !current.translations.empty()) finish();
            fuzzy = line.find("fuzzy") != std::string::npos;
            continue;
        }
        if (line.empty() || line.starts_with("#")) continue;
        const auto space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (line.starts_with("\"")) {
            if (target) *target += unescaped(line);
            continue;
        }
        if (key == "msgctxt" || (key == "msgid" && (!started || !current.translations.empty()))) {
            if (started && !current.translations.empty()) finish();
            if (!started) {
                current.fuzzy = fuzzy;
                current.line = number;
                fuzzy = false;
                started = true;
            }
        }
        if (key == "msgctxt") target = &current.context;
        else if (key == "msgid") target = &current.id;
        else if (key == "msgid_plural") target = &current.plural;
        else if (key.starts_with("msgstr")) {
            current.translations.emplace_back();
            target = &current.translations.back();
        } else {
            continue;
        }
        *target = unescaped(value);
    }
    finish();
    return entries;
}

// "%1" to "%9", each as often as it appears; and the line breaks.
std::multiset<std::string> markersOf(const std::string& text) {
    std::multiset<std::string> out;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') out.insert(text.substr(i, 2));
        if (text[i] == '\n') out.insert("\\n");
    }
    if (!text.empty() && text.back() == '\n') out.insert("\\n");
    return out;
}

std::vector<std::string> languages() {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/po/LINGUAS");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

std::string keyOf(const Entry& e) { return e.context + "\004" + e.id; }

TEST(Catalogues, EveryTextIsTranslatedWithTheSamePlaceholders) {
    const auto templ = readCatalogue(std::string(VELMORA_SOURCE_DIR) + "/po/velmora.pot");
    ASSERT_GT(templ.size(), 100u);
    ASSERT_FALSE(languages().empty());
    for (const std::string& language : languages()) {
        SCOPED_TRACE(language);
        const auto entries = readCatalogue(std::string(VELMORA_SOURCE_DIR) + "/po/" + language + ".po");
        std::set<std::string> have;
        for (const Entry& e : entries) {
            if (e.id.empty()) continue;  // the header
            have.insert(keyOf(e));
            const std::string where = language + ".po:" + std::to_string(e.line) + " " + e.id;
            EXPECT_FALSE(e.fuzzy) << where;
            ASSERT_FALSE(e.translations.empty()) << where;
            for (std::size_t form = 0; form < e.translations.size(); ++form) {
                const std::string& english = form == 0 || e.plural.empty() ? e.id : e.plural;
                EXPECT_FALSE(e.translations[form].empty()) << where << " [" << form << "]";
                if (e.translations[form].empty()) continue;
                EXPECT_EQ(markersOf(e.translations[form]), markersOf(english)) << where << " [" << form << "]";
            }
        }
        for (const Entry& e : templ) {
            if (!e.id.empty()) {
                EXPECT_TRUE(have.contains(keyOf(e))) << language << " lacks: " << e.id;
            }
        }
    }
}

// A count of one takes the form for one in every language: the selection,
// the spoken clean button, what a clean skipped and what the Trash holds
// (all three catalogues put one in form 0 and more in form 1).
TEST(Catalogues, ACountOfOneIsSingular) {
    const std::map<std::string, std::string> item{{"de", "%1 Element"}, {"fr", "%1 élément"}, {"es", "%1 elemento"}};
    for (const std::string& language : languages()) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(item.contains(language)) << "a new language: say here how it writes one item";
        std::map<std::string, std::vector<std::string>> forms;
        for (const Entry& e : readCatalogue(std::string(VELMORA_SOURCE_DIR) + "/po/" + language + ".po"))
            if (e.context.empty() && !e.plural.empty()) forms[e.id] = e.translations;
        for (const char* english : {"%1 item", "%1 item \u00B7 %2", "Review & clean, %1 item, %2"}) {
            ASSERT_EQ(forms[english].size(), 2u) << english;
            EXPECT_NE(forms[english][0].find(item.at(language)), std::string::npos) << forms[english][0];
            EXPECT_NE(forms[english][0], forms[english][1]) << english;
        }
        ASSERT_EQ(forms["%1 skipped"].size(), 2u);
    }
}

// French sets a no-break space (or a narrow one) before a colon, a question
// mark, an exclamation mark and a semicolon: every such mark of the French
// catalogue has one. Lists of search words (no spaces, ";" between) are no
// sentences.
TEST(Catalogues, FrenchPunctuationHasItsSpace) {
    const std::string noBreak = "\u00A0", narrow = "\u202F";
    for (const Entry& e : readCatalogue(std::string(VELMORA_SOURCE_DIR) + "/po/fr.po")) {
        if (e.id.empty() || e.id.find(' ') == std::string::npos) continue;
        for (const std::string& text : e.translations) {
            for (std::size_t at = text.find_first_of(":?!;"); at != std::string::npos;
                 at = text.find_first_of(":?!;", at + 1)) {
                const std::string before = text.substr(0, at);
                EXPECT_TRUE(before.ends_with(noBreak) || before.ends_with(narrow))
                    << "fr.po:" << e.line << " " << text.substr(at >= 30 ? at - 30 : 0, 40);
            }
        }
    }
}

// The translation of an English text in a catalogue ("" when it has none).
std::string translationOf(const std::string& language, const std::string& english) {
    for (const Entry& e : readCatalogue(std::string(VELMORA_SOURCE_DIR) + "/po/" + language + ".po"))
        if (e.id == english && e.context.empty() && !e.translations.empty()) return e.translations.front();
    return {};
}

// The Linux sheet says build folders and old versions come back only with the
// next build or install, in every language: its own text, never the Mac's
// "they rebuild themselves".
TEST(Catalogues, TheLinuxSheetSaysWhatComesBack) {
    const std::string linuxLine =
        "Caches, logs, build output and old versions. They're deleted directly \u2014 that's what actually frees the "
        "space. Caches come back on their own; build folders and versions come back when you next build or install.";
    const std::string macLine = "Caches, logs and build files. They rebuild themselves, so they're deleted directly "
                            "\u2014 that's what actually frees the space.";
    for (const std::string& language : languages()) {
        SCOPED_TRACE(language);
        const std::string translated = translationOf(language, linuxLine);
        EXPECT_FALSE(translated.empty());
        EXPECT_NE(translated, translationOf(language, macLine));
    }
}

class SpokenLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        home.file(".cache/thumbnails/a.png", 1'300'000);
        home.file("Downloads/tool.deb", 40'000);
    }
    CliResult run(std::vector<std::string> args, std::vector<std::string> language) const {
        args.insert(args.end(), {"--home", home.path(), "--layout", "linux"});
        CliStreams streams;
        streams.language = std::move(language);
        return runCli(home.outside(), std::move(args), streams);
    }
    FixtureHome home;
};

TEST_F(SpokenLanguage, TheCommandLineSpeaksTheLanguageAskedFor) {
    const CliResult english = run({"scan"}, {});
    ASSERT_EQ(english.status, 0) << english.err;
    EXPECT_NE(english.out.find("App caches"), std::string::npos) << english.out;
    EXPECT_NE(english.out.find("1.3 MB"), std::string::npos) << english.out;

    struct Case {
        std::vector<std::string> environment;
        std::string language;
        std::string size;
    };
    // Installed or not on this system, the locale names the language; LANGUAGE comes first.
    const Case cases[] = {
        {{"LANGUAGE=de"}, "de", "1,3 MB"},
        {{"LANG=fr_FR.UTF-8"}, "fr", "1,3 Mo"},
        {{"LC_ALL=es_ES.UTF-8"}, "es", "1,3 MB"},
        {{"LANG=de_DE.UTF-8", "LANGUAGE=fr:de"}, "fr", "1,3 Mo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.back());
        const CliResult r = run({"scan"}, c.environment);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string title = translationOf(c.language, "App caches");
        ASSERT_FALSE(title.empty());
        EXPECT_NE(r.out.find(title), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("App caches"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.size), std::string::npos) << r.out;
    }
    // A language without a catalogue is English.
    const CliResult unknown = run({"scan"}, {"LANGUAGE=xx"});
    EXPECT_EQ(unknown.out, english.out);
}

// The plan's hard-to-undo line: a category's title, a colon, then its
// warning, which starts as a sentence after a colon does in the language:
// small in French and Spanish, with its capital in English and German.
TEST_F(SpokenLanguage, AWarningAfterAColonStartsAsTheLanguageWritesIt) {
    home.file(".local/share/Trash/files/old.txt", 20'000);
    home.write(".local/share/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/old.txt\nDeletionDate=2024-01-01T00:00:00\n");
    const std::map<std::string, std::string> lines{
        {"en", "\u2022 Empty the Trash: This is the one step"},
        {"de", "\u2022 Papierkorb leeren: Dies ist der einzige Schritt"},
        {"fr", "\u2022 Vider la Corbeille\u00A0: c'est la seule \u00E9tape"},
        {"es", "\u2022 Vaciar la Papelera: es el \u00FAnico paso"},
    };
    for (const auto& [language, line] : lines) {
        SCOPED_TRACE(language);
        const CliResult r = run({"clean", "--category", "trash", "--dry-run"}, {"LANGUAGE=" + language});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    }
    // Each catalogue says how its language starts that sentence.
    EXPECT_EQ(translationOf("fr", "after-colon:capital"), "after-colon:small");
    EXPECT_EQ(translationOf("es", "after-colon:capital"), "after-colon:small");
    EXPECT_EQ(translationOf("de", "after-colon:capital"), "after-colon:capital");
}

// The map's columns line up in every language, counted in characters: a
// French share holds a no-break space, two bytes.
TEST_F(SpokenLanguage, TheMapsColumnsLineUpInEveryLanguage) {
    home.file("Music/album/track.flac", 3'000'000);
    auto columns = [](std::string_view line) {
        std::size_t characters = 0, percent = std::string_view::npos, place = std::string_view::npos;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
            if (line[i] == '%' && percent == std::string_view::npos) percent = characters;
            if (line[i] != ' ' && percent != std::string_view::npos && characters > percent &&
                place == std::string_view::npos)
                place = characters;
            ++characters;
        }
        return std::pair{percent, place};
    };
    for (const std::string& language : {std::string("en"), std::string("de"), std::string("fr"), std::string("es")}) {
        SCOPED_TRACE(language);
        const CliResult r = run({"usage", "--depth", "3"}, {"LANGUAGE=" + language});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string map = r.out.substr(r.out.find("\n\n") + 2);
        std::size_t lines = 0;
        std::optional<std::size_t> percentAt;
        for (std::size_t at = 0, end; (end = map.find('\n', at)) != std::string::npos; at = end + 1) {
            const auto [percent, place] = columns(std::string_view(map).substr(at, end - at));
            if (percent == std::string_view::npos) continue;
            ++lines;
            if (!percentAt) percentAt = percent;
            EXPECT_EQ(percent, *percentAt) << map;
            EXPECT_GE(place, percent + 3) << map;
        }
        EXPECT_GE(lines, 4u) << map;
    }
}

// A copy of the program outside the build tree, or installed under another
// prefix than the one it was built for, finds the catalogues installed beside
// it. The catalogue goes there under a made-up language, so that none the
// machine has installed can answer in its place.
TEST_F(SpokenLanguage, AMovedProgramFindsTheCataloguesBesideIt) {
    namespace fs = std::filesystem;
    const std::string prefix = home.outside() + "/prefix";
    const std::string program = prefix + "/bin/velmora-cli";
    fs::create_directories(prefix + "/bin");
    fs::copy_file(VELMORA_CLI_PATH, program);
    const std::string title = translationOf("de", "App caches");
    ASSERT_FALSE(title.empty());

    CliStreams streams;
    streams.program = program;
    streams.language = {"LANGUAGE=xx"};
    const std::vector<std::string> args{"scan", "--home", home.path(), "--layout", "linux"};
    // Without catalogues beside it: English.
    CliResult r = runCli(home.outside(), args, streams);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("App caches"), std::string::npos) << r.out;

    const std::string catalogues = prefix + "/bin/" VELMORA_LOCALEDIR_FROM_PROGRAM "/xx/LC_MESSAGES";
    fs::create_directories(catalogues);
    fs::copy_file(VELMORA_BUILD_LOCALEDIR "/de/LC_MESSAGES/velmora.mo", catalogues + "/velmora.mo");
    r = runCli(home.outside(), args, streams);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(title), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("App caches"), std::string::npos) << r.out;
}

// JSON is a contract: in every language the same document, byte for byte
// (less the ids, new on every scan).
TEST_F(SpokenLanguage, JsonIsTheSameInEveryLanguage) {
    auto document = [&](std::vector<std::string> args, std::vector<std::string> language) {
        const CliResult r = run(std::move(args), std::move(language));
        EXPECT_EQ(r.status, 0) << r.err;
        std::string out = r.out;
        for (std::size_t at = 0; (at = out.find("\"id\": \"", at)) != std::string::npos;) {
            at += 7;
            const auto end = out.find('"', at);
            if (end - at == 36) out.replace(at, end - at, "ID");  // a scan's random id
        }
        // What the rest of the machine does between two runs: the disk's other
        // users, what lies outside the home folder, and deleted files other
        // programs hold.
        if (!nlohmann::json::accept(out)) return out;
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(out);
        for (auto* usage : {&doc, doc.contains("usage") ? &doc["usage"] : nullptr}) {
            if (!usage || !usage->is_object() || (*usage)["kind"] != "usage") continue;
            for (const char* key : {"outsideHomeBytes", "disk", "outside", "held"})
                if (usage->contains(key)) (*usage)[key] = nullptr;
        }
        out = doc.dump(2);
        return out;
    };
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"scan", "--json"}, {"usage", "--json"}, {"clean", "--preselected", "--dry-run", "--json"}, {"scan", "--js"}}) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const std::string english = document(args, {});
        ASSERT_FALSE(english.empty());
        EXPECT_TRUE(nlohmann::json::accept(english));
        for (const auto& language : std::vector<std::vector<std::string>>{
                 {"LANGUAGE=de"}, {"LANG=fr_FR.UTF-8"}, {"LC_ALL=es_ES.UTF-8"}, {"LANG=de_DE.UTF-8"}})
            EXPECT_EQ(document(args, language), english) << language.front();
    }
}

}  // namespace
}  // namespace velmora::testing
