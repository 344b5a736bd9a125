// The scan's progress line: drawn on a terminal only, at most ten times a
// second, and gone when the scan is.
#include "cli/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "cli/cli_run.h"
#include "support/fixture_home.h"

namespace velmora::cli {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressLine::Clock;

struct Frames {
    std::vector<std::string> texts;
    std::vector<Clock::duration> times;
};

TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndErasesItself) {
    Clock::time_point now{};
    Frames frames;
    {
        ProgressLine line(
            [&](std::string_view text) {
                frames.texts.emplace_back(text);
                frames.times.push_back(now.time_since_epoch());
            },
            [&] { return now; }, 80);
        line.stage("Reading app caches");  // the first stage shows at once
        ASSERT_EQ(frames.texts.size(), 1u);
        EXPECT_EQ(frames.texts[0], "\rReading app caches\x1B[K");

        line.counts().folders = 1204;
        line.counts().files = 9310;
        line.counts().bytes = 1'234'567'890;
        now += 40ms;
        line.stage("Reading logs");  // too soon after the last one
        EXPECT_EQ(frames.texts.size(), 1u);
        now += 60ms;
        line.stage("Reading logs");
        ASSERT_EQ(frames.texts.size(), 2u);
        EXPECT_EQ(frames.texts[1], "\rReading logs: 1,204 folders, 9,310 files, 1.23 GB\x1B[K");

        // A stage a millisecond for two seconds: twenty drawings, a tenth of a second apart.
        for (int ms = 1; ms <= 2000; ++ms) {
            now += 1ms;
            line.counts().files += 1;
            line.stage("Finding very large files");
        }
        EXPECT_EQ(frames.texts.size(), 2u + 20u);
        for (std::size_t i = 1; i < frames.times.size(); ++i) EXPECT_GE(frames.times[i] - frames.times[i - 1], 100ms);
    }
    // Destroyed: back to the start of the line, cleared; nothing after that.
    EXPECT_EQ(frames.texts.back(), "\r\x1B[K");
    for (std::size_t i = 0; i + 1 < frames.texts.size(); ++i) EXPECT_EQ(frames.texts[i].find('\n'), std::string::npos);
}

TEST(ProgressLine, NothingDrawnNothingErased) {
    std::vector<std::string> texts;
    Clock::time_point now{};
    ProgressLine line([&](std::string_view text) { texts.emplace_back(text); }, [&] { return now; }, 80);
    line.finish();
    line.stage("Reading logs");  // after the end: nothing
    EXPECT_TRUE(texts.empty());
}

TEST(ProgressText, FitsTheTerminalWidth) {
    EXPECT_EQ(progressText("Reading logs", 0, 0, 0, 80), "Reading logs");
    EXPECT_EQ(progressText("Reading logs", 1, 1, 4096, 80), "Reading logs: 1 folder, 1 file, 4 KB");
    EXPECT_EQ(progressText("Reading logs", 1'234'567, 12, 0, 80), "Reading logs: 1,234,567 folders, 12 files, Zero KB");
    EXPECT_EQ(progressText("Reading logs", 10, 20, 4096, 19), "Reading logs: 10 fo");
}

// The stage is text like any other: it cannot steer the terminal it is drawn on.
TEST(ProgressText, TheStageIsInertText) {
    const std::string stage = "Reading \x1B[2J\xC2\x9B\x9B\xE2\x80\xAE\nlogs";
    EXPECT_EQ(progressText(stage, 0, 0, 0, 80), "Reading ?[2J????logs");
    std::vector<std::string> texts;
    Clock::time_point now{};
    {
        ProgressLine line([&](std::string_view text) { texts.emplace_back(text); }, [&] { return now; }, 80);
        line.stage(stage);
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "\rReading ?[2J????logs\x1B[K");
}

// Runs the companion with standard error on a terminal and standard output in
// a file; returns what reached the terminal.
std::string onTerminal(const testing::FixtureHome& home, std::vector<std::string> args, int* status) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    const std::string out = home.outside() + "/terminal-stdout";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(slave, STDERR_FILENO);
        const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(file, STDOUT_FILENO);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        ::close(master);
        std::vector<char*> argv;
        std::string path = VELMORA_CLI_PATH;
        argv.push_back(path.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        _exit(127);
    }
    ::close(slave);
    std::string seen;
    char buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 60'000) <= 0) break;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has gone
        seen.append(buf, static_cast<std::size_t>(n));
    }
    ::close(master);
    int st = 0;
    ::waitpid(pid, &st, 0);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return seen;
}

TEST(ProgressOnATerminal, OneLineThatIsGoneWhenTheScanEnds) {
    testing::FixtureHome home;
    home.file(".cache/thumbnails/large/a.png", 1'100'000);
    std::ofstream(home.outside() + "/apps.json") << "[]";
    const std::vector<std::string> base{"scan", "--home", home.path(), "--apps", home.outside() + "/apps.json",
                                        "--layout", "linux"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = base;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };

    int status = -1;
    const std::string shown = onTerminal(home, base, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.rfind("\rReading app caches", 0), 0u) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;  // redrawn in place, never a new line
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1B[K") << shown;
    // The result itself is untouched by it.
    EXPECT_EQ(testing::readFile(home.outside() + "/terminal-stdout").rfind("Safe to clear\n", 0), 0u);

    for (const char* quiet : {"--quiet", "-q", "--json"}) {
        EXPECT_EQ(onTerminal(home, with({quiet}), &status), "") << quiet;
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
}  // namespace velmora::cli
