// The random words of the WebSocket client: the masks of the frames it sends, as a peer over plain
// ws:// reads them off the wire, the words of a forked process, the end of a process that has
// none, and the end of one that is drawing them. (Its keys: connector_test.)
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/waits.hpp"
#include "transport/connection_listener.hpp"
#include "transport/random_words.hpp"
#include "transport/service_url.hpp"
#include "transport/websocket_connection.hpp"

namespace random_words_test {
namespace {

using sdk_core::transport::WebSocketConnection;

constexpr int wait_ms = static_cast<int>(std::chrono::milliseconds(qev_test::long_wait).count());

// Reads exactly `size` bytes, waiting at most qev_test::long_wait for each part; throws otherwise.
void read_exact(int fd, void* data, std::size_t size) {
    auto* at = static_cast<unsigned char*>(data);
    while (size > 0) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, wait_ms) != 1) throw std::runtime_error("nothing came in time");
        const ssize_t got = ::read(fd, at, size);
        if (got <= 0) throw std::runtime_error("the other end closed");
        at += got, size -= static_cast<std::size_t>(got);
    }
}

// A WebSocket server on 127.0.0.1 over plain TCP, written out byte by byte so that it sees what a
// client library would hide: it answers one handshake and reads the masking key of each frame.
class RawPeer {
public:
    RawPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length))
            throw std::runtime_error("no loopback listener");
        port_ = ntohs(address.sin_port);
    }
    ~RawPeer() { ::close(listener_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Accepts one client, answers its handshake and returns the masks of its first `count` frames.
    std::vector<std::uint32_t> masks_of_frames(std::size_t count) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, wait_ms) != 1) throw std::runtime_error("no client in time");
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) throw std::runtime_error("accept failed");
        try {
            answer_handshake(fd);
            std::vector<std::uint32_t> masks;
            while (masks.size() < count) {
                unsigned char head[2];
                read_exact(fd, head, 2);
                if (!(head[1] & 0x80)) throw std::runtime_error("an unmasked frame");
                std::uint64_t length = head[1] & 0x7f;
                if (length >= 126) {
                    unsigned char extended[8];
                    const std::size_t size = length == 126 ? 2 : 8;
                    read_exact(fd, extended, size);
                    length = 0;
                    for (std::size_t i = 0; i < size; ++i) length = length << 8 | extended[i];
                }
                std::uint32_t mask;
                read_exact(fd, &mask, 4);
                masks.push_back(mask);
                std::string payload(length, '\0');
                read_exact(fd, payload.data(), payload.size());
            }
            ::close(fd);
            return masks;
        } catch (...) {
            ::close(fd);
            throw;
        }
    }

private:
    static void answer_handshake(int fd) {
        std::string request;
        while (!request.ends_with("\r\n\r\n")) {
            char c;
            read_exact(fd, &c, 1);
            request += c;
        }
        const std::string name = "\r\nSec-WebSocket-Key: ";
        const auto at = request.find(name);
        if (at == std::string::npos) throw std::runtime_error("a handshake without a key");
        const auto start = at + name.size();
        const std::string key = request.substr(start, request.find("\r\n", start) - start);
        const std::string keyed = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digest_size = 0;
        EVP_Digest(keyed.data(), keyed.size(), digest, &digest_size, EVP_sha1(), nullptr);
        unsigned char accept[64];
        const int accept_size = EVP_EncodeBlock(accept, digest, static_cast<int>(digest_size));
        const std::string answer =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
            std::string(reinterpret_cast<char*>(accept), static_cast<std::size_t>(accept_size)) + "\r\n\r\n";
        if (::write(fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
            throw std::runtime_error("the handshake answer was not written");
    }

    int listener_ = -1;
    unsigned short port_ = 0;
};

struct QuietListener final : sdk_core::transport::ConnectionListener {
    bool frame(std::string) override { return true; }
    bool pong_missed() override { return true; }
    bool shutdown() override { return true; }
};

// No mask comes back within a connection's frames: a mask that repeats lets whoever writes the
// payload choose the bytes on the wire.
TEST(FrameMasks, NoMaskRepeatsAmongAConnectionsFrames) {
    RawPeer peer;
    constexpr std::size_t frames = 64;
    auto masks = std::async(std::launch::async, [&] { return peer.masks_of_frames(frames); });
    const std::string text = peer.url();
    auto parsed = sdk_core::transport::parse_service_url(text);
    ASSERT_TRUE(parsed);
    auto connection = WebSocketConnection::connect(*parsed, std::nullopt, std::make_shared<QuietListener>());
    ASSERT_TRUE(connection) << connection.error().display();
    for (std::size_t i = 0; i < frames; ++i) ASSERT_TRUE((*connection)->send_text("frame " + std::to_string(i)));
    const auto seen = masks.get();
    (*connection)->shutdown();
    const std::set<std::uint32_t> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), seen.size());
}

// A forked child draws words of its own, not those that its parent's thread holds in store.
TEST(RandomWords, ForkedChildDrawsWordsOfItsOwn) {
    using sdk_core::transport::random_word;
    // What the module does at import, for this program.
    static const bool watched = (sdk_core::runtime::watch_forks({sdk_core::transport::random_words_fork_steps}), true);
    (void)watched;
    (void)random_word();  // fills this thread's store
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    std::array<std::uint32_t, 4> words{};
    if (child == 0) {
        bool sent = false;
        try {
            for (auto& word : words) word = random_word();
            sent = ::write(pipe_ends[1], words.data(), sizeof words) == static_cast<ssize_t>(sizeof words);
        } catch (...) {
        }
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::array<std::uint32_t, 4> childs_words{};
    read_exact(pipe_ends[0], childs_words.data(), sizeof childs_words);
    ::close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (auto& word : words) word = random_word();
    EXPECT_NE(childs_words, words);
}

// A system that has no entropy to give, as OpenSSL sees it: its replaceable method (deprecated, but
// still honoured by RAND_bytes) fails every draw with the error of a source that gave nothing.
void take_away_random_bytes() {
    static RAND_METHOD no_entropy{};
    no_entropy.bytes = [](unsigned char*, int) {
        ERR_raise(ERR_LIB_RAND, RAND_R_ERROR_RETRIEVING_ENTROPY);
        return 0;
    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    RAND_set_rand_method(&no_entropy);
#pragma GCC diagnostic pop
}

// Without random bytes the process ends, saying why with OpenSSL's own text: Beast cannot fail a
// write for want of a mask, and an exception would end it without a word.
TEST(RandomWordsDeathTest, NoRandomBytesEndTheProcessSayingWhy) {
    EXPECT_DEATH(
        {
            take_away_random_bytes();  // in the dying child only
            (void)sdk_core::transport::random_word();
        },
        "_dorvi_qev: OpenSSL's random generator gave no bytes for a WebSocket key or mask "
        "\\(error:[0-9A-F]+:random number generator::error retrieving entropy\\); ending the process");
}

// A thread of ours may still draw words (a ping's mask) while the process ends. OpenSSL must not be
// cleaned up under it: the exit function registered first runs last, after any clean-up that
// OpenSSL registers at its first use, and keeps the process ending while the thread draws.
TEST(RandomWordsDeathTest, DrawingWhileTheProcessEndsLetsItEndWell) {
    EXPECT_EXIT(
        {
            std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
            std::atomic<bool> drawn{false};
            std::thread([&drawn] {
                for (;;) {
                    (void)sdk_core::transport::random_word();
                    drawn.store(true);
                }
            }).detach();
            while (!drawn.load()) std::this_thread::yield();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace random_words_test
