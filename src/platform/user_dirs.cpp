/*
 * Reads the desktop's folder settings in two steps: the text is fetched from the configuration
 * folder, then parsed line by line. Each line is split at its first "=", its key is looked up in a
 * table, and its value is unquoted, has a leading $HOME replaced and must lie inside the home
 * folder. Keys that no line named get their default only after the last line, so a folder turned
 * off is not mistaken for one never mentioned.
 */
#include "platform/user_dirs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/files.h"

namespace velmora::platform {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A shell-quoted value: "…" with backslash escapes.
std::string unquoted(std::string_view value) {
    // The size check keeps a value that is a single quote mark from counting as both the opening
    // and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The backslash is dropped and the next character kept as it is: a\"b gives a"b. A
        // backslash in last place has nothing to escape and stays.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

// The folder a value names, standardized, the home folder itself included;
// nothing for one outside the home folder or a value of another form.
std::optional<std::string> folderOf(const std::string& value, const std::string& home) {
    std::string path;
    if (value == "$HOME") {
        path = home;
    } else if (value.starts_with("$HOME/")) {
        // Dropping five characters removes "$HOME" but keeps the slash: with the home folder
        // /home/ann, "$HOME/Music" becomes /home/ann/Music.
        path = home + value.substr(5);
    } else if (value.starts_with("/")) {
        path = value;
    } else {
        return std::nullopt;
    }
    path = standardizePath(path);
    // A shared beginning is not enough: /home/anna starts with /home/ann but is another folder, so
    // the next character must be a slash. This needs a home path without a trailing slash.
    if (path != home && !(path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/'))
        return std::nullopt;
    return path;
}

}  // namespace

std::vector<std::string> UserFolders::all() const {
    std::vector<std::string> out;
    for (const auto* folder : {&download, &desktop, &documents, &music, &pictures, &videos, &templates, &publicShare}) {
        if (*folder && std::find(out.begin(), out.end(), **folder) == out.end()) out.push_back(**folder);
    }
    return out;
}

UserFolders parseUserFolders(std::string_view text, const std::string& home) {
    // The member pointer lets one loop fill whichever field a key belongs to.
    struct Key {
        std::string_view name;
        std::optional<std::string> UserFolders::*field;
        const char* fallback;
    };
    static constexpr Key kKeys[] = {
        {"XDG_DOWNLOAD_DIR", &UserFolders::download, "Downloads"},
        {"XDG_DESKTOP_DIR", &UserFolders::desktop, "Desktop"},
        {"XDG_DOCUMENTS_DIR", &UserFolders::documents, "Documents"},
        {"XDG_MUSIC_DIR", &UserFolders::music, "Music"},
        {"XDG_PICTURES_DIR", &UserFolders::pictures, "Pictures"},
        {"XDG_VIDEOS_DIR", &UserFolders::videos, "Videos"},
        {"XDG_TEMPLATES_DIR", &UserFolders::templates, "Templates"},
        {"XDG_PUBLICSHARE_DIR", &UserFolders::publicShare, "Public"},
    };
    UserFolders out;
    // An empty field can mean "turned off" or "not mentioned"; these flags tell the two apart for
    // the defaults below.
    bool named[std::size(kKeys)] = {};
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = trim(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (line.empty() || line.front() == '#') continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        for (std::size_t i = 0; i < std::size(kKeys); ++i) {
            if (key != kKeys[i].name) continue;
            auto folder = folderOf(unquoted(trim(line.substr(eq + 1))), home);
            // The home folder itself is how the settings turn a folder off.
            const bool isHome = folder == home;
            // A rejected value is an empty optional and equals no path, so it clears the field
            // without raising the flag. When a key comes twice, the later line replaces both field
            // and flag.
            out.*kKeys[i].field = isHome ? std::nullopt : std::move(folder);
            if (kKeys[i].field == &UserFolders::download) out.downloadIsHome = isHome;
            if (kKeys[i].field == &UserFolders::desktop) out.desktopIsHome = isHome;
            named[i] = true;
        }
    }
    // Text without any known key ends up with every default.
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        if (!named[i]) out.*kKeys[i].field = home + "/" + kKeys[i].fallback;
    return out;
}

UserFolders userFolders(const Platform& platform) {
    const std::string path = platform.configFolder() + "/user-dirs.dirs";
    return parseUserFolders(readFile(AT_FDCWD, path.c_str(), {.keepStart = true}).value_or(""), platform.homeFolder());
}

}  // namespace velmora::platform
