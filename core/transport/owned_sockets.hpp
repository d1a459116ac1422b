#pragma once
// The sockets the module opens: close-on-exec from the moment they are made, so that a program the
// process starts does not keep a connection open, and listed, so that the child of a fork closes
// every one it inherited (never shuts it down: that would end the parent's connection too). A
// connection then ends with the process that uses it.
#include "runtime/process_fork.hpp"

namespace sdk_core::transport {

// socket(2) with SOCK_CLOEXEC, listed under the list's lock, so that no fork comes between the two;
// -1 with errno set when the system refuses.
int open_socket(int family, int type, int protocol) noexcept;

// Unlists and closes a socket of open_socket under the list's lock: a fork finds it listed and
// open, or neither. A socket that its owner closes itself, as Beast does (on a time-out, at the end
// of a closing handshake), stays listed until open_socket lists its number again: a child closes
// only a descriptor that still is the very socket listed, never a file that took its number.
int close_socket(int fd) noexcept;

// Takes the list's lock before a fork; the child closes the sockets it inherited and starts with an
// empty list.
extern const runtime::ForkSteps owned_sockets_fork_steps;

}  // namespace sdk_core::transport
