#include "transport/random_words.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "runtime/fork_gate.hpp"

namespace sdk_core::transport {

namespace {

// A call of RAND_bytes costs about as much for 4 bytes as for 1 KiB (it asks the system for the
// process id each time, to notice a fork: 3 us where system calls are slow), and every frame needs
// a mask: each thread keeps a store of words that one call fills.
struct RandomWordStore {
    std::array<std::uint32_t, 256> words{};
    std::size_t next = words.size();  // at the end: empty
};
thread_local RandomWordStore random_word_store;

// The forked child's one thread is the one that forked: its store holds words that the parent
// draws too. The child refills it from its own generator instead.
void forget_stored_words_in_child() { random_word_store.next = random_word_store.words.size(); }

// Ends the process, saying why on standard error, rather than failing the connection: Beast draws
// each key and mask through a generator that returns a word and cannot fail, inside its handshake
// and frame writes (an exception there ends the process through std::terminate, without a word);
// going on with a predictable key or mask is worse than sending none; and a generator with no bytes
// to give means the system has no entropy to give anything else either.
[[noreturn]] void end_process(const char* what, const char* why) {
    std::fprintf(stderr, "_dorvi_qev: %s (%s); ending the process\n", what, why);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

const runtime::ForkSteps random_words_fork_steps{.in_child = &forget_stored_words_in_child};

std::uint32_t random_word() {
    auto& store = random_word_store;
    if (store.next == store.words.size()) {
        const runtime::ForkGateSection section;  // the generator's locks: a fork waits for the draw
        if (RAND_bytes(reinterpret_cast<unsigned char*>(store.words.data()), sizeof store.words) != 1) {
            char text[256];
            ERR_error_string_n(ERR_get_error(), text, sizeof text);
            end_process("OpenSSL's random generator gave no bytes for a WebSocket key or mask", text);
        }
        store.next = 0;
    }
    return store.words[store.next++];
}

}  // namespace sdk_core::transport
