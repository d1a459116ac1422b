#pragma once
// The sockets the module opens: close-on-exec from the moment they are made, so that a program the
// process starts does not keep a connection open.

namespace sdk_core::transport {

// socket(2) with SOCK_CLOEXEC; -1 with errno set when the system refuses.
int open_socket(int family, int type, int protocol) noexcept;

// Closes a socket of open_socket.
int close_socket(int fd) noexcept;

}  // namespace sdk_core::transport
