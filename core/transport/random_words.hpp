#pragma once
// Random 32-bit words for the WebSocket client: the Sec-WebSocket-Key of each handshake (four
// words) and the mask of each frame it sends. Beast draws them from here (beast_library.cpp).
#include <cstdint>

#include "runtime/process_fork.hpp"

namespace sdk_core::transport {

// A forked child's one thread forgets the words it holds in store: its parent draws them too.
extern const runtime::ForkSteps random_words_fork_steps;

// A word of OpenSSL's generator, which seeds itself from the system and reseeds after a fork.
// Any thread may call it. When OpenSSL has no random bytes to give (the system gave it no entropy)
// it ends the process with std::abort, after a line on standard error that says why: no weaker
// source stands in, a predictable key or mask is worse than none, and Beast's generator, which
// calls it, has no way to fail a connection (random_words.cpp).
std::uint32_t random_word();

}  // namespace sdk_core::transport
