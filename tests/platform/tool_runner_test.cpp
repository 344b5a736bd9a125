/*
 * Checks what runTool returns and what it leaves running. The simpler tests pass short scripts to
 * /bin/sh and compare exit status and captured output. The tests about stopping write a tool
 * script that records a process id in a file, let a limit or the death of the caller end the run,
 * then poll /proc until the recorded process or its group is gone. A run cut short by a limit
 * gives status -1 and no output, and the timedOut and overflowed flags tell which limit it was.
 */
#include "platform/tool_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files.h"
#include "support/fixture_home.h"

namespace velmora::platform {
namespace {

using velmora::testing::FixtureHome;

// A full path is needed, since a bare "sh" is expected not to start.
const std::string kShell = "/bin/sh";

// The "sh" after the script fills $0, so the extra arguments start at $1 and "$@" holds exactly
// those. Without it the first extra would be taken as $0.
ToolOutput shell(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"-c", script, "sh"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runTool(kShell, args);
}

TEST(RunTool, CannotStartGivesMinusOneAndNoOutput) {
    FixtureHome home;
    home.write("not-executable", "#!/bin/sh\necho hi\n");
    // This script gets the execute bit below, so its start fails on the interpreter that does not
    // exist rather than on permissions.
    home.write("bad-interpreter", "#!/nonexistent/interpreter\necho hi\n");
    ::chmod(home.at("bad-interpreter").c_str(), 0755);
    home.dir("folder");

    // The last path shows that a name without a folder is not looked up in PATH.
    const std::string paths[] = {home.at("missing-tool"), home.at("not-executable"), home.at("bad-interpreter"),
                                 home.at("folder"), "", "sh"};
    for (const auto& path : paths) {
        auto out = runTool(path, {"anything"});
        EXPECT_EQ(out.status, -1) << path;
        EXPECT_EQ(out.output, "") << path;
    }
}

TEST(RunTool, PassesArgumentsExactlyWithoutAShell) {
    const std::vector<std::vector<std::string>> cases{
        {},
        {"plain"},
        {"with space", "  two  spaces  "},
        {"", "", "empty strings"},
        {"it's", "\"double\"", "back\\slash"},
        {"$HOME", "*", "`id`", "$(id)", "; echo injected"},
        {"line\nbreak", "tab\there"},
        {"caf\xc3\xa9", "-n", "--flag=value"},
    };
    for (const auto& arguments : cases) {
        // The brackets make empty arguments and boundaries visible: {"", "", "empty strings"} must
        // print "<><><empty strings>". With no arguments the loop in the script never runs and the
        // output is empty.
        std::string expected;
        for (const auto& a : arguments) expected += "<" + a + ">";
        auto out = shell("for a in \"$@\"; do printf '<%s>' \"$a\"; done", arguments);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.output, expected);
    }
}

TEST(RunTool, DiscardsStandardErrorAndPassesTheExitStatus) {
    struct Row {
        const char* script;
        int status;
        const char* output;
    };
    const Row rows[] = {
        {"exit 0", 0, ""},
        {"echo out; exit 1", 1, "out\n"},
        {"echo oops >&2; exit 4", 4, ""},
        {"echo only-errors >&2", 0, ""},
        {"printf a; echo b >&2; printf c; exit 42", 42, "ac"},
        {"exit 255", 255, ""},
    };
    for (const auto& row : rows) {
        auto out = shell(row.script);
        EXPECT_EQ(out.status, row.status) << row.script;
        EXPECT_EQ(out.output, row.output) << row.script;
    }
}

TEST(RunTool, ASignalDeathReportsTheSignalNumber) {
    // SIGTERM is 15, and the status is that number itself, not the 143 (128 + 15) a shell would
    // report. What was printed before the signal is kept.
    auto out = shell("printf partial; kill -TERM $$");
    EXPECT_EQ(out.status, 15);
    EXPECT_EQ(out.output, "partial");
}

TEST(RunTool, ReplacesInvalidUtf8) {
    // These three bytes are U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    struct Row {
        const char* printed;  // printf format, octal escapes
        std::string expected;
    };
    // The number of replacements follows where a sequence stops being possible. E2 82 is a valid
    // beginning cut off by "b", so it counts once. ED may not be followed by A0, so in ED A0 80
    // every byte is invalid by itself and counts once, giving three.
    const Row rows[] = {
        {"ok", "ok"},
        {"caf\\303\\251 \\342\\202\\254 \\360\\237\\230\\200", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\\377ok\\303", r + "ok" + r},
        {"a\\342\\202b", "a" + r + "b"},            // a truncated sequence is one replacement
        {"\\300\\257", r + r},                       // overlong encoding
        {"\\355\\240\\200", r + r + r},              // a surrogate
        {"\\364\\220\\200\\200", r + r + r + r},     // above U+10FFFF
        {"\\200\\277", r + r},                       // lone continuation bytes
    };
    for (const auto& row : rows) {
        // The text becomes printf's format string, so a row must not contain a percent sign.
        auto out = shell(std::string("printf '") + row.printed + "'");
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.output, row.expected) << row.printed;
    }
}

