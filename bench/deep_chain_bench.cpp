// What mapping a chain of folders thousands deep costs: a home folder holding
// one folder inside the next, LEVELS deep, scanned and mapped as the window
// and the companion do. Prints the time and the peak memory the process
// reached (VmHWM of /proc/self/status).
//
//   deep_chain_bench [LEVELS]   (default 30,000)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "command_line.h"
#include "layouts/profile.h"
#include "peak_memory.h"
#include "platform/linux_platform.h"
#include "scanner/scanner.h"

using namespace velmora;
using bench::peakKilobytes;

namespace {

// LEVELS folders, one in the next, made relative to each one's parent (the
// path of the last is far past the system's path limit).
void makeChain(const std::string& home, int levels) {
    int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        ::mkdirat(fd, "d", 0755);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    if (fd >= 0) {
        const int file = ::openat(fd, "leaf", O_WRONLY | O_CREAT, 0644);
        if (file >= 0) {
            const std::string data(10'000, 'x');
            if (::write(file, data.data(), data.size()) < 0) std::perror("write");
            ::close(file);
        }
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const bench::CommandLine line(argc, argv,
                                  "usage: deep_chain_bench [LEVELS]\n"
                                  "Maps a home folder that is one chain of folders LEVELS deep (default 30000)\n"
                                  "in a temporary folder; prints the time and the peak memory.\n");
    const auto& args = line.positionals(0, 1);
    const int levels = args.empty() ? 30'000 : line.number(args[0], "LEVELS");
    std::string folder = (std::filesystem::temp_directory_path() / "velmora-deep-XXXXXX").string();
    if (!::mkdtemp(folder.data())) {
        std::perror(folder.c_str());
        return 1;
    }
    const std::string home = std::string(folder) + "/home";
    ::mkdir(home.c_str(), 0755);
    makeChain(home, levels);
    const long before = peakKilobytes();

    platform::LinuxPlatformOptions options;
    options.home = home;
    options.applicationDirs = std::vector<std::string>{};
    platform::LinuxPlatform platform(options);
    const auto start = std::chrono::steady_clock::now();
    const ScanOutput out = scanner::scan(platform, linuxProfile(), {}, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("levels %d\tmapped %zu folders\t%lld bytes\t%.3f s\tpeak %ld kB (%ld kB before the scan)\n", levels,
                out.usage ? out.usage->folders.size() : 0,
                static_cast<long long>(out.usage ? out.usage->totalBytes : -1), seconds, peakKilobytes(), before);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
