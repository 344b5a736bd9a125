/*
 * Finds desktop entry files, parses them, and uses them to give applications a readable name,
 * starting from running processes, folder names, desktop ids or snaps. parseDesktopEntry is the
 * centre: loadDesktopEntries, installedApplicationName and snapApplicationName all read a file and
 * hand it over together with the locale keys. Both the key list and the folder list are ordered by
 * preference, and the first hit wins, so their order must be kept. matchProcesses and
 * namesForFolders open no files and work on an already loaded list.
 */
#include "platform/desktop_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "platform/files.h"
#include "platform/lines.h"

namespace velmora::platform {

namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

// The result is a view into the argument. Carriage returns count as blanks, so a group header from
// a file with CRLF line ends still compares equal.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Works on ASCII letters only, independent of the process locale, and leaves the bytes of
// multi-byte UTF-8 characters as they are.
std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Desktop-entry string values escape \s, \n, \t, \r and \\.
std::string unescapeValue(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            switch (v[++i]) {
                case 's': out += ' '; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '\\': out += '\\'; break;
                // An unknown escape keeps its backslash, so the quoting of an Exec value, such as
                // \" or \$, reaches execWords intact. A lone backslash at the very end is kept
                // too, by the branch below.
                default: out += '\\'; out += v[i]; break;
            }
        } else {
            out += v[i];
        }
    }
    return out;
}

// Splits an Exec value into its words, honouring double quotes.
std::vector<std::string> execWords(std::string_view exec) {
    // A word that opens with a double quote may contain blanks, and a backslash inside it makes
    // the next character literal: "/opt/My App/run" %U gives the words /opt/My App/run and %U.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
        // Without this, trailing blanks would add an empty word.
        if (i >= exec.size()) break;
        std::string word;
        if (exec[i] == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                word += exec[i];
            }
            // If the closing quote is missing, i ends up one past the size; that is harmless
            // because the loops test i < exec.size() before reading.
            ++i;  // closing quote
        } else {
            while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') word += exec[i++];
        }
        words.push_back(std::move(word));
        if (words.size() > 16) break;  // only the program matters
    }
    return words;
}

// Programs that only start another one: a process running them says nothing
// about which application it is.
bool isLauncher(std::string_view program) {
    static const std::set<std::string_view> launchers = {
        "env",  "flatpak", "snap",  "sh",     "bash",   "dash",   "zsh",    "python", "python3",
        "perl", "java",    "sudo",  "pkexec", "gjs",    "mono",   "wine",   "xdg-open", "gtk-launch",
        "kioclient", "kioclient5", "gio", "exo-open", "run-mailcap"};
    if (launchers.count(program)) return true;
    // Covers versioned interpreters such as python3.11, which the exact names in the set do not
    // match.
    return program.starts_with("python3.");
}

// Reduces an Exec value to the base name of the program it starts, or to an empty string if there
// is none or it is a launcher. For "env LANG=C /usr/bin/viewer %U" the words env and LANG=C are
// skipped and the result is "viewer".
std::string execProgram(std::string_view exec) {
    auto words = execWords(exec);
    std::size_t i = 0;
    // `env VAR=value program`: the program is the first word that is not a setting.
    if (i < words.size() && baseName(words[i]) == "env") {
        ++i;
        while (i < words.size() && (words[i].find('=') != std::string::npos || words[i].starts_with("-"))) ++i;
    }
    // Reached with an empty Exec value, or with an env that has nothing but settings and options
    // after it.
    if (i >= words.size()) return {};
    std::string program(baseName(words[i]));
    return isLauncher(program) ? std::string() : program;
}

// Desktop entries are small text files; anything else at their names is not one.
constexpr ReadLimits kDesktopEntryRead{.limit = std::size_t{4} << 20, .regularOnly = true};

}  // namespace