TEST(RunTool, ReadsLargeOutputToTheEndAndInheritsTheEnvironment) {
    auto big = shell("i=0; while [ $i -lt 20000 ]; do echo 0123456789012345678901234567890123456789; i=$((i+1)); done");
    EXPECT_EQ(big.status, 0);
    // Each line is 40 digits and a newline, so the total is 820,000 bytes. That is more than a
    // pipe holds by default on Linux, so the output must be read while the tool still runs.
    EXPECT_EQ(big.output.size(), 20000u * 41u);

    ::setenv("VELMORA_TOOL_RUNNER_PROBE", "from the parent", 1);
    auto env = shell("printf %s \"$VELMORA_TOOL_RUNNER_PROBE\"");
    ::unsetenv("VELMORA_TOOL_RUNNER_PROBE");
    EXPECT_EQ(env.output, "from the parent");

    // Input is empty rather than whatever this process reads from.
    auto cat = runTool("/bin/cat", {});
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.output, "");
}

// Processes of a group that have not ended (zombies waiting to be reaped count
// as ended).
std::vector<int> liveMembersOf(int group) {
    std::vector<int> members;
    DIR* proc = ::opendir("/proc");
    if (!proc) return members;
    while (const dirent* e = ::readdir(proc)) {
        // Names that do not start with a number, such as "self" or "..", give 0 and are skipped.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        // Any process may end while this looks: what cannot be read has ended.
        const auto read = readFile(AT_FDCWD, ("/proc/" + std::string(e->d_name) + "/stat").c_str(), {.limit = 4096});
        if (!read) continue;
        const std::string& text = *read;
        // "pid (name) state ppid pgrp ..."; the name may hold anything but ends at the last ")".
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        // The text after the name reads like " S 1 1234 ...": state, parent, group. The parent is
        // read just to get past it.
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        int ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        if (pgrp == group && state != 'Z' && state != 'X') members.push_back(pid);
    }
    ::closedir(proc);
    return members;
}

