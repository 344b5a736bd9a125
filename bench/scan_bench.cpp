// scan_bench HOME [--runs N] [--once] [--measure-home] [--places] [--threads T] [--layout macos|linux] [--progress]
//            [--map-total]
//
// Times the full scan of a home folder (best of N runs), then prints the
// measured size of each place a scan reads, one "place<TAB>bytes" line each,
// so a script can check them against another tool.
//   --once          one scan, nothing printed but its time (for outside timers)
//   --measure-home  time diskUsage of the whole home instead of a scan
//   --places        only print the places
//   --layout NAME   the home-folder layout the scan reads (default macos, which
//                   the synthetic home is shaped like)
//   --progress      count what the scan lists, as the companion's progress line does
//   --map-total     one scan; print the total of its map of the home folder (as du -sB1 counts it)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux_platform.h"
#include "scanner/measure.h"
#include "layouts/profile.h"
#include "scanner/scanner.h"

using namespace velmora;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kPlaces[] = {
    "Library/Caches",
    "Library/Logs",
    "Library/Developer/Xcode/DerivedData",
    "Library/Developer/Xcode/iOS DeviceSupport",
    "Library/Developer/Xcode/Archives",
    ".npm/_cacache",
    ".gradle/caches",
    ".cache",
    "Downloads",
    "Desktop",
    "Library/Application Support/MobileSync/Backup",
    ".local/share/Trash/files",
    "Library/CloudStorage",
    "Documents",
    "Pictures",
    "Projects",
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench HOME [--runs N] [--once] [--measure-home] [--places] [--threads T] "
                             "[--layout macos|linux] [--progress]\n");
        return 2;
    }
    std::string home = argv[1];
    int runs = 5;
    unsigned threads = 0;
    bool once = false, measureHome = false, placesOnly = false, progress = false, mapTotal = false;
    Layout layout = Layout::macos;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc) threads = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--once")) once = true;
        else if (!std::strcmp(argv[i], "--measure-home")) measureHome = true;
        else if (!std::strcmp(argv[i], "--places")) placesOnly = true;
        else if (!std::strcmp(argv[i], "--progress")) progress = true;
        else if (!std::strcmp(argv[i], "--map-total")) mapTotal = true;
        else if (!std::strcmp(argv[i], "--layout") && i + 1 < argc) layout = layoutFromName(argv[++i]).value_or(layout);
    }
    platform::LinuxPlatformOptions options;
    options.home = home;
    // No desktop entries: the running-application list stays out of the figure.
    options.applicationDirs = std::vector<std::string>{};
    platform::LinuxPlatform platform(options);
    home = platform.homeFolder();

    if (mapTotal) {
        const ScanOutput out = scanner::scan(platform, profileFor(layout), {}, nullptr);
        std::printf("%lld\n", static_cast<long long>(out.usage ? out.usage->totalBytes : -1));
        return 0;
    }

    if (!placesOnly) {
        if (once) runs = 1;
        double best = 1e9;
        std::size_t categories = 0;
        std::int64_t total = 0;
        scanner::Walker walker(threads);
        for (int r = 0; r < runs; ++r) {
            auto start = Clock::now();
            if (measureHome) {
                total = scanner::measure(walker, home).bytes;
            } else {
                scanner::MeasureProgress counts;
                ScanOutput out = scanner::scan(platform, profileFor(layout), {}, nullptr, progress ? &counts : nullptr);
                categories = out.categories.size();
                total = 0;
                for (const auto& c : out.categories) total += c.totalBytes();
            }
            best = std::min(best, seconds(Clock::now() - start));
        }
        if (measureHome)
            std::printf("measure-home\tbest %.4f s of %d\t%lld bytes\n", best, runs, static_cast<long long>(total));
        else
            std::printf("scan\tbest %.4f s of %d\t%zu categories\t%lld bytes found\n", best, runs, categories,
                        static_cast<long long>(total));
        if (once) return 0;
    }

    scanner::Walker walker(threads);
    for (const char* place : kPlaces) {
        auto start = Clock::now();
        std::int64_t bytes = scanner::measure(walker, home + "/" + place).bytes;
        std::printf("%s\t%lld\t%.4f s\n", place, static_cast<long long>(bytes), seconds(Clock::now() - start));
    }
    return 0;
}