// Lists the keys under which a translation may be stored, most specific first. "de_AT.UTF-8@euro"
// gives de_AT@euro, de_AT, de@euro and de.
std::vector<std::string> localeKeys(std::string_view locale) {
    std::string_view modifier;
    // The modifier stands after the encoding, so it has to be taken off first; cutting at the dot
    // before that would drop it.
    if (auto at = locale.find('@'); at != std::string_view::npos) {
        modifier = locale.substr(at);  // keeps the '@'
        locale = locale.substr(0, at);
    }
    if (auto dot = locale.find('.'); dot != std::string_view::npos) locale = locale.substr(0, dot);
    // These locales ask for untranslated text. With no keys, parseDesktopEntry falls back to the
    // plain Name.
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string_view lang = locale;
    std::string_view country;
    if (auto us = locale.find('_'); us != std::string_view::npos) {
        lang = locale.substr(0, us);
        country = locale.substr(us);  // keeps the '_'
    }
    std::vector<std::string> keys;
    auto add = [&](std::string key) {
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    };
    if (!country.empty() && !modifier.empty()) add(std::string(lang) + std::string(country) + std::string(modifier));
    if (!country.empty()) add(std::string(lang) + std::string(country));
    if (!modifier.empty()) add(std::string(lang) + std::string(modifier));
    add(std::string(lang));
    return keys;
}

// The first variable that is set and not empty decides; an empty LC_ALL therefore does not hide
// LANG.
std::string messagesLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var); v && *v) return v;
    }
    return {};
}

// The languages in LANGUAGE come first, then the message locale, without repeats. LANGUAGE
// "pt_BR:en" with LANG "de_DE.UTF-8" gives pt_BR, pt, en, de_DE, de.
std::vector<std::string> wantedLocaleKeys() {
    std::vector<std::string> keys;
    auto add = [&](std::string_view locale) {
        for (auto& key : localeKeys(locale))
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    };
    if (const char* languages = std::getenv("LANGUAGE")) {
        for (std::string_view list = languages; !list.empty();) {
            const auto colon = list.find(':');
            add(list.substr(0, colon));
            // The last piece has no colon, so the whole remainder is dropped to end the loop.
            // Empty pieces yield no keys.
            list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        }
    }
    add(messagesLocale());
    return keys;
}

// Returns nothing only when the text has no [Desktop Entry] group. A hidden entry, or one of
// another type, comes back with `usable` false, so that callers can let it hold its id against
// later files.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              const std::vector<std::string>& keys) {
    bool inMain = false;
    bool sawMain = false;
    std::optional<std::string> plainName;
    // One slot for each wanted key, in the same order. Translations can appear in any order in the
    // file, so the choice between them waits until all lines are read.
    std::vector<std::optional<std::string>> localized(keys.size());
    std::string type;
    std::string exec;
    DesktopEntry entry;
    entry.id = std::move(id);

    for (std::string_view line : Lines(text)) {
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Later groups, such as desktop actions, have Name and Exec lines of their own, which
            // would overwrite those of the application.
            if (sawMain) break;  // the main group is the first one; nothing after it matters
            inMain = line == "[Desktop Entry]";
            sawMain = inMain;
            continue;
        }
        if (!inMain) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (key == "Name") {
            plainName = unescapeValue(value);
        } else if (key.starts_with("Name[") && key.ends_with("]")) {
            // Five characters precede the locale and one follows it: "Name[de]" has 8 characters,
            // so 8 - 6 = 2 are taken from position 5.
            std::string_view locale = key.substr(5, key.size() - 6);
            for (std::size_t k = 0; k < keys.size(); ++k) {
                if (keys[k] == locale) localized[k] = unescapeValue(value);
            }
        } else if (key == "Type") {
            type = value;
        } else if (key == "Exec") {
            exec = unescapeValue(value);
        } else if (key == "StartupWMClass") {
            // Stored in lower case because matchProcesses and namesForFolders look it up with
            // lowered text.
            entry.wmClass = asciiLower(unescapeValue(value));
        } else if (key == "Hidden") {
            if (value == "true") entry.usable = false;
        }
    }
    if (!sawMain) return std::nullopt;
    // Also catches an entry without a Type line, where `type` is still empty.
    if (type != "Application") entry.usable = false;
    // The slots follow the preference order of `keys`, so the first filled one is the best
    // translation. Empty translations are passed over, and the plain Name serves only if none is
    // left.
    for (auto& name : localized) {
        if (name && !name->empty()) {
            entry.name = std::move(name);
            break;
        }
    }
    if (!entry.name && plainName && !plainName->empty()) entry.name = std::move(plainName);
    entry.program = execProgram(exec);
    return entry;
}

