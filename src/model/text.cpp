/*
 * Validates UTF-8 byte by byte, turns untrusted bytes into one displayable line, and compares
 * absolute paths purely as text, without touching the disk. utf8SequenceLength is the base for the
 * validating half: isUtf8 and printable both walk a text by the length it returns and treat 0 as a
 * bad byte. The path functions assume absolute paths whose folders carry no trailing slash, "/"
 * excepted. Nothing here keeps state between calls.
 */
#include "model/text.h"

namespace velmora {

// The caller must pass i < text.size(), because the lead byte is read before any bounds check.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong forms. Like stray continuation
    // bytes 80 to BF and leads above F4, they end in the 0 branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    // This has to come before the next reads: a text ending in E2 80 announces three bytes but
    // holds two, so byte(i + 2) would lie past the end.
    if (i + length > text.size()) return 0;
    // Only the second byte has a range that depends on the lead, so it is checked apart from the
    // loop, which starts at the third.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

namespace {

// The code point of a well-formed sequence of `n` bytes at text[i].
char32_t codePoint(std::string_view text, std::size_t i, std::size_t n) {
    const auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[k])); };
    // Each case strips the length bits from the lead and six bits come from each further byte. E2
    // 80 AE gives 0x2000 | 0 | 0x2E = 0x202E, an override that steers() then catches.
    switch (n) {
        case 1: return byte(i);
        case 2: return ((byte(i) & 0x1F) << 6) | (byte(i + 1) & 0x3F);
        case 3: return ((byte(i) & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
        default:
            return ((byte(i) & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
                   (byte(i + 3) & 0x3F);
    }
}

// Characters that change how the rest of a line is read or drawn.
bool steers(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // C0, DEL, C1
    if (c >= 0x202A && c <= 0x202E) return true;            // embeddings and overrides
    if (c >= 0x2066 && c <= 0x2069) return true;            // isolates
    if (c == 0x200E || c == 0x200F || c == 0x061C) return true;  // direction marks
    if (c == 0x2028 || c == 0x2029) return true;            // line and paragraph separators
    return false;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    // The result never outgrows the input, since a "?" always stands for at least one byte.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = utf8SequenceLength(text, i);
        if (n == 0) {
            out += '?';  // not UTF-8: one mark per byte
            ++i;
            continue;
        }
        // Decoding is valid only after the zero check above. A steering character becomes a single
        // "?" however many bytes it took.
        if (steers(codePoint(text, i, n))) {
            out += '?';
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

std::string shortened(std::string_view text, std::size_t most) {
    if (text.size() <= most) return std::string(text);
    // Cut on a character's first byte, counting back from the end for the tail.
    auto start = [&](std::size_t at) {
        while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    // A third of the budget goes to the beginning and the rest to the end. With 100 bytes and most
    // = 30, head is 10 and tail starts at 80, which gives 10 + 3 + 20 = 33 bytes with the
    // ellipsis. Moving back to a first byte shortens the head but lengthens the tail.
    const std::size_t head = start(most / 3);
    const std::size_t tail = start(text.size() - (most - most / 3));
    return std::string(text.substr(0, head)) + "\u2026" + std::string(text.substr(tail));
}

std::string displayPath(std::string_view path, std::string_view home) {
    if (home.empty()) return std::string(path);
    // The root as home has no name of its own to drop: only its separator.
    while (!home.empty() && home.back() == '/') home.remove_suffix(1);
    if (path == home || (home.empty() && path == "/")) return "~";
    // The slash test keeps "/home/media" from being shortened for the home "/home/me". With "/" as
    // home, now empty, "/etc" becomes "~/etc".
    if (path.size() > home.size() && path.substr(0, home.size()) == home && path[home.size()] == '/')
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

void appendName(std::string& path, std::string_view name) {
    if (path != "/") path += '/';
    path += name;
}

std::string pathIn(std::string_view folder, std::string_view name) {
    std::string path(folder);
    appendName(path, name);
    return path;
}

bool isAtOrBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.starts_with('/');
    // The length test comes first so that path[folder.size()] is read only when that byte exists.
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// The returned views point into the storage of `path`, which must outlive them.
std::optional<std::vector<std::string_view>> namesBelow(std::string_view root, std::string_view path) {
    if (!isAtOrBelow(path, root)) return std::nullopt;
    std::vector<std::string_view> names;
    for (std::string_view rest = path.substr(root.size()); !rest.empty();) {
        // For root "/a" and path "/a//b/", rest starts as "//b/", yields "b", and the remaining
        // "/" ends the loop here.
        const std::size_t start = rest.find_first_not_of('/');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::string_view name = rest.substr(0, rest.find('/'));
        if (name == "." || name == "..") return std::nullopt;
        names.push_back(name);
        rest.remove_prefix(name.size());
    }
    return names;
}

}  // namespace velmora
