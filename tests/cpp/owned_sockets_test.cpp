// The sockets the module opens: close-on-exec, and closed by a forked child, which leaves alone a
// descriptor that took the number of one already closed.
#include "transport/owned_sockets.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/process_fork.hpp"

namespace owned_sockets_test {
namespace {

using sdk_core::transport::close_socket;
using sdk_core::transport::open_socket;

// What the module does at import, for this program.
void watch_forks_once() {
    static const bool watched = (sdk_core::runtime::watch_forks({sdk_core::transport::owned_sockets_fork_steps}), true);
    (void)watched;
}

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// The exit status of a child that ran `check`, or -1 when it did not exit.
template <class Check>
int in_child(Check check) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(check());
    if (child < 0) return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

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

// A socket its owner closed itself, as Beast does, stays listed; its number may then be another
// file's at the fork, which the child must leave open.
TEST(OwnedSockets, ForkedChildClosesTheSocketsItInheritedAndNothingElse) {
    watch_forks_once();
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    struct Case {
        const char* what;
        int fd;
        bool open_in_child;
    };
    std::vector<Case> cases;
    const int listed = open_socket(AF_UNIX, SOCK_STREAM, 0);
    cases.push_back({"listed and open", listed, false});
    // All opened before any closes, so that none takes the number of one closed.
    const int closed_by_owner = open_socket(AF_UNIX, SOCK_STREAM, 0);
    const int closed_then_a_socket = open_socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listed, 0);
    ASSERT_GE(closed_by_owner, 0);
    ASSERT_GE(closed_then_a_socket, 0);

    ::close(closed_by_owner);
    ASSERT_EQ(::dup2(pipe_ends[0], closed_by_owner), closed_by_owner);
    cases.push_back({"closed by its owner, its number a pipe's", closed_by_owner, true});
    const int foreign = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(foreign, 0);
    ::close(closed_then_a_socket);
    ASSERT_EQ(::dup2(foreign, closed_then_a_socket), closed_then_a_socket);
    ::close(foreign);
    cases.push_back({"closed by its owner, its number another socket's", closed_then_a_socket, true});

    // Bit i: case i is as it should be in the child; the last bit: the child opens sockets of its own.
    const int seen = in_child([&] {
        int bits = 0;
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (is_open(cases[i].fd) == cases[i].open_in_child) bits |= 1 << i;
        const int own = open_socket(AF_UNIX, SOCK_STREAM, 0);
        if (own >= 0 && is_open(own)) bits |= 1 << cases.size();
        return bits;
    });
    const int all = (1 << (cases.size() + 1)) - 1;
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(seen >= 0 && (seen & (1 << i))) << cases[i].what;
    EXPECT_EQ(seen, all);
    EXPECT_TRUE(is_open(listed));  // the parent's own is left to it

    for (const int fd : {listed, closed_by_owner, closed_then_a_socket, pipe_ends[0], pipe_ends[1]}) ::close(fd);
}

bool is_marked_socket(int fd) {
    int type = 0;
    socklen_t size = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_SEQPACKET;
}

// Forks while other threads open and close sockets: a fork comes between a socket's making and its
// listing, or between its closing and its unlisting, only if the list's lock lets it. No socket of
// theirs is left in a child. (Only they open sockets of this type.)
TEST(OwnedSockets, ForkAmidOpeningAndClosingLeavesTheChildNoneOfThem) {
    watch_forks_once();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&stop, t] {
            for (unsigned n = 0; !stop.load(std::memory_order_relaxed); ++n) {
                const int fd = open_socket(AF_UNIX, SOCK_SEQPACKET, 0);
                if (fd < 0) continue;
                if ((n + t) % 2 == 0)
                    ::close(fd);  // as Beast closes its own
                else
                    close_socket(fd);
            }
        });
    int children_with_sockets = 0, failed_children = 0;
    for (int i = 0; i < 50; ++i) {
        const int status = in_child([] {
            for (int fd = 0; fd < 1024; ++fd)
                if (is_marked_socket(fd)) return 1;
            return 0;
        });
        if (status == 1) ++children_with_sockets;
        if (status < 0) ++failed_children;
    }
    stop = true;
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(children_with_sockets, 0);
    EXPECT_EQ(failed_children, 0);
}

}  // namespace
}  // namespace owned_sockets_test