// Lists the folders in order of precedence, the user's own first, which lets an entry there
// override a system-wide one with the same id. Both XDG arguments may be null.
std::vector<std::string> applicationFolders(const std::string& userHome, const char* xdgDataHome,
                                            const char* xdgDataDirs) {
    std::vector<std::string> folders;
    auto add = [&](std::string_view dataDir) {
        if (dataDir.empty() || dataDir.front() != '/') return;  // relative entries are invalid
        std::string folder = standardizePath(dataDir);
        // Avoids "//applications" when the data folder is the root.
        folder += folder == "/" ? "applications" : "/applications";
        // Compared after standardizing, so that folders which come out with the same text are
        // searched once, at their earliest position.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
    };
    // A relative XDG_DATA_HOME is treated like an unset one and falls back to the folder under the
    // home, whereas a relative piece of XDG_DATA_DIRS is just dropped by add().
    if (xdgDataHome && *xdgDataHome == '/') {
        add(xdgDataHome);
    } else {
        add(userHome + "/.local/share");
    }
    std::string_view dirs = xdgDataDirs && *xdgDataDirs ? xdgDataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        add(dirs.substr(0, colon));
        if (colon == std::string_view::npos) break;
        dirs.remove_prefix(colon + 1);
    }
    return folders;
}

namespace {

// The desktop files below a folder, at most five levels down, as (id, path).
// Listed through descriptors that leave the folders' access times alone.
std::vector<std::pair<std::string, std::string>> desktopFilesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> found;
    // Folders still to be listed, kept on an explicit stack. Paths are relative to `folder`
    // because the id is built from that part alone.
    std::vector<std::pair<std::string, int>> pending{{std::string(), 0}};  // relative folder, depth
    while (!pending.empty()) {
        auto [relative, depth] = std::move(pending.back());
        pending.pop_back();
        const std::string path = relative.empty() ? folder : folder + "/" + relative;
        Fd fd(openatNoAtime(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* dir = fd ? ::fdopendir(fd.get()) : nullptr;
        if (!dir) continue;
        // From here closedir() closes the descriptor. Without the release it would be closed a
        // second time when `fd` goes out of scope. If fdopendir() fails, `fd` keeps ownership.
        fd.release();  // the listing owns it now
        while (dirent* d = ::readdir(dir)) {
            std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = relative.empty() ? std::string(name) : relative + "/" + std::string(name);
            bool isFolder = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
                // A link to a desktop file counts; a link to a folder is not entered.
                struct stat st;
                // Flags of 0 make fstatat follow links, so a link is judged by its target. If the
                // call fails, the name is treated as a file and left for the reading step to sort
                // out.
                isFolder = ::fstatat(::dirfd(dir), d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
                if (isFolder && d->d_type == DT_LNK) continue;
            }
            if (isFolder) {
                // The start folder has depth 0, so folders down to depth 4 are listed, five levels
                // in all.
                if (depth < 4) pending.emplace_back(child, depth + 1);
                continue;
            }
            // A file named just ".desktop" would have an empty id.
            if (!name.ends_with(kDesktopSuffix) || name.size() == kDesktopSuffix.size()) continue;
            // Desktop-file ids of entries in subfolders join the path pieces with "-".
            std::string id = child.substr(0, child.size() - kDesktopSuffix.size());
            // Only the id is changed: "vendor/app.desktop" gets the id "vendor-app", while its
            // path keeps the slash.
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(std::move(id), folder + "/" + child);
        }
        ::closedir(dir);
    }
    return found;
}

}  // namespace

std::vector<DesktopEntry> loadDesktopEntries(const std::vector<std::string>& folders,
                                             const std::vector<std::string>& keys) {
    std::vector<DesktopEntry> entries;
    std::set<std::string, std::less<>> seen;
    for (const auto& folder : folders) {
        auto found = desktopFilesBelow(folder);
        // Directory order is arbitrary, so sorting makes the outcome repeatable. It also settles
        // two files with one id in the same folder: "a-b.desktop" sorts before "a/b.desktop" and
        // wins.
        std::sort(found.begin(), found.end());
        for (const auto& [id, path] : found) {
            if (seen.count(id)) continue;
            auto text = readFile(AT_FDCWD, path.c_str(), kDesktopEntryRead);
            if (!text) continue;
            auto entry = parseDesktopEntry(*text, id, keys);
            if (!entry) continue;
            // The id is claimed before `usable` is looked at. A hidden entry in an earlier folder
            // thus removes the application, while a file that can't be read or parsed leaves the
            // id open for the next folder.
            seen.insert(id);
            if (entry->usable) entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::vector<ProcessApp> matchProcesses(const std::vector<ProcessExe>& processes,
                                       const std::vector<DesktopEntry>& entries,
                                       const std::function<std::string(int pid)>& argv0) {
    // Keys and pointers in both maps refer into `entries`, which must stay unchanged during the
    // call. emplace keeps an existing key, so the earlier entry wins when two name the same
    // program or class.
    std::unordered_map<std::string_view, const DesktopEntry*> byProgram;
    std::unordered_map<std::string_view, const DesktopEntry*> byClass;
    for (const auto& e : entries) {
        if (!e.usable) continue;
        if (!e.program.empty()) byProgram.emplace(e.program, &e);
        if (!e.wmClass.empty()) byClass.emplace(e.wmClass, &e);
    }
    // The program name is matched exactly first; the window class is the second choice and ignores
    // ASCII case.
    auto find = [&](const std::string& program) -> const DesktopEntry* {
        if (program.empty()) return nullptr;
        if (auto it = byProgram.find(program); it != byProgram.end()) return it->second;
        if (auto it = byClass.find(asciiLower(program)); it != byClass.end()) return it->second;
        return nullptr;
    };

    std::vector<ProcessApp> apps;
    std::set<std::string_view> listedIds;  // one app per desktop entry
    for (const auto& p : processes) {
        const DesktopEntry* entry = find(p.exe);
        // Asked only when the executable's name matches no entry, and skipped when the caller
        // passed an empty function.
        if (!entry && argv0) entry = find(argv0(p.pid));
        // Of several processes that lead to the same entry, only the first in `processes` is
        // listed, and its pid is the one reported.
        if (!entry || !listedIds.insert(entry->id).second) continue;
        apps.push_back(ProcessApp{p.pid, entry->id, entry->name});
    }
    return apps;
}

std::optional<std::string> installedApplicationName(const std::vector<std::string>& folders, std::string_view id,
                                                    const std::vector<std::string>& keys) {
    // The id becomes part of a path below. A slash would let it name another folder, and a NUL
    // would cut the path short at c_str().
    if (id.empty() || id.front() == '.' || id.find('/') != std::string_view::npos ||
        id.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // The id "vendor-app" may also live in a subfolder as "vendor/app.desktop".
    std::vector<std::string> files{std::string(id)};
    // Replaces one dash at a time: "a-b-c" yields the files "a-b-c", "a/b-c" and "a-b/c", with the
    // flat name tried first.
    for (std::size_t dash = id.find('-'); dash != std::string_view::npos; dash = id.find('-', dash + 1)) {
        // A dash at either end would leave an empty folder or file name.
        if (dash == 0 || dash + 1 == id.size()) continue;
        files.push_back(std::string(id.substr(0, dash)) + "/" + std::string(id.substr(dash + 1)));
    }
    // Every spelling is tried in one folder before the next folder is looked at, so folder
    // precedence counts for more than the form of the name.
    for (const auto& folder : folders) {
        for (const auto& file : files) {
            const std::string path = folder + "/" + file + std::string(kDesktopSuffix);
            auto text = readFile(AT_FDCWD, path.c_str(), kDesktopEntryRead);
            if (!text) continue;
            auto entry = parseDesktopEntry(*text, std::string(id), keys);
            if (!entry) continue;
            // The first entry with this id decides, a hidden one included.
            if (!entry->usable) return std::nullopt;
            return entry->name;
        }
    }
    return std::nullopt;
}

// The result runs parallel to `folderNames`: one element for each, in the same order, empty where
// no entry fits.
std::vector<std::optional<std::string>> namesForFolders(const std::vector<DesktopEntry>& entries,
                                                        const std::vector<std::string>& folderNames) {
    std::vector<std::optional<std::string>> names;
    names.reserve(folderNames.size());
    for (const auto& folder : folderNames) {
        const std::string wanted = asciiLower(folder);
        std::optional<std::string> name;
        for (const auto& entry : entries) {
            if (!entry.usable || !entry.name) continue;
            // A folder can be called after the desktop id or the window class. The id is lowered
            // here, as it is stored in its original case; wmClass already is lower case.
            if (asciiLower(entry.id) == wanted || (!entry.wmClass.empty() && entry.wmClass == wanted)) {
                name = entry.name;
                break;
            }
        }
        names.push_back(std::move(name));
    }
    return names;
}

std::optional<std::string> snapApplicationName(const std::string& folder, std::string_view snap,
                                               const std::vector<std::string>& keys) {
    if (snap.empty() || snap.front() == '.' || snap.find('/') != std::string_view::npos) return std::nullopt;
    const auto listed = listChildren(folder);
    if (!listed) return std::nullopt;
    // Files are expected as snap name, underscore, application name. The underscore in the prefix
    // keeps the snap "foo" from picking up "foobar_app.desktop".
    const std::string prefix = std::string(snap) + "_";
    std::vector<std::string> ids;
    for (const auto& path : *listed) {
        const std::string_view name = baseName(path);
        // The strict size test demands at least one character between prefix and suffix.
        if (name.size() > prefix.size() + kDesktopSuffix.size() && name.starts_with(prefix) &&
            name.ends_with(kDesktopSuffix))
            ids.emplace_back(name.substr(0, name.size() - kDesktopSuffix.size()));
    }
    std::sort(ids.begin(), ids.end());
    // The app named after the snap itself speaks for it.
    const std::string own = prefix + std::string(snap);
    // Stable, so the others stay sorted: for the snap "foo", the ids foo_bar, foo_foo, foo_zed
    // become foo_foo, foo_bar, foo_zed.
    std::stable_partition(ids.begin(), ids.end(), [&](const std::string& id) { return id == own; });
    for (const auto& id : ids) {
        const std::string path = folder + "/" + id + std::string(kDesktopSuffix);
        auto text = readFile(AT_FDCWD, path.c_str(), kDesktopEntryRead);
        if (!text) continue;
        auto entry = parseDesktopEntry(*text, id, keys);
        // Unlike installedApplicationName, a hidden or nameless entry does not end the search; the
        // next application of the snap gets its turn.
        if (entry && entry->usable && entry->name && !entry->name->empty()) return entry->name;
    }
    return std::nullopt;
}

}  // namespace velmora::platform
