// The programs a test starts (velmora-cli, velmora-shot) read the system's
// places outside the home folder in an empty tree of the test program's own.
// The machine's /tmp holds the fixture homes of other tests running beside
// this one: walking it would hold their folders open while they clean, and
// their items would read as blocked.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace velmora::testing {

class OwnSystemRoot {
public:
    OwnSystemRoot() {
        std::string text = (std::filesystem::temp_directory_path() / "velmora-system-XXXXXX").string();
        if (::mkdtemp(text.data()) == nullptr) return;
        path_ = text;
        ::setenv("VELMORA_SYSTEM_ROOT", path_.c_str(), 1);
    }
    ~OwnSystemRoot() {
        if (path_.empty() || ::getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    OwnSystemRoot(const OwnSystemRoot&) = delete;
    OwnSystemRoot& operator=(const OwnSystemRoot&) = delete;

private:
    std::string path_;
    pid_t owner_ = ::getpid();
};

// One per test program, made before any test runs.
inline OwnSystemRoot ownSystemRoot;

}  // namespace velmora::testing
