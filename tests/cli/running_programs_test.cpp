// What runs beside a scan, as the command line tells it: applications named
// in the language spoken (JSON keeps their own untranslated names), a script
// by its script, and Velmora never standing in its own way. Each test starts
// real processes that hold something in a fixture home.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "cli/cli_run.h"
#include "support/fixture_home.h"

namespace velmora::testing {
namespace {

const std::string kOpen = " is open \xE2\x80\x94 quit it to include this";
const std::string kOpenFr = " est ouvert \xE2\x80\x94 quittez-le pour inclure ceci";

// A process started for a test, ended with it.
class Process {
public:
    // Runs `argv` in `folder` with this environment and `more`, its standard
    // streams on /dev/null unless `terminal` is a pseudo-terminal's name;
    // returns once /proc shows it running `program`.
    Process(const std::string& program, std::vector<std::string> argv, const std::string& folder,
            const std::vector<std::string>& more = {}, const std::string& terminal = {}) {
        std::vector<std::string> env = environmentWith({}, more);
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int in = ::open(terminal.empty() ? "/dev/null" : terminal.c_str(), O_RDWR);
            if (in < 0 || ::chdir(folder.c_str()) != 0) ::_exit(125);
            for (int fd : {0, 1, 2}) ::dup2(in, fd);
            ::execve(program.c_str(), args.data(), envp.data());
            ::_exit(127);
        }
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        const std::string real = std::filesystem::canonical(program).string();
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (std::filesystem::read_symlink(exe, ec) == real) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Process() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Waits until it holds `path` open (a file descriptor leads to it).
    bool awaitOpen(const std::string& path) const {
        const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
        for (int i = 0; i < 1000; ++i) {
            std::error_code ec;
            for (const auto& fd : std::filesystem::directory_iterator(fds, ec))
                if (std::filesystem::read_symlink(fd.path(), ec) == path) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

std::string copyOf(const std::string& from, const std::string& to) {
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to);
    std::filesystem::permissions(to, std::filesystem::perms::owner_all);
    return to;
}

// The line of a scan's or a plan's text that shows `place` ("~/.cache/x", not "~/.cache/x/y").
std::string lineOf(const std::string& text, const std::string& place) {
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        const auto shown = line.find("  " + place);
        if (shown == std::string::npos) continue;
        const std::size_t after = shown + 2 + place.size();
        if (after == line.size() || line[after] == ' ') return line;
    }
    return {};
}

// The item of a scan's JSON at `path`.
nlohmann::json itemAt(const std::string& json, const std::string& path) {
    const nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded()) return nullptr;
    for (const auto& c : doc["categories"])
        for (const auto& item : c["items"])
            if (item["url"] == path) return item;
    return nullptr;
}

// The programs' desktop entries are the fixture's alone, never the machine's.
CliStreams withoutMachineEntries(const FixtureHome& home) {
    CliStreams streams;
    streams.environment = {"XDG_DATA_DIRS=" + home.outside() + "/none"};
    return streams;
}

// Chromium's entry in French besides its own name, a Flatpak app of the home
// and one of everyone's, each with a cache; nothing of the machine's own
// entries is read.
class NamedApps : public ::testing::Test {
protected:
    void SetUp() override {
        system = home.outside() + "/system";
        std::filesystem::create_directories(system);
        browser = home.outside() + "/bin/velmora-test-chromium";
        copyOf("/bin/sleep", browser);
        entry(home.at(".local/share/applications/chromium.desktop"), "Chromium Web Browser",
              "Navigateur Web Chromium", "Exec=" + browser + " %U\nStartupWMClass=chromium\n");
        entry(home.at(".local/share/flatpak/exports/share/applications/org.example.Notes.desktop"), "Notes",
              "Bloc-notes", "Exec=flatpak run org.example.Notes\n");
        entry(system + "/var/lib/flatpak/exports/share/applications/org.gnome.Maps.desktop", "Maps", "Cartes",
              "Exec=flatpak run org.gnome.Maps\n");
        home.file(".cache/chromium/data", 1'300'000);
        home.file(".config/chromium/Default/Cache/data", 1'200'000);
        home.file(".var/app/org.example.Notes/cache/data", 1'100'000);
        home.file(".var/app/org.gnome.Maps/cache/data", 1'400'000);
        // Both installed, for the user and for everyone: their folders are no leftovers.
        home.dir(".local/share/flatpak/app/org.example.Notes");
        home.dir(".local/share/flatpak/repo");
        std::filesystem::create_directories(system + "/var/lib/flatpak/app/org.gnome.Maps");
        std::filesystem::create_directories(system + "/var/lib/flatpak/repo");
    }
    static void entry(const std::string& path, const std::string& name, const std::string& french,
                      const std::string& more) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nName[fr]=" << french
                            << "\n" << more;
    }
    CliResult run(std::vector<std::string> args, std::vector<std::string> language) const {
        args.insert(args.end(), {"--home", home.path(), "--layout", "linux"});
        CliStreams streams;
        streams.language = std::move(language);
        streams.environment = {"VELMORA_SYSTEM_ROOT=" + system, "XDG_DATA_DIRS=" + home.outside() + "/none"};
        return runCli(home.outside(), std::move(args), streams);
    }
    FixtureHome home;
    std::string system, browser;
};

// Every name a desktop entry gives is in the language the session asks for,
// the first of LANGUAGE's that the entry has, else the messages locale's: the
// scan, the plan of a dry run and the reason a program's cache is blocked.
TEST_F(NamedApps, InTheLanguageSpokenAndTheirOwnInJson) {
    const std::vector<std::string> english{"Chromium Web Browser", "Notes", "Maps"};
    const std::vector<std::string> french{"Navigateur Web Chromium", "Bloc-notes", "Cartes"};
    struct Row {
        std::vector<std::string> language;
        std::vector<std::string> names;
        std::optional<std::string> open;  // how the reason ends, in the texts' language
    };
    const Row rows[] = {
        {{}, english, kOpen},
        {{"LANG=en_US.UTF-8", "LANGUAGE=fr"}, french, kOpenFr},
        {{"LANG=fr_FR.UTF-8"}, french, kOpenFr},
        {{"LC_MESSAGES=fr_CA.UTF-8"}, french, kOpenFr},
        // German texts; the entries have no German name, but a French one.
        {{"LANGUAGE=de:fr"}, french, std::nullopt},
        {{"LANG=de_DE.UTF-8"}, english, std::nullopt},
    };
    const std::vector<std::string> places{"~/.cache/chromium", "~/.var/app/org.example.Notes/cache",
                                          "~/.var/app/org.gnome.Maps/cache"};
    // The browser runs and holds its cache: the reason names it as the entry does.
    const Process running(browser, {browser, "60"}, home.at(".cache/chromium"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language.empty() ? std::string("no language") : row.language.back());
        const CliResult scan = run({"scan"}, row.language);
        ASSERT_EQ(scan.status, 0) << scan.err;
        for (std::size_t i = 0; i < places.size(); ++i)
            EXPECT_NE(lineOf(scan.out, places[i]).find("  " + row.names[i] + "  "), std::string::npos) << scan.out;
        EXPECT_NE(lineOf(scan.out, "~/.config/chromium/Default/Cache").find(row.names[0] + " \xC2\xB7 Default"),
                  std::string::npos)
            << scan.out;
        if (row.open) {
            EXPECT_NE(lineOf(scan.out, places[0]).find("(" + row.names[0] + *row.open + ")"), std::string::npos)
                << scan.out;
        }

        const CliResult plan = run({"clean", "--preselected", "--dry-run"}, row.language);
        ASSERT_EQ(plan.status, 0) << plan.err;
        EXPECT_NE(lineOf(plan.out, places[1]).find("  " + row.names[1] + "  "), std::string::npos) << plan.out;
        EXPECT_NE(lineOf(plan.out, places[0]).find("  " + row.names[0] + "  "), std::string::npos) << plan.out;

        const CliResult json = run({"scan", "--json"}, row.language);
        ASSERT_EQ(json.status, 0) << json.err;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const auto item = itemAt(json.out, home.path() + places[i].substr(1));
            ASSERT_TRUE(item.is_object()) << places[i];
            EXPECT_EQ(item["name"], english[i]);
        }
        EXPECT_EQ(itemAt(json.out, home.at(".cache/chromium"))["blockedReason"], english[0] + kOpen);
    }
}

