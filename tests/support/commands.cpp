/*
 * Starts external programs with a controlled environment and collects what they print, and
 * measures disk use by parsing the output of du. Both du helpers first check that the tool exists,
 * then build an argument list and hand it to the shared spawning routine. The one for a total goes
 * through runCommand, which accepts only exit status 0, while the per-path one reads the status
 * itself. Failures to start or finish come back as an empty optional.
 */
#include "support/commands.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

namespace velmora::testing {

bool hasCommand(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    // The bound includes folders.size(), so the step past the last colon ends the loop. Empty
    // entries are skipped by end > at: in "/bin::/usr/bin" the second round has at = end = 5 and
    // moves on to 6.
    for (std::size_t at = 0; at <= folders.size();) {
        std::size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(at, end - at) + "/" + name;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

namespace {

// Runs `argv` as runCommand says; its standard output and exit status, or
// nothing when it could not start or was ended by a signal.
std::optional<std::pair<std::string, int>> runCapturing(const std::vector<std::string>& argv, const std::string& folder,
                                                        const std::string& home,
                                                        const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Later writes win: HOME replaces the inherited value, and an entry in env replaces both.
    vars["HOME"] = home;
    for (const auto& [key, value] : env) vars[key] = value;
    std::vector<std::string> envText;
    for (const auto& [key, value] : vars) envText.push_back(key + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once envText is full, because a growing vector may move its strings
    // and leave earlier pointers dangling.
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the started program; the copy that dup2
    // puts on descriptor 1 stays open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The folder changes in the child alone, so the test process keeps its own working directory.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string out;
    if (started == 0) {
        char buffer[4096];
        ssize_t n;
        // Reading runs to end of file before waitpid, since a child that fills the pipe would
        // block and never exit. End of file can come only because the parent has closed its own
        // write end.
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (started != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return std::nullopt;
    return std::pair{std::move(out), WEXITSTATUS(status)};
}

}  // namespace

std::optional<std::string> runCommand(const std::vector<std::string>& argv, const std::string& folder,
                                      const std::string& home, const std::map<std::string, std::string>& env) {
    auto ran = runCapturing(argv, folder, home, env);
    if (!ran || ran->second != 0) return std::nullopt;
    return std::move(ran->first);
}

std::optional<std::int64_t> duBytes(const std::vector<std::string>& paths, const std::vector<std::string>& options) {
    if (!hasCommand("du")) return std::nullopt;
    std::vector<std::string> argv{"du", "-scB1"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), paths.begin(), paths.end());
    const auto out = runCommand(argv, "/", "/");
    if (!out || out->size() < 2) return std::nullopt;
    // The last line is the total: "BYTES\ttotal".
    const std::size_t last = out->rfind('\n', out->size() - 2);
    // For "4096\t/a\n4096\ttotal\n" the search starts before the final newline and finds the one
    // at 7, so parsing begins at 8 and stoll stops at the tab, giving 4096.
    return std::stoll(out->substr(last == std::string::npos ? 0 : last + 1));
}

std::optional<std::vector<std::int64_t>> duEach(const std::vector<std::string>& paths,
                                                const std::vector<std::string>& options) {
    if (!hasCommand("du")) return std::nullopt;
    std::vector<std::string> argv{"du", "-sB1"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("--");
    argv.insert(argv.end(), paths.begin(), paths.end());
    // 1 is du's answer where some folder could not be read: it still counts the rest.
    const auto ran = runCapturing(argv, "/", "/", {});
    if (!ran || ran->second > 1) return std::nullopt;
    std::vector<std::int64_t> out;
    for (std::size_t at = 0; at < ran->first.size();) {
        std::size_t end = ran->first.find('\n', at);
        if (end == std::string::npos) end = ran->first.size();
        out.push_back(std::stoll(ran->first.substr(at, end - at)));
        at = end + 1;
    }
    // Results are matched to paths by position, so a differing number of lines makes the whole
    // answer unusable.
    if (out.size() != paths.size()) return std::nullopt;
    return out;
}

}  // namespace velmora::testing
