#include "scanner/property_list.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::scanner {

namespace {

// ---- binary lists -------------------------------------------------------

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

std::uint64_t bigEndian(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

struct BinaryList {
    const unsigned char* bytes = nullptr;
    std::uint64_t objectsEnd = 0;  // the offset table follows the objects
    std::uint64_t objectCount = 0;
    std::size_t offsetSize = 0;
    std::size_t refSize = 0;

    // Where an object starts, or nothing when its table entry points outside
    // the object area.
    bool objectOffset(std::uint64_t index, std::uint64_t& out) const {
        out = bigEndian(bytes + objectsEnd + index * offsetSize, offsetSize);
        return out >= kBinaryMagic.size() && out < objectsEnd;
    }
};

// The references of a container object: where they start and how many there
// are (a dictionary's keys, then its values). False for a malformed container.
struct Container {
    std::uint64_t refsAt = 0;
    std::uint64_t refCount = 0;
};
enum class Shape { leaf, container, malformed };

Shape examine(const BinaryList& list, std::uint64_t offset, Container& out) {
    const unsigned char marker = list.bytes[offset];
    const unsigned kind = marker >> 4;
    // Arrays, ordered sets, sets and dictionaries hold references; nothing else does.
    if (kind < 0xA || kind > 0xD) return Shape::leaf;
    std::uint64_t at = offset + 1;
    std::uint64_t count = marker & 0x0F;
    if (count == 0x0F) {
        // The count follows as an integer object of 1, 2, 4 or 8 bytes.
        if (at >= list.objectsEnd) return Shape::malformed;
        const unsigned char intMarker = list.bytes[at];
        if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return Shape::malformed;
        const std::size_t width = std::size_t{1} << (intMarker & 0x0F);
        if (width > list.objectsEnd - at - 1) return Shape::malformed;
        count = bigEndian(list.bytes + at + 1, width);
        at += 1 + width;
    }
    const std::uint64_t perEntry = (kind == 0xD ? 2u : 1u) * list.refSize;
    if (count > (list.objectsEnd - at) / perEntry) return Shape::malformed;
    out.refsAt = at;
    out.refCount = count * (kind == 0xD ? 2u : 1u);
    return Shape::container;
}

bool binaryNestingWithin(std::string_view data, std::size_t maximum) {
    // Depths are kept in a byte each below.
    if (maximum > 200) maximum = 200;
    if (data.size() < kBinaryMagic.size() + kTrailerSize) return false;
    BinaryList list;
    list.bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::uint64_t trailerAt = data.size() - kTrailerSize;
    const unsigned char* trailer = list.bytes + trailerAt;
    list.offsetSize = trailer[6];
    list.refSize = trailer[7];
    list.objectCount = bigEndian(trailer + 8, 8);
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    list.objectsEnd = bigEndian(trailer + 24, 8);
    if (list.offsetSize < 1 || list.offsetSize > 8 || list.refSize < 1 || list.refSize > 8) return false;
    if (list.objectCount == 0 || top >= list.objectCount) return false;
    if (list.objectsEnd <= kBinaryMagic.size() || list.objectsEnd > trailerAt) return false;
    if (list.objectCount > (trailerAt - list.objectsEnd) / list.offsetSize) return false;

    // Depth below each object once known (stored + 1; 0: not seen yet), so an
    // object shared by many containers is walked once. The table has at most
    // one entry per byte of the file.
    constexpr std::uint8_t kOnPath = 0xFF;
    std::vector<std::uint8_t> known(static_cast<std::size_t>(list.objectCount), 0);

    struct Frame {
        std::uint64_t index;
        Container refs;
        std::uint64_t next = 0;
        std::uint8_t deepestChild = 0;
    };
    std::vector<Frame> path;  // never longer than `maximum`

    // Looks at an object not seen before: a leaf is settled at once, a
    // container joins the path. False when the list must be refused.
    auto enter = [&](std::uint64_t index) {
        std::uint64_t offset = 0;
        if (!list.objectOffset(index, offset)) return false;
        Container refs;
        switch (examine(list, offset, refs)) {
            case Shape::malformed: return false;
            case Shape::leaf: known[index] = 1; return true;
            case Shape::container: break;
        }
        if (path.size() >= maximum) return false;
        known[index] = kOnPath;
        path.push_back(Frame{index, refs});
        return true;
    };

    if (!enter(top)) return false;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.refs.refCount) {
            const std::uint8_t depth = static_cast<std::uint8_t>(frame.deepestChild + 1);
            known[frame.index] = static_cast<std::uint8_t>(depth + 1);
            path.pop_back();
            if (!path.empty() && depth > path.back().deepestChild) path.back().deepestChild = depth;
            continue;
        }
        const std::uint64_t child =
            bigEndian(list.bytes + frame.refs.refsAt + frame.next * list.refSize, list.refSize);
        ++frame.next;
        if (child >= list.objectCount) return false;
        const std::uint8_t state = known[child];
        if (state == kOnPath) return false;  // a cycle
        if (state == 0) {
            // `frame` may move when the path grows; it is not used again below.
            if (!enter(child)) return false;
            continue;
        }
        const std::uint8_t depth = static_cast<std::uint8_t>(state - 1);
        if (depth > frame.deepestChild) frame.deepestChild = depth;
        // Every container on the path plus the child's own depth.
        if (path.size() + depth > maximum) return false;
    }
    return true;
}

