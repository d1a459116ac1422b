#include "transport/owned_sockets.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <optional>

namespace sdk_core::transport {

namespace {

// What tells a socket from a file that takes its number once it is closed: its cookie, which the
// system never hands out twice, and its inode, which alone tells them apart where the system gives
// no cookie (before Linux 4.12).
struct Identity {
    std::uint64_t inode = 0;
    std::uint64_t cookie = 0;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identify(int fd) noexcept {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return std::nullopt;
    Identity identity{.inode = status.st_ino};
    socklen_t size = sizeof identity.cookie;
    if (::getsockopt(fd, SOL_SOCKET, SO_COOKIE, &identity.cookie, &size) != 0) identity.cookie = 0;
    return identity;
}

struct OwnedSockets {
    std::mutex mutex;
    // By descriptor. One that its owner closed itself stays until its number is listed again, so
    // there are never more than the process has numbers for.
    std::map<int, Identity> listed;
};

// Never destroyed: an I/O thread may close a socket while static objects are torn down.
OwnedSockets& owned_sockets() {
    static auto* const owned = new OwnedSockets;
    return *owned;
}
// Made when the program or module is loaded, before any thread of ours can first reach it.
const bool owned_sockets_made_at_load = (owned_sockets(), true);

bool still_that_socket(const std::pair<const int, Identity>& entry) noexcept {
    return identify(entry.first) == entry.second;
}

void hold_sockets_for_fork() { owned_sockets().mutex.lock(); }
void release_sockets_after_fork() { owned_sockets().mutex.unlock(); }
// Closed, never shut down: the parent goes on with each of them.
void close_sockets_in_child() {
    auto& owned = owned_sockets();
    for (const auto& entry : owned.listed)
        if (still_that_socket(entry)) ::close(entry.first);
    owned.listed.clear();
    owned.mutex.unlock();
}

}  // namespace

const runtime::ForkSteps owned_sockets_fork_steps{&hold_sockets_for_fork, &release_sockets_after_fork,
                                                  &close_sockets_in_child};

int open_socket(int family, int type, int protocol) noexcept {
    auto& owned = owned_sockets();
    std::lock_guard lock(owned.mutex);
    // Only the new socket is looked at: another thread may be closing any other at this moment.
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return -1;
    int error = ENOMEM;
    try {
        if (const auto identity = identify(fd)) {
            owned.listed.insert_or_assign(fd, *identity);
            return fd;
        }
        error = errno;
    } catch (const std::bad_alloc&) {
    }
    ::close(fd);
    errno = error;
    return -1;
}

int close_socket(int fd) noexcept {
    auto& owned = owned_sockets();
    std::lock_guard lock(owned.mutex);
    owned.listed.erase(fd);
    return ::close(fd);
}

}  // namespace sdk_core::transport