// Another window or command line of Velmora at work, even one stopped in the
// middle of a clean with its working folder in an item, blocks nothing; a
// program that only has one of their names blocks like any other.
TEST(VelmoraProcesses, NeverBlockEachOther) {
    FixtureHome home;
    home.file(".cache/thumbnails/a.png", 1'300'000);
    home.file(".cache/fontconfig/b", 1'200'000);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal to answer a clean's question on here";
    const std::string terminal = ::ptsname(master);

    // The first asks whether to clean, and waits for the answer.
    const Process first(VELMORA_CLI_PATH,
                        {"velmora-cli", "clean", "--preselected", "--home", home.path(), "--layout", "linux"},
                        home.at(".cache/thumbnails"), {}, terminal);
    std::string said;
    for (int i = 0; i < 3000 && said.find("[y/N]") == std::string::npos; ++i) {
        char buffer[512];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(said.find("[y/N]"), std::string::npos) << said;
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(first.pid(), &status, WUNTRACED), first.pid());
    ASSERT_TRUE(WIFSTOPPED(status));

    // A program of another folder by the same name.
    const std::string impostor = copyOf("/bin/sleep", home.outside() + "/elsewhere/velmora-cli");
    const Process other(impostor, {impostor, "60"}, home.at(".cache/fontconfig"));

    const CliResult scan = runCli(home.outside(), {"scan", "--json", "--home", home.path(), "--layout", "linux"},
                                  withoutMachineEntries(home));
    ASSERT_EQ(scan.status, 0) << scan.err;
    const auto thumbnails = itemAt(scan.out, home.at(".cache/thumbnails"));
    ASSERT_TRUE(thumbnails.is_object()) << scan.out;
    EXPECT_EQ(thumbnails["blockedReason"], nullptr);
    EXPECT_EQ(thumbnails["selected"], true);
    const auto fontconfig = itemAt(scan.out, home.at(".cache/fontconfig"));
    ASSERT_TRUE(fontconfig.is_object()) << scan.out;
    EXPECT_EQ(fontconfig["blockedReason"], "velmora-cli" + kOpen);
    ::close(master);
}

