// Beast's own compiled code, built once for everything that links sdk_core (which defines
// BOOST_BEAST_SEPARATE_COMPILATION for all of them): the parts that boost/beast/src.hpp lists, less
// its test stream and its random generator, which is replaced below.
//
// Beast draws each Sec-WebSocket-Key (always from its "secure" generator) and each frame mask from
// a ChaCha20 per thread whose block counter moves on only every 16 blocks (Boost 1.81): the same
// 16 words come back 16 times over. One thread's 64 handshakes sent 8 distinct keys, and a
// connection's masks repeat every 16 frames. No option reaches the key, and the stream's other
// generator (secure_prng(false)) is a PCG, whose masks can be predicted from those seen before.
// Both go through detail::make_prng, which is defined here to hand out OpenSSL's words.
#define BOOST_BEAST_SOURCE

#include <boost/beast/core/detail/config.hpp>

#if defined(BOOST_BEAST_HEADER_ONLY)
#error Beast is compiled here only when BOOST_BEAST_SEPARATE_COMPILATION is defined for sdk_core
#endif

#include <boost/beast/version.hpp>

// The generator below replaces Beast internals as Beast 345 (Boost 1.81) has them; the build takes
// any newer Boost, whose Beast may declare them otherwise or draw its words elsewhere.
#if BOOST_BEAST_VERSION != 345
#error This Beast is not the one of Boost 1.81 (BOOST_BEAST_VERSION 345). Re-read its websocket/detail/prng.hpp
#error and prng.ipp: do make_prng(bool) and prng_seed(std::seed_seq*) keep their signatures, and is make_prng
#error still where every Sec-WebSocket-Key and frame mask is drawn? Then update the definitions at the end of this
#error file to match (or drop them if Beast no longer repeats its words) and the version checked here.
#endif

#include <boost/beast/core/detail/base64.ipp>
#include <boost/beast/core/detail/impl/temporary_buffer.ipp>
#include <boost/beast/core/detail/sha1.ipp>
#include <boost/beast/core/impl/error.ipp>
#include <boost/beast/core/impl/file_posix.ipp>
#include <boost/beast/core/impl/file_stdio.ipp>
#include <boost/beast/core/impl/file_win32.ipp>
#include <boost/beast/core/impl/flat_static_buffer.ipp>
#include <boost/beast/core/impl/saved_handler.ipp>
#include <boost/beast/core/impl/static_buffer.ipp>
#include <boost/beast/core/impl/string.ipp>
#include <boost/beast/http/detail/basic_parser.ipp>
#include <boost/beast/http/detail/rfc7230.ipp>
#include <boost/beast/http/impl/basic_parser.ipp>
#include <boost/beast/http/impl/error.ipp>
#include <boost/beast/http/impl/field.ipp>
#include <boost/beast/http/impl/fields.ipp>
#include <boost/beast/http/impl/rfc7230.ipp>
#include <boost/beast/http/impl/status.ipp>
#include <boost/beast/http/impl/verb.ipp>
#include <boost/beast/websocket/detail/hybi13.ipp>
#include <boost/beast/websocket/detail/mask.ipp>
#include <boost/beast/websocket/detail/pmd_extension.ipp>
#include <boost/beast/websocket/detail/prng.hpp>
#include <boost/beast/websocket/detail/service.ipp>
#include <boost/beast/websocket/detail/utf8_checker.ipp>
#include <boost/beast/websocket/impl/error.ipp>
#include <boost/beast/zlib/detail/deflate_stream.ipp>
#include <boost/beast/zlib/detail/inflate_stream.ipp>
#include <boost/beast/zlib/impl/error.ipp>

#include "transport/random_words.hpp"

namespace boost::beast::websocket::detail {

// OpenSSL seeds its generator from the system; a seed given here (websocket::seed_prng) has nothing
// to seed.
std::uint32_t const* prng_seed(std::seed_seq*) { return nullptr; }

// The "fast" kind too: a word from the store costs next to nothing, and a fast mask is a
// predictable one.
generator make_prng(bool) { return &sdk_core::transport::random_word; }

}  // namespace boost::beast::websocket::detail
