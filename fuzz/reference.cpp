// A second statement of the path safety rule, written independently of the
// real one: paths become lists of components, and the rule is applied to those.
// Compiled without coverage instrumentation: the fuzzer is guided by the code
// under test, not by this.
#include "reference.h"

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

}  // namespace

bool referenceIsSafe(std::string_view path, const Home& h) {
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
    static const std::vector<std::pair<std::string, std::string>> kSensitive = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const char* name : {"Library/CloudStorage", "Library/Mobile Documents", "Library/Keychains",
                                 "Library/Mail", "Library/Messages", "Library/Photos", "Library/Containers",
                                 "Library/Group Containers", "Library/Preferences", "Library/Accounts",
                                 "Library/Safari", ".photoslibrary", ".ssh"}) {
            out.emplace_back("/" + std::string(name), std::string(name) + "/");
        }
        return out;
    }();
    for (const auto& [leading, trailing] : kSensitive) {
        if (slashed.find(leading) != std::string::npos || relText.find(trailing) != std::string::npos) return false;
    }

    // Below an allowed place (at least one component deeper): allowed outright.
    static const std::vector<Parts> kAllowed = [] {
        std::vector<Parts> out;
        for (const char* a : {"Library/Caches", "Library/Logs", "Library/Developer/Xcode",
                              "Library/Developer/CoreSimulator/Devices",
                              "Library/Application Support/MobileSync/Backup", ".npm", ".cache", ".gradle", ".yarn"}) {
            out.push_back(split(a));
        }
        return out;
    }();
    for (const auto& a : kAllowed) {
        if (rel.size() > a.size() && startsWithParts(rel, a)) return true;
    }
    const Parts trash = split(h.trash);
    if (rel.size() > trash.size() && startsWithParts(rel, trash)) return true;

    if (rel.size() < 2) return false;
    if (rel[0] == "Library") return false;
    for (const auto& p : rel) {
        if (p[0] == '.') return false;
    }
    return true;
}

}  // namespace velmora::fuzzing
