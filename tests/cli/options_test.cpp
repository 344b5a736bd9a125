// The helpers the command-line programs share, in process.
#include "cli/options.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <mutex>
#include <utility>

#include "platform/threads.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

namespace velmora::cli {
namespace {

// Where the engine was when it asked the platform something.
struct Asked {
    bool onCallersThread = false;
    std::size_t stackBytes = 0;
};

// A platform that notes the thread and its stack each time the engine asks
// for the running applications (first thing a scan does) or the trash (what
// both a scan and a clean's safety check ask).
class WatchedPlatform : public testing::FakePlatform {
public:
    using FakePlatform::FakePlatform;

    std::vector<platform::ProcessApp> runningApplications() const override {
        note();
        return FakePlatform::runningApplications();
    }
    const std::string& trashRelative() const override {
        note();
        return FakePlatform::trashRelative();
    }

    std::vector<Asked> takeAsked() {
        std::lock_guard lock(mutex_);
        return std::exchange(asked_, {});
    }

private:
    void note() const {
        Asked asked;
        asked.onCallersThread = ::pthread_equal(::pthread_self(), caller_);
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            ::pthread_attr_getstacksize(&attributes, &asked.stackBytes);
            ::pthread_attr_destroy(&attributes);
        }
        std::lock_guard lock(mutex_);
        asked_.push_back(asked);
    }

    const pthread_t caller_ = ::pthread_self();
    mutable std::mutex mutex_;
    mutable std::vector<Asked> asked_;
};

void expectAllOnTheWorkStack(const std::vector<Asked>& asked, const char* what) {
    ASSERT_FALSE(asked.empty()) << what;
    for (const auto& a : asked) {
        EXPECT_FALSE(a.onCallersThread) << what;
        EXPECT_EQ(a.stackBytes, platform::kWorkStackBytes) << what;
    }
}

TEST(CompanionWork, ScanAndCleanRunOnAThreadWithTheWorkStack) {
    testing::FixtureHome home;
    const std::string old = home.file("Library/Caches/com.example.app/blob", 2'000'000);
    WatchedPlatform platform(home.path());
    platform.takeAsked();

    CommonOptions options;
    options.profile = &macosProfile();  // a Mac home folder
    const ScanOutput scanned = scanWithProgress(options, platform);
    expectAllOnTheWorkStack(platform.takeAsked(), "scan");
    ASSERT_EQ(scanned.categories.size(), 1u);
    ASSERT_EQ(scanned.categories[0].items.size(), 1u);

    cleaner::CleanSession session(macosProfile(), scanned.categories);
    ASSERT_FALSE(session.choose({.preselected = true}));
    const CleanResult cleaned = cleanSession(platform, session);
    expectAllOnTheWorkStack(platform.takeAsked(), "clean");
    EXPECT_TRUE(cleaned.failures.empty());
    EXPECT_FALSE(testing::exists(old));
}

}  // namespace
}  // namespace velmora::cli
