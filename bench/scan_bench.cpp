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
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command_line.h"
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
    const bench::CommandLine line(
        argc, argv,
        "usage: scan_bench HOME [--runs N] [--once] [--measure-home] [--places] [--threads T]\n"
        "                  [--layout macos|linux] [--progress] [--map-total]\n"
        "Times the full scan of HOME (best of N runs, default 5), then prints the size of\n"
        "each place a scan reads, one \"place<TAB>bytes<TAB>time\" line each.\n"
        "  --once          one scan, nothing printed but its time\n"
        "  --measure-home  time one walk of the whole home instead of a scan\n"
        "  --places        only print the places\n"
        "  --threads T     walk with T threads (default: the walker's own choice)\n"
        "  --layout NAME   the home-folder layout the scan reads (default macos)\n"
        "  --progress      count what the scan lists, as the companion's progress line does\n"
        "  --map-total     one scan; print the total of its map of the home folder\n",
        {"--once", "--measure-home", "--places", "--progress", "--map-total"}, {"--runs", "--threads", "--layout"});
    std::string home = line.positionals(1, 1)[0];
    struct stat st{};
    if (home.empty() || ::stat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) line.fail("HOME is not a folder: '" + home + "'");
    const bool once = line.has("--once");
    const int given = line.value("--runs") ? line.number(*line.value("--runs"), "--runs") : 5;
    const int runs = once ? 1 : given;
    const unsigned threads =
        line.value("--threads") ? static_cast<unsigned>(line.number(*line.value("--threads"), "--threads")) : 0;
    const bool measureHome = line.has("--measure-home"), placesOnly = line.has("--places"),
               progress = line.has("--progress"), mapTotal = line.has("--map-total");
    Layout layout = Layout::macos;
    if (const auto name = line.value("--layout")) {
        const auto chosen = layoutFromName(*name);
        if (!chosen) line.fail("--layout is macos or linux, not '" + *name + "'");
        layout = *chosen;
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
