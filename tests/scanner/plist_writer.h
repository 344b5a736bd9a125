// Hand-made binary property lists, for shapes the property-list library
// cannot write itself: nesting it would overflow its own stack on, dates it
// cannot hold, broken tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::scanner::test {

// Objects are encoded when added and joined only in bytes(). Counts, references and the root are
// written as given, unchecked, which is how the tests build broken lists.
class BinaryPlist {
public:
    explicit BinaryPlist(std::size_t refSize = 1, std::size_t offsetSize = 0)
        : refSize_(refSize), offsetSize_(offsetSize) {}

    // Each adds one object and returns its index.
    std::size_t array(const std::vector<std::size_t>& refs) { return container(0xA0, refs); }
    std::size_t dict(const std::vector<std::size_t>& keys, const std::vector<std::size_t>& values) {
        std::vector<std::size_t> refs = keys;
        refs.insert(refs.end(), values.begin(), values.end());
        // The marker counts pairs, while refs holds keys and then values: two pairs give 0xD2
        // followed by four references.
        return container(0xD0, refs, keys.size());
    }
    std::size_t ascii(const std::string& text) { return add(header(0x50, text.size()) + text); }
    std::size_t date(double secondsSince2001) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &secondsSince2001, sizeof bits);
        return add("\x33" + bigEndian(bits, 8));
    }
    std::size_t raw(std::string bytes) { return add(std::move(bytes)); }

    // The whole file, `top` being the root object.
    std::string bytes(std::size_t top) const {
        std::string out = "bplist00";
        std::vector<std::uint64_t> offsets;
        for (const auto& o : objects_) {
            offsets.push_back(out.size());
            out += o;
        }
        const std::uint64_t table = out.size();
        std::size_t width = offsetSize_;
        // Each offset is below the table's own position, so a width that fits the table fits them
        // too. Nested arrays of three levels with one-byte references start at 8, 10 and 12, the
        // table at 13, so one byte is enough.
        if (width == 0) width = table < 0x100 ? 1 : table < 0x10000 ? 2 : table < 0x100000000ull ? 4 : 8;
        for (auto offset : offsets) out += bigEndian(offset, width);
        // The trailer is 32 bytes: these six, two widths and three 8-byte numbers. Tests patch it
        // by counting back from the end, so this layout must stay fixed.
        out += std::string(6, '\0');
        out += static_cast<char>(width);
        out += static_cast<char>(refSize_);
        out += bigEndian(objects_.size(), 8);
        out += bigEndian(top, 8);
        out += bigEndian(table, 8);
        return out;
    }

    static std::string bigEndian(std::uint64_t v, std::size_t n) {
        std::string out(n, '\0');
        // Keeps the low n bytes and drops the rest: 0x1234 is 12 34 in two bytes but 34 in one. n
        // must not exceed 8, since a shift by 64 is undefined.
        for (std::size_t i = 0; i < n; ++i) out[n - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    }

private:
    std::string header(unsigned char kind, std::size_t count) const {
        if (count < 15) return std::string(1, static_cast<char>(kind | count));
        // Low bits of 15 mean the count follows as an 8-byte integer, marked 0x13. An array of 20
        // therefore starts AF 13.
        return std::string(1, static_cast<char>(kind | 0x0F)) + "\x13" + bigEndian(count, 8);
    }
    std::size_t container(unsigned char kind, const std::vector<std::size_t>& refs, std::size_t count = SIZE_MAX) {
        std::string o = header(kind, count == SIZE_MAX ? refs.size() : count);
        for (auto r : refs) o += bigEndian(r, refSize_);
        return add(std::move(o));
    }
    std::size_t add(std::string o) {
        objects_.push_back(std::move(o));
        // Objects are never removed, so an index stays valid, and a reference may name an object
        // that is added later.
        return objects_.size() - 1;
    }

    std::size_t refSize_;
    std::size_t offsetSize_;
    std::vector<std::string> objects_;
};

// `levels` arrays, each holding the next; the innermost is empty. Object i is
// the array at level i + 1, so the list is written without recursion.
inline std::string nestedArraysBinary(std::size_t levels, std::size_t refSize = 4, std::size_t offsetSize = 4) {
    BinaryPlist list(refSize, offsetSize);
    for (std::size_t i = 0; i < levels; ++i) {
        if (i + 1 < levels) {
            list.array({i + 1});
        } else {
            list.array({});
        }
    }
    return list.bytes(0);
}

inline std::string nestedArraysXml(std::size_t levels, const std::string& innermost = "") {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // Each level takes 7 + 8 = 15 bytes of tags; the 100 covers the prolog and the plist tags.
    out.reserve(levels * 15 + 100);
    for (std::size_t i = 0; i < levels; ++i) out += "<array>";
    out += innermost;
    for (std::size_t i = 0; i < levels; ++i) out += "</array>";
    return out + "</plist>\n";
}

}  // namespace velmora::scanner::test
