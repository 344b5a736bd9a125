// Runs the built velmora-cli with its standard streams where a test wants them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/system_root.h"

extern char** environ;

namespace velmora::testing {

struct CliResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;

    // The first line of standard error, without its line break.
    std::string firstErrorLine() const { return err.substr(0, err.find('\n')); }
};

struct CliStreams {
    std::string input = "/dev/null";
    // Standard output: captured when empty, else opened for writing (e.g. "/dev/full").
    std::string output;
    // Standard output as an open descriptor instead (the write end of a pipe, say).
    int outputFd = -1;
    // No standard output at all.
    bool closeOutput = false;
    // The language settings it runs with ("LANGUAGE=de"); none otherwise, so
    // that it speaks English whatever the machine's are.
    std::vector<std::string> language;
    // Other variables it runs with ("VELMORA_SYSTEM_ROOT=/elsewhere"), in
    // place of this process's own.
    std::vector<std::string> environment;
    // Another copy of the program to run instead of the one built.
    std::string program;
};

// This process's environment without its language settings, then
// `language`; each of `more` replaces the variable of its name.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& language,
                                                const std::vector<std::string>& more = {}) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = nameOf(entry);
        if (name == "LANGUAGE" || name == "LANG" || name.starts_with("LC_")) continue;
        if (std::any_of(more.begin(), more.end(), [&](const std::string& m) { return nameOf(m) == name; })) continue;
        out.push_back(entry);
    }
    out.insert(out.end(), language.begin(), language.end());
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

inline CliStreams outputTo(std::string path) {
    CliStreams s;
    s.output = std::move(path);
    return s;
}
inline CliStreams outputToFd(int fd) {
    CliStreams s;
    s.outputFd = fd;
    return s;
}
inline CliStreams noOutput() {
    CliStreams s;
    s.closeOutput = true;
    return s;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `scratch` is a folder for the captured streams (outside the home under test).
inline CliResult runCli(const std::string& scratch, std::vector<std::string> args, const CliStreams& streams = {}) {
    const std::string outPath = scratch + "/cli-stdout";
    const std::string errPath = scratch + "/cli-stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, streams.input.c_str(), O_RDONLY, 0);
    if (streams.closeOutput) {
        posix_spawn_file_actions_addclose(&actions, 1);
    } else if (streams.outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, streams.outputFd, 1);
    } else {
        const std::string& out = streams.output.empty() ? outPath : streams.output;
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string program = streams.program.empty() ? std::string(VELMORA_CLI_PATH) : streams.program;
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    CliResult run;
    std::remove(outPath.c_str());
    pid_t pid = 0;
    std::vector<std::string> env = environmentWith(streams.language, streams.environment);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int wstatus = 0;
        ::waitpid(pid, &wstatus, 0);
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

}  // namespace velmora::testing
