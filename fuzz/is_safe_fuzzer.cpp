// Checks the path safety check of each layout against a second,
// independently written statement of the same rule (component lists instead
// of text searches), and that nothing it accepts can lie outside the home
// folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/cleaner.h"
#include "platform/platform.h"
#include "reference.h"

namespace {

using velmora::fuzzing::Home;
using velmora::fuzzing::Parts;
using velmora::fuzzing::Rules;

// Homes of different shapes: short, non-ASCII, deep, and a trash that is not hidden.
constexpr Home kHomes[] = {
    {"/Users/u", ".local/share/Trash"},
    {"/home/zo\xC3\xAB", ".local/share/Trash"},
    {"/h", ".local/share/Trash"},
    {"/srv/users/a b/c", "data/Trash"},
};

[[noreturn]] void fail(const char* what, std::string_view path, const Home& h, Rules rules) {
    std::fprintf(stderr, "%s (%s layout)\nhome: %s\npath (%zu bytes): ", what, rules == Rules::mac ? "macos" : "linux",
                 h.home, path.size());
    for (unsigned char c : path) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Home& h = kHomes[data[0] % 4];
    const Rules rules = (data[0] & 0x40) ? Rules::linux : Rules::mac;
    const velmora::LayoutProfile& profile = rules == Rules::linux ? velmora::linuxProfile() : velmora::macosProfile();
    std::string path;
    // Half the inputs start inside the home folder, so the deeper rules are reached often.
    if (data[0] & 0x80) path = std::string(h.home) + "/";
    path.append(reinterpret_cast<const char*>(data + 1), size - 1);

    const bool safe = velmora::cleaner::isSafe(path, h.home, h.trash, profile);
    if (safe != velmora::fuzzing::referenceIsSafe(path, h, rules))
        fail(safe ? "accepted, the reference refuses" : "refused, the reference accepts", path, h, rules);

    if (safe) {
        // Whatever is accepted lies strictly inside the home folder.
        const std::string standard = velmora::platform::standardizePath(path);
        const std::string prefix = std::string(h.home) + "/";
        if (standard.compare(0, prefix.size(), prefix) != 0 || standard.size() == prefix.size())
            fail("accepted a path outside the home folder", path, h, rules);
        Parts parts;
        velmora::fuzzing::components(standard, parts);
        std::string rebuilt;
        for (const auto& p : parts) {
            if (p == ".." || p == ".") fail("accepted a path with a dot component", path, h, rules);
            rebuilt += "/" + p;
        }
        if (rebuilt != standard) fail("accepted a path that is not in standard form", path, h, rules);
    }
    return 0;
}
