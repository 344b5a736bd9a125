// A second statement of the path safety rule of each layout, written by hand
// and apart from the real one: paths become lists of components, places are
// lists of component patterns, and the rule is applied to those. Compiled
// without coverage instrumentation: the fuzzer is guided by the code under
// test, not by this.
#include "reference.h"

#include <cctype>
#include <map>
#include <regex>

namespace velmora::fuzzing {

bool components(std::string_view path, Parts& out) {
    out.clear();
    if (path.empty() || path[0] != '/') return false;
    std::string piece;
    auto flush = [&] {
        if (piece == "..") {
            if (!out.empty()) out.pop_back();
        } else if (!piece.empty() && piece != ".") {
            out.push_back(piece);
        }
        piece.clear();
    };
    for (char c : path) {
        if (c == '/') {
            flush();
        } else {
            piece += c;
        }
    }
    flush();
    return true;
}

namespace {

Parts split(std::string_view text) {
    Parts out;
    components("/" + std::string(text), out);
    return out;
}

bool startsWithParts(const Parts& whole, const Parts& prefix) {
    if (whole.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (whole[i] != prefix[i]) return false;
    }
    return true;
}

// One component of a Linux place, as a regular expression: "*" one or more
// characters, "#" one or more digits, "%" one digit, anything else itself.
bool matches(const std::string& piece, const std::string& pattern) {
    static std::map<std::string, std::regex> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end()) {
        std::string expression;
        for (char c : pattern) {
            if (c == '*') expression += "[\\s\\S]+";
            else if (c == '#') expression += "[0-9]+";
            else if (c == '%') expression += "[0-9]";
            else if (std::isalnum(static_cast<unsigned char>(c))) expression += c;
            else expression += std::string("\\") + c;
        }
        it = compiled.emplace(pattern, std::regex(expression)).first;
    }
    return std::regex_match(piece, it->second);
}

bool startsWithPattern(const Parts& whole, const Parts& pattern) {
    if (whole.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (!matches(whole[i], pattern[i])) return false;
    }
    return true;
}

const std::vector<std::string>& sensitive(Rules rules) {
    static const std::vector<std::string> mac = {
        "Library/CloudStorage", "Library/Mobile Documents", "Library/Keychains", "Library/Mail", "Library/Messages",
        "Library/Photos", "Library/Containers", "Library/Group Containers", "Library/Preferences", "Library/Accounts",
        "Library/Safari", ".photoslibrary", ".ssh"};
    static const std::vector<std::string> linux = [] {
        std::vector<std::string> out = mac;
        for (const char* name : {".gnupg", ".pki", ".local/share/keyrings", ".password-store", ".mozilla",
                                 ".thunderbird", "obexd"})
            out.emplace_back(name);
        return out;
    }();
    return rules == Rules::mac ? mac : linux;
}

// A Mac's places may go strictly inside; a Linux home's places may go
// themselves, with what they hold.
const std::vector<Parts>& macInsides() {
    static const std::vector<Parts> out = [] {
        std::vector<Parts> places;
        for (const char* a : {"Library/Caches", "Library/Logs", "Library/Developer/Xcode",
                              "Library/Developer/CoreSimulator/Devices",
                              "Library/Application Support/MobileSync/Backup", ".npm", ".cache", ".gradle", ".yarn"})
            places.push_back(split(a));
        return places;
    }();
    return out;
}

const std::vector<Parts>& linuxPlaces() {
    static const std::vector<Parts> out = [] {
        std::vector<Parts> places;
        for (const char* a :
             {".npm/*", ".cache/*", ".gradle/*", ".yarn/*", ".var/app/*/cache", ".local/share/xorg", ".local/share/pnpm/store",
              ".bun/install/cache", ".cargo/registry/cache", ".nuget/packages", ".ccache", ".xsession-errors",
              ".xsession-errors.old", ".local/share/Steam/steamapps/shadercache", ".local/share/virtualenvs/*"})
            places.push_back(split(a));
        // Old versions of developer tools, each version's folder; what a
        // removed Flatpak app left; what emptying a snap's own Trash removes.
        for (const char* version : {".rustup/toolchains/*", ".pyenv/versions/*", ".nvm/versions/node/*",
                                    ".local/share/mise/installs/*/*", ".asdf/installs/*/*", ".sdkman/candidates/*/*",
                                    ".var/app/*"})
            places.push_back(split(version));
        for (const char* part : {"files", "info", "directorysizes"})
            places.push_back(split(std::string("snap/*/*/.local/share/Trash/") + part));
        // A program's logs in its state folder, rotated ones included.
        for (const char* log : {"log", "logs", "*.log", "*.log.old", "log.#", "log.old", "*.log.#", "*.log-%%%%%%%%"})
            places.push_back(split(std::string(".local/state/*/") + log));
        for (const char* rotated : {"*.log.#", "*.log-%%%%%%%%"})
            for (const char* packed : {".gz", ".xz", ".zst", ".bz2"})
                places.push_back(split(std::string(".local/state/*/") + rotated + packed));
        for (const char* cache : {"Cache", "Code Cache", "GPUCache", "DawnCache", "DawnGraphiteCache",
                                  "DawnWebGPUCache", "GrShaderCache", "ShaderCache", "CachedData",
                                  "CachedExtensionVSIXs", "Service Worker/CacheStorage", "Service Worker/ScriptCache"}) {
            places.push_back(split(std::string(".config/*/") + cache));
            places.push_back(split(std::string(".config/*/*/") + cache));
        }
        for (const char* data :
             {"userdata-qemu.img", "userdata-qemu.img.qcow2", "cache.img", "cache.img.qcow2", "snapshots"}) {
            Parts place = split(".android/avd");
            place.push_back("*.avd");
            place.push_back(data);
            places.push_back(place);
        }
        return places;
    }();
    return out;
}

bool isAvdName(const std::string& piece) { return piece.size() > 4 && piece.compare(piece.size() - 4, 4, ".avd") == 0; }

}  // namespace

