/*
 * Runs real child processes through runTool and checks the status and output it returns. Most
 * tests go through the shell helper, which hands a small script to /bin/sh; others start a path
 * directly. Together they cover failed starts, exit codes and signals, exact passing of arguments,
 * repair of invalid UTF-8, large output, and what a child gets as environment and input.
 */
#include "scanner/tool_runner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "support/fixture_home.h"

namespace velmora::scanner {
namespace {

using velmora::testing::FixtureHome;

const std::string kShell = "/bin/sh";

ToolOutput shell(const std::string& script, std::vector<std::string> extra = {}) {
    // With -c, the first word after the script becomes $0. The extra "sh" fills that place, so
    // "$@" holds exactly the extra arguments.
    std::vector<std::string> args{"-c", script, "sh"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runTool(kShell, args);
}

TEST(RunTool, CannotStartGivesMinusOneAndNoOutput) {
    FixtureHome home;
    home.write("not-executable", "#!/bin/sh\necho hi\n");
    home.write("bad-interpreter", "#!/nonexistent/interpreter\necho hi\n");
    ::chmod(home.at("bad-interpreter").c_str(), 0755);
    home.dir("folder");

    // The bare "sh" fails as well: the path is used as it stands, with no search through PATH. The
    // file with the bad interpreter is made executable so that its interpreter is what stops it.
    const std::string paths[] = {home.at("missing-tool"), home.at("not-executable"), home.at("bad-interpreter"),
                                 home.at("folder"), "", "sh"};
    for (const auto& path : paths) {
        auto out = runTool(path, {"anything"});
        // A child's own exit 255 is reported as 255, so -1 stays reserved for a tool that did not
        // start.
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
        std::string expected;
        for (const auto& a : arguments) expected += "<" + a + ">";
        // The brackets show where each argument ends, so empty ones and inner spaces stay visible:
        // two empty strings print as <><>.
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
    auto out = shell("printf partial; kill -TERM $$");
    // SIGTERM is 15, and the plain number is reported, not the 128 + 15 = 143 a shell would give.
    // A tool that exits with 15 looks the same.
    EXPECT_EQ(out.status, 15);
    EXPECT_EQ(out.output, "partial");
}

TEST(RunTool, ReplacesInvalidUtf8) {
    const std::string r = "\xEF\xBF\xBD";
    struct Row {
        const char* printed;  // printf format, octal escapes
        std::string expected;
    };
    // A cut-off but valid beginning, such as E2 82, becomes one replacement. Bytes that cannot
    // begin or continue a valid sequence are replaced one by one, so the three-byte surrogate
    // gives three.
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
        // Single quotes keep the backslashes for printf to decode, so a row must not contain a
        // quote or a stray percent sign.
        auto out = shell(std::string("printf '") + row.printed + "'");
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.output, row.expected) << row.printed;
    }
}

TEST(RunTool, ReadsLargeOutputToTheEndAndInheritsTheEnvironment) {
    auto big = shell("i=0; while [ $i -lt 20000 ]; do echo 0123456789012345678901234567890123456789; i=$((i+1)); done");
    EXPECT_EQ(big.status, 0);
    // Each line is 40 digits and a newline, 820,000 bytes in total. That is more than a pipe
    // usually buffers, so the output has to be read while the child is still running.
    EXPECT_EQ(big.output.size(), 20000u * 41u);

    ::setenv("VELMORA_TOOL_RUNNER_PROBE", "from the parent", 1);
    auto env = shell("printf %s \"$VELMORA_TOOL_RUNNER_PROBE\"");
    ::unsetenv("VELMORA_TOOL_RUNNER_PROBE");
    EXPECT_EQ(env.output, "from the parent");

    // Input is empty rather than whatever this process reads from.
    auto cat = runTool("/bin/cat", {});
    // cat without arguments copies its input until the end, so it would hang here if it inherited
    // a terminal.
    EXPECT_EQ(cat.status, 0);
    EXPECT_EQ(cat.output, "");
}

}  // namespace
}  // namespace velmora::scanner
