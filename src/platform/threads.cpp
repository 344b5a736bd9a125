/*
 * Runs a callable on a new pthread with the requested stack size and blocks until it ends, passing
 * any exception back through a Task that both threads share.
 */
#include "platform/threads.h"

#include <pthread.h>

#include <exception>
#include <system_error>

namespace velmora::platform {

namespace {

struct Task {
    const std::function<void()>* work;
    std::exception_ptr thrown;
};

void* runTask(void* argument) {
    auto* task = static_cast<Task*>(argument);
    try {
        (*task->work)();
    } catch (...) {
        task->thrown = std::current_exception();
    }
    return nullptr;
}

class ThreadAttributes {
public:
    ThreadAttributes() {
        // Pthread calls return their error number instead of setting errno. Throwing here skips
        // the destructor, so only initialised attributes are destroyed.
        if (int e = ::pthread_attr_init(&attributes_)) throw std::system_error(e, std::generic_category());
    }
    ~ThreadAttributes() { ::pthread_attr_destroy(&attributes_); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    pthread_attr_t* get() { return &attributes_; }

private:
    pthread_attr_t attributes_;
};

}  // namespace

void runWithStack(std::size_t bytes, const std::function<void()>& work) {
    ThreadAttributes attributes;
    if (int e = ::pthread_attr_setstacksize(attributes.get(), bytes))
        throw std::system_error(e, std::generic_category(), "stack size");
    // The new thread holds a pointer into this stack frame, so the join must come before this
    // function leaves. It also makes the write to thrown visible to the check after it.
    Task task{&work, nullptr};
    pthread_t thread;
    if (int e = ::pthread_create(&thread, attributes.get(), runTask, &task))
        throw std::system_error(e, std::generic_category(), "starting a thread");
    ::pthread_join(thread, nullptr);
    if (task.thrown) std::rethrow_exception(task.thrown);
}

}  // namespace velmora::platform
