#include "transport/owned_sockets.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace sdk_core::transport {

int open_socket(int family, int type, int protocol) noexcept { return ::socket(family, type | SOCK_CLOEXEC, protocol); }

int close_socket(int fd) noexcept { return ::close(fd); }

}  // namespace sdk_core::transport
