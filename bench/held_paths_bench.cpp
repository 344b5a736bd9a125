// held_paths_bench [PROCESSES] [RUNS]
//
// What blocking by use adds to a Linux scan: starts PROCESSES sleeping
// children (default 300), each holding two files of a temporary home open and
// working in it, then times reading what every process of the user holds
// below that home (median of RUNS, default 9), as a scan does once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/linux_platform.h"

// Times heldPaths while the children are alive and prints the median and best run. The order
// matters: the files exist before the forks, the children get a moment to open them before the
// timing starts, and they are killed and reaped before the home is removed. Each child sleeps
// through the runs, so all runs meet the same children.
int main(int argc, char** argv) {
    const velmora::bench::CommandLine line(
        argc, argv,
        "usage: held_paths_bench [PROCESSES] [RUNS]\n"
        "Starts PROCESSES children (default 300) holding files of a temporary home open,\n"
        "then times reading what every process holds below it (median of RUNS, default 9).\n");
    const auto& args = line.positionals(0, 2);
    // The least value of 0 allows a run without children, which gives the cost of the processes
    // already there.
    const int processes = args.size() > 0 ? line.number(args[0], "PROCESSES", 0) : 300;
    const int runs = args.size() > 1 ? line.number(args[1], "RUNS") : 9;
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("velmora-held-" + std::to_string(::getpid()));
    fs::create_directories(home / ".cache/app");
    std::ofstream(home / ".cache/app/a") << "a";
    std::ofstream(home / "notes.txt") << "n";

    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        pid_t pid = ::fork();
        // The child stays in this branch until it is killed: back in the loop it would fork
        // children of its own.
        if (pid == 0) {
            std::FILE* a = std::fopen((home / ".cache/app/a").c_str(), "r");
            std::FILE* b = std::fopen((home / "notes.txt").c_str(), "r");
            (void)!::chdir(home.c_str());
            (void)a;
            (void)b;
            ::pause();
            ::_exit(0);
        }
        // A failed fork returns -1, which must stay out of the list, because kill(-1, SIGKILL)
        // would hit every process the user may signal.
        if (pid > 0) children.push_back(pid);
    }
    ::usleep(300'000);

    velmora::platform::LinuxPlatformOptions options;
    options.home = home.string();
    velmora::platform::LinuxPlatform platform(options);
    std::vector<double> times;
    std::size_t held = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        held = platform.heldPaths(platform.homeFolder()).size();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    for (pid_t pid : children) ::kill(pid, SIGKILL);
    for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
    fs::remove_all(home);

    // Sorted, the first time is the best and index size / 2 the median: index 4 of 9 runs, the
    // higher middle one of an even number.
    std::sort(times.begin(), times.end());
    int all = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++all;
    }
    std::printf("%d children, %d processes now, %zu held paths: median %.1f ms, best %.1f ms of %d\n", processes, all,
                held, times[times.size() / 2], times.front(), runs);
}
