/*
 * Gives the value records their behaviour: names for the enumerations, UUIDs, the sums and
 * tri-state of a category, percent coding for file URLs, the set of files and blocks already
 * counted, folder paths in the map, and hashes. Most functions work from their arguments or their
 * own record alone. Two parts lean on an order or a link kept elsewhere: the lookups of
 * `CountedOnce` rely on the sorting and merging done by its `add`, and `pathOf` relies on the
 * parent links of the map. The hashes at the end have to agree with the equality operators in the
 * header.
 */
#include "model/records.h"

#include <algorithm>

#include "model/text.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace velmora {

const char* riskName(Risk r) {
    switch (r) {
        case Risk::safe: return "safe";
        case Risk::review: return "review";
        case Risk::caution: return "caution";
    }
    // Reached only by a value outside the enumeration, for instance one cast from a number.
    return "safe";
}

const char* actionName(CleanAction::Kind k) {
    switch (k) {
        case CleanAction::Kind::removeContents: return "removeContents";
        case CleanAction::Kind::remove: return "remove";
        case CleanAction::Kind::trash: return "trash";
        case CleanAction::Kind::resetSimulator: return "resetSimulator";
        case CleanAction::Kind::emptyTrash: return "emptyTrash";
        case CleanAction::Kind::resetEmulator: return "resetEmulator";
    }
    return "remove";
}

// `getrandom` may deliver fewer bytes than asked, so the loop continues behind those already
// there. A result of zero or less ends it, and the generator then rewrites all 16 bytes, not just
// the rest.
Uuid Uuid::random() {
    Uuid u;
    std::size_t got = 0;
    while (got < u.bytes.size()) {
        ssize_t n = getrandom(u.bytes.data() + got, u.bytes.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < u.bytes.size()) {
        // getrandom is always there on supported kernels; this only guards odd sandboxes.
        static thread_local std::mt19937_64 fallback{std::random_device{}()};
        for (auto& b : u.bytes) b = static_cast<std::uint8_t>(fallback());
    }
    // Only the high bits of these two bytes are fixed, the others stay random: 0xAB becomes 0x4B
    // here, and 0xFF becomes 0xBF in byte 8.
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);  // version 4
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return u;
}

std::string Uuid::toString() const {
    // 32 digits, 4 hyphens and the closing null make 37.
    char out[37];
    std::snprintf(out, sizeof out,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                  bytes[15]);
    return out;
}