// A killed process ends as soon as the kernel gets to it; this waits for that,
// for a bounded while, without timing anything.
bool groupEnds(int group) {
    // A thousand rounds of 10 ms give a wait of at least ten seconds before the group counts as
    // left behind.
    for (int i = 0; i < 1000; ++i) {
        if (liveMembersOf(group).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The same for one process, whoever its parent has become.
bool processEnds(int pid) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        // A process that is gone leaves the text empty, so no ")" is found. The state stands two
        // characters after it: in "7 (sh) S" the bracket is at 5 and the state at 7, so at least
        // close + 3 = 8 characters are needed.
        if (close == std::string::npos || text.size() < close + 3) return true;
        const char state = text[close + 2];
        if (state == 'Z' || state == 'X') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RunTool, AToolThatDoesNotFinishIsStoppedWithItsWholeGroup) {
    FixtureHome home;
    const std::string pidFile = home.outside() + "/tool-pid";
    // Each tool first records its process id, which is also its group's id.
    const std::string record = "echo $$ > '" + pidFile + "'\n";
    // The flood flag says which limit must end the row: the output limit if set, otherwise the
    // deadline.
    struct Row {
        const char* label;
        std::string script;
        bool flood;
    };
    // A tool that exits with 0 still counts as unfinished while a child holds its output open,
    // which is why those rows also expect status -1.
    const Row rows[] = {
        {"never exits", record + "echo partial\nsleep 30\necho late\n", false},
        {"closes its output and sleeps", record + "echo partial\nexec >&-\nsleep 30\n", false},
        {"leaves a child holding the output", record + "sleep 30 &\necho partial\nexit 0\n", false},
        {"leaves a child that keeps writing", record + "(while :; do echo more; sleep 1; done) &\nexit 0\n", false},
        {"floods a gigabyte of lines",
         record + "yes 0123456789012345678901234567890123456789 | head -c 1000000000\n", true},
    };
    // The deadline is far below the 30 second sleeps, and the output limit of 1,048,576 bytes far
    // below the flood's 1,000,000,000.
    ToolLimits limits;
    limits.deadline = std::chrono::milliseconds(500);
    limits.maximumOutput = 1 << 20;
    // The rows share one pid file, which is removed first so that an id from the row before cannot
    // be read as this one's.
    for (const auto& row : rows) {
        ::unlink(pidFile.c_str());
        const std::string tool = home.outside() + "/tool";
        {
            // The temporary stream closes at the end of the statement. Linux refuses to execute a
            // file that is still open for writing.
            std::ofstream(tool) << "#!/bin/sh\n" << row.script;
        }
        ::chmod(tool.c_str(), 0755);
        const ToolOutput out = runTool(tool, {}, limits);
        EXPECT_EQ(out.status, -1) << row.label;
        EXPECT_EQ(out.output, "") << row.label;
        EXPECT_EQ(out.timedOut, !row.flood) << row.label;
        EXPECT_EQ(out.overflowed, row.flood) << row.label;
        std::ifstream in(pidFile);
        int group = 0;
        in >> group;
        // The group stays 0 if the tool recorded nothing, and the check below would then look at
        // the wrong group.
        ASSERT_GT(group, 0) << row.label;
        EXPECT_TRUE(groupEnds(group)) << row.label << ": left behind " << liveMembersOf(group).size();
    }
}

// What a tool starts in a session of its own has left the tool's group, but
// not its family: it is stopped with the tool. (A process whose parent has
// already gone and that left both group and session cannot be told apart
// from anyone else's without privileges.)
TEST(RunTool, WhatAToolStartsInASessionOfItsOwnIsStoppedWithIt) {
    FixtureHome home;
    const std::string pidFile = home.outside() + "/escaped-pid";
    // The single quotes leave $$ to the inner shell, whose group differs from the tool's after
    // setsid. The exec keeps that id, so the recorded process is the sleep itself.
    const std::string escape = "setsid sh -c 'echo $$ > \"" + pidFile + "\"; exec sleep 30'";
    struct Row {
        const char* label;
        std::string script;
    };
    // In the last row the dollars are escaped so that the innermost shell expands them, not the
    // one around it.
    const Row rows[] = {
        {"its own child", escape + " &\nsleep 30\n"},
        {"a grandchild whose parent still runs", "(" + escape + "; sleep 30) &\nsleep 30\n"},
        {"a child of that child", "setsid sh -c 'sh -c \"echo \\$\\$ > " + pidFile + "; exec sleep 30\" & sleep 30' &\nsleep 30\n"},
    };
    ToolLimits limits;
    // This must leave the nested shells time to record the id, yet end well before the sleeps do.
    limits.deadline = std::chrono::milliseconds(1000);
    for (const auto& row : rows) {
        ::unlink(pidFile.c_str());
        const std::string tool = home.outside() + "/tool";
        {
            std::ofstream(tool) << "#!/bin/sh\n" << row.script;
        }
        ::chmod(tool.c_str(), 0755);
        const ToolOutput out = runTool(tool, {}, limits);
        EXPECT_TRUE(out.timedOut) << row.label;
        std::ifstream in(pidFile);
        int escaped = 0;
        in >> escaped;
        ASSERT_GT(escaped, 0) << row.label;
        // The process is looked up by its own id, since a search of the tool's group would not
        // find it.
        EXPECT_TRUE(processEnds(escaped)) << row.label << ": left running";
    }
}

// A tool in a group of its own is not stopped with its caller's terminal
// group; it must not outlive a caller that quits or is killed mid-run.
TEST(RunTool, AToolDoesNotOutliveItsCaller) {
    FixtureHome home;
    const std::string pidFile = home.outside() + "/tool-pid";
    const std::string tool = home.outside() + "/tool";
    {
        std::ofstream(tool) << "#!/bin/sh\necho $$ > '" << pidFile << "'\nexec sleep 60\n";
    }
    ::chmod(tool.c_str(), 0755);
    const pid_t caller = ::fork();
    if (caller == 0) {
        // The child stays in this call until it is killed. Should the call return, _exit ends the
        // child before it can go on with the parent's tests.
        runTool(tool, {});
        ::_exit(0);
    }
    ASSERT_GT(caller, 0);
    int group = 0;
    // The file may be absent, or created but still empty, so reading is repeated until a positive
    // id appears.
    for (int i = 0; i < 1000 && group <= 0; ++i) {
        std::ifstream in(pidFile);
        in >> group;
        if (group <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(group, 0);
    ::kill(caller, SIGKILL);
    ::waitpid(caller, nullptr, 0);
    // SIGKILL cannot be caught, so the caller had no chance to stop the tool itself.
    EXPECT_TRUE(groupEnds(group)) << "left behind " << liveMembersOf(group).size();
}

TEST(RunTool, OutputUpToTheLimitIsKept) {
    ToolLimits limits;
    limits.maximumOutput = 100'000;
    // The zero bytes are turned into x, so the output is exactly 100,000 plain characters. One
    // more byte, as below, discards the whole output instead of cutting it to the limit.
    auto atLimit = runTool(kShell, {"-c", "head -c 100000 /dev/zero | tr '\\0' x"}, limits);
    EXPECT_EQ(atLimit.status, 0);
    EXPECT_EQ(atLimit.output, std::string(100'000, 'x'));
    EXPECT_FALSE(atLimit.overflowed);
    auto over = runTool(kShell, {"-c", "head -c 100001 /dev/zero | tr '\\0' x"}, limits);
    EXPECT_EQ(over.status, -1);
    EXPECT_EQ(over.output, "");
    EXPECT_TRUE(over.overflowed);
    EXPECT_FALSE(over.timedOut);
}

}  // namespace
}  // namespace velmora::platform
