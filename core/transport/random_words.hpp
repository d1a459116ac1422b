#pragma once
// Random 32-bit words for the WebSocket client: the Sec-WebSocket-Key of each handshake (four
// words) and the mask of each frame it sends. Beast draws them from here (beast_library.cpp).
#include <cstdint>

namespace sdk_core::transport {

// A word of OpenSSL's generator, which seeds itself from the system and reseeds after a fork.
// Any thread may call it. Throws std::runtime_error when OpenSSL has no random bytes to give (the
// system gave it no entropy): no weaker source stands in, a predictable mask is worse than none.
std::uint32_t random_word();

}  // namespace sdk_core::transport