bool referenceIsSafe(std::string_view path, const Home& h, Rules rules) {
    Parts parts, home;
    if (!components(path, parts)) return false;
    components(h.home, home);
    // Strictly below the home folder.
    if (parts.size() <= home.size() || !startsWithParts(parts, home)) return false;
    const Parts rel(parts.begin() + static_cast<std::ptrdiff_t>(home.size()), parts.end());

    // Sensitive names, as text across component boundaries: "/" + rel contains
    // "/" + name (begins with it, or after a separator), or rel contains name + "/".
    std::string relText;
    for (const auto& p : rel) {
        if (!relText.empty()) relText += '/';
        relText += p;
    }
    const std::string slashed = "/" + relText;
    for (const auto& name : sensitive(rules)) {
        if (slashed.find("/" + name) != std::string::npos || relText.find(name + "/") != std::string::npos) return false;
    }

    if (rules == Rules::mac) {
        for (const auto& a : macInsides())
            if (rel.size() > a.size() && startsWithParts(rel, a)) return true;
    } else {
        for (const auto& place : linuxPlaces()) {
            // "*.avd" is an emulator's folder: a name ending in ".avd", longer than it.
            if (place.size() == 4 && place[2] == "*.avd") {
                if (rel.size() >= 4 && rel[0] == ".android" && rel[1] == "avd" && isAvdName(rel[2]) && rel[3] == place[3])
                    return true;
                continue;
            }
            if (startsWithPattern(rel, place)) return true;
        }
    }
    const Parts trash = split(h.trash);
    if (rel.size() > trash.size() && startsWithParts(rel, trash)) return true;

    if (rel.size() < 2) return false;
    if (rel[0] == "Library") return false;
    int hidden = 0;
    for (const auto& p : rel) hidden += p[0] == '.';
    if (rules == Rules::linux && hidden == 1 && rel.back()[0] == '.') {
        for (const char* name : {".venv", ".tox", ".nox", ".gradle", ".next", ".dart_tool", ".stack-work", ".zig-cache"})
            if (rel.back() == name) return true;
    }
    return hidden == 0;
}

}  // namespace velmora::fuzzing