// ---- XML lists ----------------------------------------------------------

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Index of the first of `stops` at or after `from`, stepping over double-quoted
// text when `quotes` is set; the size when there is none.
std::size_t findAny(std::string_view s, std::size_t from, std::string_view stops, bool quotes) {
    for (std::size_t i = from; i < s.size(); ++i) {
        if (quotes && s[i] == '"') {
            const std::size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) return s.size();
            i = close;
            continue;
        }
        if (stops.find(s[i]) != std::string_view::npos) return i;
    }
    return s.size();
}

std::size_t findText(std::string_view s, std::size_t from, std::string_view text, bool quotes) {
    for (std::size_t i = from; i + text.size() <= s.size(); ++i) {
        if (quotes && s[i] == '"') {
            const std::size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) return s.size();
            i = close;
            continue;
        }
        if (s.compare(i, text.size(), text) == 0) return i;
    }
    return s.size();
}

// Opening array and dict tags anywhere in a piece of text.
std::size_t openingTagsIn(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t at = s.find('<'); at != std::string_view::npos; at = s.find('<', at + 1)) {
        if (s.compare(at + 1, 5, "array") == 0 || s.compare(at + 1, 4, "dict") == 0) ++n;
    }
    return n;
}

// Tags are counted as the property-list library tokenizes them. Outside every
// array and dict (the prolog, the plist element) quoted attributes, comments,
// processing instructions and the document type are stepped over as it does,
// and any array or dict tag inside them still counts. Inside an array or dict
// they are refused: real lists never have them there, and they are where two
// readers could disagree about where a tag ends.
bool xmlNestingWithin(std::string_view s, std::size_t maximum) {
    std::size_t depth = 0;
    auto add = [&](std::size_t n) {
        depth += n;
        return depth <= maximum;
    };
    std::size_t i = 0;
    while ((i = s.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = s.substr(i);
        const bool special = rest.starts_with("<?") || rest.starts_with("<!");
        if (special && depth > 0) return false;
        std::size_t end;  // index just past the construct
        if (rest.starts_with("<?")) {
            const std::size_t close = findText(s, i + 2, "?>", true);
            end = close == s.size() ? s.size() : close + 2;
        } else if (rest.starts_with("<!--")) {
            const std::size_t close = s.find("-->", i + 4);
            end = close == std::string_view::npos ? s.size() : close + 3;
        } else if (rest.starts_with("<!")) {
            // The document type, with or without an internal subset.
            std::size_t close = findAny(s, i + 2, "[>", true);
            if (close < s.size() && s[close] == '[') close = findText(s, close, "]>", true) + 1;
            end = close >= s.size() ? s.size() : close + 1;
        } else {
            end = 0;
        }
        if (special) {
            if (!add(openingTagsIn(s.substr(i, end - i)))) return false;
            i = end;
            continue;
        }

        // An element tag: its name runs to white space, "<" or ">".
        std::size_t nameEnd = i + 1;
        while (nameEnd < s.size() && !isSpace(s[nameEnd]) && s[nameEnd] != '<' && s[nameEnd] != '>') ++nameEnd;
        std::string_view name = s.substr(i + 1, nameEnd - i - 1);
        const std::size_t close = findAny(s, nameEnd, "<>", depth == 0);
        if (depth > 0 && s.substr(nameEnd, close - nameEnd).find('"') != std::string_view::npos) return false;
        if (close >= s.size() || s[close] != '>') {
            // Not a complete tag, which the library refuses; still, what it
            // opened counts.
            if (name == "array" || name == "dict") {
                if (!add(1)) return false;
            }
            if (close >= s.size()) break;
            i = close;
            continue;
        }
        const bool empty = s[close - 1] == '/';
        if (empty && name.ends_with('/')) name.remove_suffix(1);
        if (depth == 0 && !add(openingTagsIn(s.substr(nameEnd, close - nameEnd)))) return false;
        if (name == "array" || name == "dict") {
            if (!empty && !add(1)) return false;
        } else if ((name == "/array" || name == "/dict") && depth > 0) {
            --depth;
        }
        i = close + 1;
    }
    return true;
}

}  // namespace

bool propertyListNestingWithin(std::string_view data, std::size_t maximum) {
    if (data.starts_with(kBinaryMagic)) return binaryNestingWithin(data, maximum);
    return xmlNestingWithin(data, maximum);
}

}  // namespace velmora::scanner