// Takes exactly the 8-4-4-4-12 form, in either letter case. The version and variant bits are not
// checked, so any 16 bytes written this way are accepted.
std::optional<Uuid> Uuid::parse(const std::string& text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    std::size_t bi = 0;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // Each group has an even number of digits, so a pair never straddles a hyphen, and the
        // last pair sits at 34 and 35, inside the 36 checked above.
        int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[bi++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return u;
}

// Blocked and unselected items count here too; `selectedBytes` leaves them out.
std::int64_t CleanCategory::totalBytes() const {
    std::int64_t sum = 0;
    for (const auto& item : items) sum += item.bytes;
    return sum;
}

std::int64_t CleanCategory::selectedBytes() const {
    std::int64_t sum = 0;
    for (const auto& item : items)
        if (item.effectivelySelected()) sum += item.bytes;
    return sum;
}

int CleanCategory::selectedCount() const {
    int n = 0;
    for (const auto& item : items)
        if (item.effectivelySelected()) ++n;
    return n;
}

bool CleanCategory::hasSelectableItem() const {
    for (const auto& item : items)
        if (item.selectable()) return true;
    return false;
}

std::vector<CleanItem> selectedItems(const std::vector<CleanCategory>& categories) {
    std::vector<CleanItem> out;
    for (const auto& category : categories)
        for (const auto& item : category.items)
            if (item.effectivelySelected()) out.push_back(item);
    return out;
}

// Zero is tested first, so a category with nothing selectable (0 of 0) is off rather than on. 2 of
// 3 gives mixed.
CheckState checkStateOf(int selectedCount, int selectableCount) {
    if (selectedCount == 0) return CheckState::off;
    if (selectedCount == selectableCount) return CheckState::on;
    return CheckState::mixed;
}

// A blocked item is left out of both counts, even with its `selected` flag set; otherwise it could
// keep the category from ever reading on or off.
CheckState CleanCategory::checkState() const {
    int selectable = 0, selected = 0;
    for (const auto& item : items) {
        if (!item.selectable()) continue;
        ++selectable;
        if (item.selected) ++selected;
    }
    return checkStateOf(selected, selectable);
}

std::string percentEncoded(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // The bytes are read as unsigned: a negative `char` shifted right would index `kHex` below its
    // start. Byte 0xC3 gives "%C3", a space "%20".
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" has size 3 and decodes to "A", while "%4" is
        // refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string fileUrlFromPath(const std::string& path) { return "file://" + percentEncoded(path); }

bool isFileUrl(const std::string& url) { return url.rfind("file://", 0) == 0; }

bool CountedOnce::hasFile(std::uint64_t device, std::uint64_t inode) const {
    return std::binary_search(files_.begin(), files_.end(), File{device, inode});
}

// Searching by `end` works on a list sorted by `start` only because `add` leaves no overlaps. With
// [10,20) and [30,40) counted, a query for [20,30) finds the second range, which begins too late,
// so the answer is no; [19,25) finds the first and overlaps it.
bool CountedOnce::hasBlocks(std::uint64_t volume, std::uint64_t start, std::uint64_t end) const {
    // The first range of the volume that ends past `start`: it overlaps when it begins before `end`.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), Blocks{volume, 0, start + 1},
                               [](const Blocks& a, const Blocks& b) {
                                   return a.volume != b.volume ? a.volume < b.volume : a.end < b.end;
                               });
    return it != blocks_.end() && it->volume == volume && it->start < end;
}

void CountedOnce::add(std::vector<File> files, std::vector<Blocks> blocks) {
    files_.insert(files_.end(), files.begin(), files.end());
    std::sort(files_.begin(), files_.end());
    files_.erase(std::unique(files_.begin(), files_.end()), files_.end());
    blocks_.insert(blocks_.end(), blocks.begin(), blocks.end());
    std::sort(blocks_.begin(), blocks_.end(), [](const Blocks& a, const Blocks& b) {
        return a.volume != b.volume ? a.volume < b.volume : a.start < b.start;
    });
    // Overlapping ranges become one: their ends then rise with their starts.
    std::vector<Blocks> merged;
    for (const Blocks& b : blocks_) {
        // Ranges that merely touch stay separate. The larger end is kept because a range may lie
        // wholly inside the one before: [0,10), [5,8), [8,12) become [0,12).
        if (!merged.empty() && merged.back().volume == b.volume && b.start < merged.back().end)
            merged.back().end = std::max(merged.back().end, b.end);
        else
            merged.push_back(b);
    }
    blocks_ = std::move(merged);
}

std::int64_t UsageMap::heldBytes() const {
    std::int64_t bytes = 0;
    for (const HeldSpace& h : held) bytes += h.bytes;
    return bytes;
}

// Climbs from the folder to the first one, then appends the names in reverse, outermost first. An
// `id` of 0 or beyond the list gives `rootPath` alone. The parent links must lead to 0 or out of
// the list, since a cycle would never end.
std::string pathOf(const UsageMap& map, std::uint32_t id) {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = id; at != 0 && at < map.folders.size(); at = map.folders[at].parent) chain.push_back(at);
    std::string path = map.rootPath;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) appendName(path, map.folders[*it].name);
    return path;
}

}  // namespace velmora

namespace {
// boost-style combine on 64 bits
inline void combine(std::size_t& seed, std::size_t v) {
    seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace

std::size_t std::hash<velmora::Uuid>::operator()(const velmora::Uuid& u) const noexcept {
    std::size_t seed = 0;
    for (auto b : u.bytes) combine(seed, b);
    return seed;
}

std::size_t std::hash<velmora::CleanAction>::operator()(const velmora::CleanAction& a) const noexcept {
    std::size_t seed = 0;
    combine(seed, static_cast<std::size_t>(a.kind));
    // Equality ignores `udid` for the other kinds, so hashing it there would give equal actions
    // different hashes.
    if (a.kind == velmora::CleanAction::Kind::resetSimulator) combine(seed, std::hash<std::string>{}(a.udid));
    return seed;
}

// `sharedBytes` and `sharesBlocks` are compared by equality but not hashed: items differing only
// in them share a hash and are told apart by `==`. A field may be hashed only if equality compares
// it too.
std::size_t std::hash<velmora::CleanItem>::operator()(const velmora::CleanItem& i) const noexcept {
    std::size_t seed = 0;
    std::hash<std::string> hs;
    combine(seed, std::hash<velmora::Uuid>{}(i.id));
    combine(seed, hs(i.name));
    combine(seed, hs(i.detail));
    // Mixing in the presence first keeps a missing url distinct from an empty one.
    combine(seed, i.url.has_value());
    if (i.url) combine(seed, hs(*i.url));
    combine(seed, std::hash<std::int64_t>{}(i.bytes));
    combine(seed, std::hash<velmora::CleanAction>{}(i.action));
    combine(seed, i.selected);
    combine(seed, i.blockedReason.has_value());
    if (i.blockedReason) combine(seed, hs(*i.blockedReason));
    return seed;
}
