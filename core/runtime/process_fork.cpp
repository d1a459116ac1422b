#include "runtime/process_fork.hpp"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sdk_core::runtime {

namespace {

std::atomic<std::uint64_t> generation{0};

void next_generation() { generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

std::uint64_t process_generation() {
    // Watched from the first stamp on: an object stamped before that does not exist.
    static const bool watched = (watch_forks(nullptr, nullptr, &next_generation), true);
    (void)watched;
    return generation.load(std::memory_order_relaxed);
}

void watch_forks(void (*before)(), void (*in_parent)(), void (*in_child)()) {
    if (const int error = pthread_atfork(before, in_parent, in_child); error != 0)
        throw std::runtime_error(std::string("cannot watch for a fork: ") + std::strerror(error));
}

}  // namespace sdk_core::runtime
