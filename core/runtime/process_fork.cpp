/*
 * Counts process generations and registers the fork steps of each part with pthread_atfork; the
 * child of a fork advances the count through generation_fork_steps.
 */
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

// Only the child step is set; pthread_atfork takes the null before and in_parent steps as no
// handler.
const ForkSteps generation_fork_steps{.in_child = &next_generation};

std::uint64_t process_generation() { return generation.load(std::memory_order_relaxed); }

void watch_forks(std::initializer_list<ForkSteps> parts) {
    for (const ForkSteps& part : parts)
        if (const int error = pthread_atfork(part.before, part.in_parent, part.in_child); error != 0)
            throw std::runtime_error(std::string("cannot watch for a fork: ") + std::strerror(error));
}

}  // namespace sdk_core::runtime
