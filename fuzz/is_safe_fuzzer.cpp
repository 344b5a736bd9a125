// Checks the path safety check against a second, independently written
// statement of the same rule (component lists instead of text searches), and
// that nothing it accepts can lie outside the home folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/cleaner.h"
#include "platform/platform.h"

namespace {

struct Home {
    const char* home;
    const char* trash;
};

// Homes of different shapes: short, non-ASCII, deep, and a trash that is not hidden.
constexpr Home kHomes[] = {
    {"/Users/u", ".local/share/Trash"},
    {"/home/zo\xC3\xAB", ".local/share/Trash"},
    {"/h", ".local/share/Trash"},
    {"/srv/users/a b/c", "data/Trash"},
};

using Parts = std::vector<std::string>;

// Components of an absolute path after "." and ".." are applied; nothing for
// a relative path.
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

bool reference(std::string_view path, const Home& h) {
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

[[noreturn]] void fail(const char* what, std::string_view path, const Home& h) {
    std::fprintf(stderr, "%s\nhome: %s\npath (%zu bytes): ", what, h.home, path.size());
    for (unsigned char c : path) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Home& h = kHomes[data[0] % 4];
    std::string path;
    // Half the inputs start inside the home folder, so the deeper rules are reached often.
    if (data[0] & 0x80) path = std::string(h.home) + "/";
    path.append(reinterpret_cast<const char*>(data + 1), size - 1);

    const bool safe = velmora::cleaner::isSafe(path, h.home, h.trash);
    if (safe != reference(path, h)) fail(safe ? "accepted, the reference refuses" : "refused, the reference accepts", path, h);

    if (safe) {
        // Whatever is accepted lies strictly inside the home folder.
        const std::string standard = velmora::platform::standardizePath(path);
        const std::string prefix = std::string(h.home) + "/";
        if (standard.compare(0, prefix.size(), prefix) != 0 || standard.size() == prefix.size())
            fail("accepted a path outside the home folder", path, h);
        Parts parts;
        components(standard, parts);
        std::string rebuilt;
        for (const auto& p : parts) {
            if (p == ".." || p == ".") fail("accepted a path with a dot component", path, h);
            rebuilt += "/" + p;
        }
        if (rebuilt != standard) fail("accepted a path that is not in standard form", path, h);
    }
    return 0;
}
