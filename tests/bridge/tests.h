// The test objects of this folder, registered by each file.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

using TestFactory = std::function<std::unique_ptr<QObject>()>;

inline std::vector<TestFactory>& testObjects() {
    static std::vector<TestFactory> all;
    return all;
}

template <typename T>
struct RegisterTest {
    RegisterTest() { testObjects().push_back([] { return std::make_unique<T>(); }); }
};
