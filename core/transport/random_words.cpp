#include "transport/random_words.hpp"

#include <openssl/err.h>
#include <openssl/rand.h>
#include <pthread.h>

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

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

}  // namespace

std::uint32_t random_word() {
    static const bool fork_watched = pthread_atfork(nullptr, nullptr, forget_stored_words_in_child) == 0;
    if (!fork_watched) throw std::runtime_error("random words: cannot watch for a fork");
    auto& store = random_word_store;
    if (store.next == store.words.size()) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(store.words.data()), sizeof store.words) != 1) {
            char text[256];
            ERR_error_string_n(ERR_get_error(), text, sizeof text);
            ERR_clear_error();
            throw std::runtime_error(std::string("random words: OpenSSL has none: ") + text);
        }
        store.next = 0;
    }
    return store.words[store.next++];
}

}  // namespace sdk_core::transport
