// The sockets the module opens: close-on-exec.
#include "transport/owned_sockets.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

using sdk_core::transport::close_socket;
using sdk_core::transport::open_socket;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(OwnedSockets, AreCloseOnExecAndRefusalsSetErrno) {
    const int fd = open_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(close_socket(fd), 0);
    EXPECT_FALSE(is_open(fd));
    errno = 0;
    EXPECT_EQ(open_socket(-1, SOCK_STREAM, 0), -1);
    EXPECT_NE(errno, 0);
}

}  // namespace
