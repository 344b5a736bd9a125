#include "platform/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <system_error>

namespace velmora::platform {
namespace {

// The stack size of the calling thread as the system reports it.
std::size_t currentStackSize() {
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return 0;
    std::size_t size = 0;
    ::pthread_attr_getstacksize(&attributes, &size);
    ::pthread_attr_destroy(&attributes);
    return size;
}

TEST(RunWithStack, RunsOnAThreadOfItsOwnWithTheStackAskedFor) {
    // Sizes no default gives, so a run on the calling thread cannot pass.
    for (std::size_t bytes : {std::size_t{3} << 20, std::size_t{5} << 20, kWorkStackBytes}) {
        const pthread_t caller = ::pthread_self();
        bool ran = false;
        bool elsewhere = false;
        std::size_t seen = 0;
        runWithStack(bytes, [&] {
            ran = true;
            elsewhere = !::pthread_equal(::pthread_self(), caller);
            seen = currentStackSize();
        });
        EXPECT_TRUE(ran) << bytes;
        EXPECT_TRUE(elsewhere) << bytes;
        EXPECT_EQ(seen, bytes);
    }
}

TEST(RunWithStack, WhatTheWorkThrowsReachesTheCaller) {
    EXPECT_THROW(runWithStack(kWorkStackBytes, [] { throw std::invalid_argument("bad"); }), std::invalid_argument);
    // A stack smaller than any thread can have is refused before anything runs.
    bool ran = false;
    EXPECT_THROW(runWithStack(1, [&] { ran = true; }), std::system_error);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velmora::platform