// A log a Python script writes is blocked under the script's name, found from
// the script's working folder, not under its interpreter's ("python3.11").
TEST(ScriptNames, ALogHeldByAPythonScriptNamesTheScript) {
    const std::string python = "/usr/bin/python3";
    if (::access(python.c_str(), X_OK) != 0) GTEST_SKIP() << "python3 is not installed here";
    FixtureHome home;
    const std::string log = home.file(".local/state/synchro/synchro.log", 300'000);
    home.write("bin/synchro.py", "import os, time\nlog = open(os.environ['SYNCHRO_LOG'], 'a')\ntime.sleep(60)\n");
    const Process script(python, {"python3", "-u", "synchro.py"}, home.at("bin"), {"SYNCHRO_LOG=" + log});
    ASSERT_TRUE(script.awaitOpen(log));

    const CliResult json = runCli(home.outside(), {"scan", "--json", "--home", home.path(), "--layout", "linux"},
                                  withoutMachineEntries(home));
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(itemAt(json.out, log)["blockedReason"], "synchro" + kOpen);
    CliStreams french = withoutMachineEntries(home);
    french.language = {"LANG=fr_FR.UTF-8"};
    const CliResult text = runCli(home.outside(), {"scan", "--home", home.path(), "--layout", "linux"}, french);
    EXPECT_NE(lineOf(text.out, "~/.local/state/synchro/synchro.log").find("(synchro" + kOpenFr + ")"),
              std::string::npos)
        << text.out;
}

}  // namespace
}  // namespace velmora::testing
