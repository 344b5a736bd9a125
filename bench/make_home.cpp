// make_home DIR [FILES]: builds a synthetic home folder of about FILES files
// (default 300,000) in DIR, spread over the places a scan reads and over
// ordinary document folders. The same arguments give the same tree. Space is
// reserved with fallocate rather than written, so building is quick and sizes
// are real allocations.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"

namespace {

std::uint64_t rngState = 0x9E3779B97F4A7C15ull;

std::uint64_t nextRandom() {
    // splitmix64
    std::uint64_t z = (rngState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : nextRandom() % n; }

long long filesMade = 0;
long long bytesAsked = 0;

void makeDirs(const std::string& path) {
    std::string partial;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            ::mkdir(partial.c_str(), 0755);
        }
    }
}

// Mostly small, some medium, a few large.
std::int64_t randomSize() {
    std::uint64_t r = below(10000);
    if (r < 2000) return 0;
    if (r < 8800) return static_cast<std::int64_t>(1 + below(4096));
    if (r < 9800) return static_cast<std::int64_t>(4096 + below(28 * 1024));
    if (r < 9995) return static_cast<std::int64_t>(32 * 1024 + below(224 * 1024));
    return static_cast<std::int64_t>(1'000'000 + below(7'000'000));
}

void makeFile(const std::string& path, std::int64_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    if (size > 0) {
        if (::posix_fallocate(fd, 0, size) != 0) {
            // Without fallocate, write the bytes.
            std::vector<char> block(65536, 'b');
            for (std::int64_t left = size; left > 0;) {
                auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, 65536));
                if (::write(fd, block.data(), n) <= 0) break;
                left -= static_cast<std::int64_t>(n);
            }
        }
    }
    ::close(fd);
    ++filesMade;
    bytesAsked += size;
}

std::string hex(std::uint64_t v, int digits) {
    static const char* d = "0123456789abcdef";
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = d[v & 15];
        v >>= 4;
    }
    return s;
}

// A random tree of about `files` files below `root`, at most `depth` deep,
// with `fanout` subfolders where it branches.
void randomTree(const std::string& root, long long files, int depth, int fanout, const char* ext = "") {
    makeDirs(root);
    std::vector<std::string> folders{root};
    std::vector<int> depths{0};
    long long folderCount = std::max<long long>(1, files / 12);
    for (long long i = 1; i < folderCount; ++i) {
        std::size_t parent = static_cast<std::size_t>(below(folders.size()));
        // Prefer deeper parents so trees have real depth.
        if (depths[parent] < depth && below(3) != 0 && parent + 1 < folders.size()) parent = folders.size() - 1 - below(std::min<std::size_t>(folders.size(), static_cast<std::size_t>(fanout)));
        if (depths[parent] >= depth) parent = 0;
        std::string folder = folders[parent] + "/d" + hex(below(1u << 20), 5);
        if (::mkdir(folder.c_str(), 0755) != 0) continue;
        folders.push_back(folder);
        depths.push_back(depths[parent] + 1);
    }
    for (long long i = 0; i < files; ++i) {
        const std::string& folder = folders[static_cast<std::size_t>(below(folders.size()))];
        makeFile(folder + "/f" + std::to_string(i) + ext, randomSize());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const velmora::bench::CommandLine line(argc, argv,
                                           "usage: make_home DIR [FILES]\n"
                                           "Builds a synthetic home folder of about FILES files (default 300000) in DIR,\n"
                                           "spread over the places a scan reads. The same arguments give the same tree.\n"
                                           "Use -- before a DIR whose name starts with '-'.\n");
    const auto& args = line.positionals(1, 2);
    const std::string home = args[0];
    if (home.empty()) line.fail("DIR must not be empty");
    const long long total = args.size() > 1 ? line.number(args[1], "FILES") : 300'000;
    auto share = [&](double fraction) { return static_cast<long long>(static_cast<double>(total) * fraction); };
    makeDirs(home);

    // App caches: one folder per app, a few loose files.
    for (int app = 0; app < 60; ++app)
        randomTree(home + "/Library/Caches/com.vendor.app" + std::to_string(app), share(0.15) / 60, 6, 4);
    for (int i = 0; i < 20; ++i) makeFile(home + "/Library/Caches/loose" + std::to_string(i) + ".db", randomSize());

    // Logs and crash reports.
    randomTree(home + "/Library/Logs/DiagnosticReports", share(0.01), 1, 2, ".ips");
    for (int app = 0; app < 20; ++app)
        randomTree(home + "/Library/Logs/App" + std::to_string(app), share(0.01) / 20, 2, 2, ".log");

    // Xcode build products: deep, many small files.
    for (int p = 0; p < 8; ++p)
        randomTree(home + "/Library/Developer/Xcode/DerivedData/Project" + std::to_string(p) + "-" + hex(nextRandom(), 12) +
                       "/Build/Intermediates.noindex",
                   share(0.10) / 8, 12, 3, ".o");
    randomTree(home + "/Library/Developer/Xcode/iOS DeviceSupport/17.2 (21C62)/Symbols", share(0.01), 6, 3);
    randomTree(home + "/Library/Developer/Xcode/Archives/2025-03-01/App 1.xcarchive", share(0.002), 4, 2);

    // npm's content-addressed cache: two levels of hex folders.
    for (long long i = 0; i < share(0.07); ++i) {
        std::uint64_t h = nextRandom();
        std::string dir = home + "/.npm/_cacache/content-v2/sha512/" + hex(h >> 56, 2) + "/" + hex((h >> 48) & 0xff, 2);
        static std::vector<bool> made(65536);
        if (!made[h >> 48]) {
            makeDirs(dir);
            made[h >> 48] = true;
        }
        makeFile(dir + "/" + hex(nextRandom(), 16) + hex(nextRandom(), 16), randomSize());
    }
    randomTree(home + "/.npm/_cacache/index-v5", share(0.02), 3, 16);
    randomTree(home + "/.gradle/caches/modules-2", share(0.02), 7, 3, ".jar");

    // ~/.cache: several tools.
    for (const char* tool : {"pip", "mozilla", "thumbnails", "go-build", "fontconfig", "yarn"})
        randomTree(home + "/.cache/" + tool, share(0.07) / 6, 5, 3);

    // Downloads and Desktop: flat-ish, installers and archives among them.
    makeDirs(home + "/Downloads");
    const char* kinds[] = {".dmg", ".pkg", ".zip", ".pdf", ".png", ".tar.gz", ".iso", ".txt"};
    for (int i = 0; i < 400; ++i)
        makeFile(home + "/Downloads/download" + std::to_string(i) + kinds[below(8)], randomSize() * 4);
    randomTree(home + "/Downloads/unpacked", share(0.01), 4, 3);
    makeDirs(home + "/Desktop");
    for (int i = 0; i < 200; ++i) makeFile(home + "/Desktop/note" + std::to_string(i) + kinds[below(8)], randomSize());

    // Device backups: 256 hex folders each.
    for (int b = 0; b < 2; ++b) {
        std::string backup = home + "/Library/Application Support/MobileSync/Backup/" + hex(nextRandom(), 16) + "-" + hex(nextRandom(), 8);
        for (int d = 0; d < 256; ++d) makeDirs(backup + "/" + hex(static_cast<std::uint64_t>(d), 2));
        for (long long i = 0; i < share(0.02); ++i)
            makeFile(backup + "/" + hex(below(256), 2) + "/" + hex(nextRandom(), 16) + hex(nextRandom(), 16) + hex(nextRandom(), 8), randomSize());
        makeFile(backup + "/Info.plist", 2000);
    }

    // The Trash, with its records.
    randomTree(home + "/.local/share/Trash/files", share(0.01), 4, 3);
    makeDirs(home + "/.local/share/Trash/info");

    // Cloud storage and ordinary documents.
    randomTree(home + "/Library/CloudStorage/Drive-user@example.com", share(0.02), 6, 4);
    randomTree(home + "/Documents", share(0.10), 6, 4, ".doc");
    randomTree(home + "/Music", share(0.04), 3, 6, ".m4a");
    randomTree(home + "/Pictures", share(0.08), 3, 8, ".jpg");
    // Projects: source trees with dependency folders many levels deep.
    for (int p = 0; p < 10; ++p)
        randomTree(home + "/Projects/project" + std::to_string(p) + "/node_modules", share(0.20) / 10, 18, 3, ".js");
    randomTree(home + "/Projects/Notes", share(0.01), 4, 4, ".md");

    // A package store that shares its files with a project by hard link, and
    // links of every length: a walk must count each file once, as du does.
    makeDirs(home + "/.local/share/pnpm/store/v3");
    makeDirs(home + "/Projects/project0/node_modules/.pnpm/linked");
    for (long long i = 0; i < share(0.005); ++i) {
        const std::string stored = home + "/.local/share/pnpm/store/v3/f" + std::to_string(i);
        makeFile(stored, randomSize());
        const std::string linked = home + "/Projects/project0/node_modules/.pnpm/linked/f" + std::to_string(i);
        if (::link(stored.c_str(), linked.c_str()) != 0) std::perror(linked.c_str());
    }
    for (int i = 0; i < 200; ++i) {
        const std::string target = i % 2 ? std::string("short") : home + "/Documents/" + std::string(80, 'x');
        const std::string link = home + "/Projects/Notes/link" + std::to_string(i);
        if (::symlink(target.c_str(), link.c_str()) != 0) std::perror(link.c_str());
    }

    std::printf("%lld files, %.1f MB asked\n", filesMade, static_cast<double>(bytesAsked) / 1e6);
    return 0;
}
