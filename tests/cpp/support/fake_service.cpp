/*
 * Starts the fake service as a child process through posix_spawn, with its stdin and stdout on
 * pipes. It then reads one JSON line from the child's stdout that gives the URL, ports, CA file
 * and working directory, and opens a loopback TCP control connection that carries one
 * newline-terminated JSON request and one reply per command. The constructor has to run spawn,
 * then read_first_line, then connect_control; if any step throws, stop runs and the exception is
 * rethrown. Every command wrapper goes through call, which holds the Impl mutex for each exchange.
 */
#include "support/fake_service.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>

// Passed to posix_spawn so the child inherits this process's environment at spawn time.
extern char** environ;

namespace qev_test {

using nlohmann::json;

namespace {

std::string default_workdir() {
    // Keyed on the user id, so all test processes run by one user share a directory, e.g. uid 1000
    // gives "<tmp>/qev-fake-service-1000".
    return (std::filesystem::temp_directory_path() / fmt::format("qev-fake-service-{}", ::getuid())).string();
}

void close_fd(int& fd) {
    // fd is set to -1 even when it was already closed, so repeated calls, as stop makes, never
    // close a descriptor twice.
    if (fd >= 0) ::close(fd);
    fd = -1;
}

[[noreturn]] void fail_errno(std::string_view what) {
    // Reads errno when it throws, so callers must keep errno unchanged between the failing call
    // and this one.
    throw std::runtime_error(fmt::format("control port: {}: {}", what, std::strerror(errno)));
}

// The control connection: one line out, one line back, on a plain loopback socket.
int connect_control(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail_errno("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close may overwrite errno, so the connect error is saved and put back before fail_errno
        // formats it.
        const int error = errno;
        ::close(fd);
        errno = error;
        fail_errno("connect");
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
        // the test process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_errno("send");
        // send may write only part of the buffer; the sent prefix is dropped and the rest is
        // retried.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The next line from fd, without its newline; bytes read past it stay in `pending`.
std::string read_line(int fd, std::string& pending) {
    std::size_t end;
    while ((end = pending.find('\n')) == std::string::npos) {
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_errno("recv");
        // recv returning 0 means the peer shut the connection before a full line arrived.
        if (n == 0) throw std::runtime_error("control port: the service closed the connection");
        pending.append(chunk, static_cast<std::size_t>(n));
    }
    std::string line = pending.substr(0, end);
    // Removes the line and its newline, e.g. pending "ok\nx" gives end 2, returns "ok" and leaves
    // "x".
    pending.erase(0, end + 1);
    return line;
}

}  // namespace

struct FakeService::Impl {
    pid_t pid = -1;
    int stdin_fd = -1;  // the service exits when this closes, also if the test process dies
    int stdout_fd = -1;
    json info;
    std::string url, ca_file, workdir;
    int control_fd = -1;
    std::string control_pending;  // read past the last reply's end
    // Guards control_fd and control_pending so that requests and replies from concurrent call()s
    // cannot interleave.
    std::mutex mutex;

    void spawn(const Options& options);
    std::string read_first_line(std::chrono::milliseconds timeout);
    void stop();
};

void FakeService::Impl::spawn(const Options& options) {
    const std::string dir = options.workdir.empty() ? default_workdir() : options.workdir;
    std::filesystem::create_directories(dir);
    // The real ports are not taken from these arguments; they are learned from the first stdout
    // line.
    std::vector<std::string> args = {QEV_TEST_PYTHON, QEV_FAKE_SERVICE_PROGRAM, "--port", "0", "--workdir", dir};
    if (options.verbose) args.emplace_back("--verbose");
    std::vector<char*> argv;
    // argv points into the strings in args, so args has to outlive posix_spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    // Both pipes are close-on-exec; dup2 in the child clears that flag on the new stdin and
    // stdout, so only those ends reach the program.
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&pid, QEV_TEST_PYTHON, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // Kept even when spawning fails, so stop closes them.
    stdin_fd = in[1];
    stdout_fd = out[0];
    if (rc != 0) {
        // posix_spawn returns its error code instead of setting errno; pid is reset so stop sends
        // no signal.
        pid = -1;
        throw std::runtime_error(fmt::format("cannot start {}: {}", QEV_TEST_PYTHON, std::strerror(rc)));
    }
}

std::string FakeService::Impl::read_first_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    char chunk[4096];
    while (line.find('\n') == std::string::npos) {
        // The remaining time is recomputed on each pass, e.g. a 2000 ms timeout with 1500 ms gone
        // polls for at most 500 ms; when none is left, poll is skipped and ready 0 reports the
        // timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{stdout_fd, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&pfd, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) throw std::runtime_error("fake service did not start in time");
        const ssize_t n = ::read(stdout_fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("fake service exited before it was ready");
        line.append(chunk, static_cast<size_t>(n));
    }
    // Bytes after the first newline in the last chunk are dropped.
    return line.substr(0, line.find('\n'));
}

void FakeService::Impl::stop() {
    // The control socket and stdin are closed first, then SIGTERM is sent; waitpid is polled every
    // 10 ms for up to 5 s before SIGKILL and a blocking wait.
    close_fd(control_fd);
    close_fd(stdin_fd);
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
    }
    // stdout is closed last, after the child has been reaped.
    close_fd(stdout_fd);
}

FakeService::FakeService() : FakeService(Options{}) {}

FakeService::FakeService(Options options) : impl_(std::make_unique<Impl>()) {
    try {
        impl_->spawn(options);
        // A malformed line or a missing key throws here, and the catch below stops the child for
        // those errors too.
        impl_->info = json::parse(impl_->read_first_line(long_wait));
        impl_->url = impl_->info.at("url").get<std::string>();
        impl_->ca_file = impl_->info.at("ca_file").get<std::string>();
        impl_->workdir = impl_->info.at("workdir").get<std::string>();
        // control_port reads info, so info must be parsed before this step.
        impl_->control_fd = connect_control(control_port());
    } catch (...) {
        impl_->stop();
        throw;
    }
}

FakeService::~FakeService() { impl_->stop(); }

FakeService& FakeService::shared() {
    static std::unique_ptr<FakeService> instance;
    // A missing or exited service is replaced, and reset runs on every call so each caller gets a
    // clean state.
    if (!instance || !instance->alive()) {
        // The old instance is destroyed, and its child stopped, before the new one is spawned.
        instance.reset();
        instance = std::make_unique<FakeService>();
    }
    instance->reset();
    return *instance;
}

const std::string& FakeService::url() const { return impl_->url; }
unsigned short FakeService::port() const { return impl_->info.at("port").get<unsigned short>(); }
unsigned short FakeService::control_port() const { return impl_->info.at("control_port").get<unsigned short>(); }
const std::string& FakeService::ca_file() const { return impl_->ca_file; }
const std::string& FakeService::workdir() const { return impl_->workdir; }
pid_t FakeService::pid() const { return impl_->pid; }

bool FakeService::alive() const {
    if (impl_->pid <= 0) return false;
    int status = 0;
    // waitpid returns 0 while the child runs; an exited child (reaped by this call) or an error
    // gives false.
    return ::waitpid(impl_->pid, &status, WNOHANG) == 0;
}

// Overwrites any existing value, for the whole process.
void FakeService::trust_ca() const { ::setenv("SSL_CERT_FILE", impl_->ca_file.c_str(), 1); }

json FakeService::call(std::string_view cmd, json args) {
    if (!args.is_object()) throw std::invalid_argument("control arguments must be a JSON object");
    // Overwrites any "cmd" key the caller put in args.
    args["cmd"] = cmd;
    // Indent -1 keeps the dump on one line, so the added newline ends the request; invalid UTF-8
    // is replaced instead of throwing.
    const std::string line = args.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    std::string answer;
    {
        std::lock_guard lock(impl_->mutex);
        write_all(impl_->control_fd, line);
        answer = read_line(impl_->control_fd, impl_->control_pending);
    }
    // Parsed after the lock is released. A reply without "ok": true throws, e.g. {"ok":false}
    // gives "add_user: refused".
    json reply = json::parse(answer);
    if (!reply.value("ok", false)) {
        throw std::runtime_error(fmt::format("{}: {}", cmd, reply.value("error", std::string("refused"))));
    }
    return reply;
}

std::string FakeService::add_user(json args) {
    const json reply = call("add_user", std::move(args));
    // A null or other non-string serial_text yields ""; a missing key throws from at().
    return reply.at("serial_text").is_string() ? reply.at("serial_text").get<std::string>() : std::string();
}

json FakeService::issue_cert(std::string_view personal_id, json options) {
    // Overwrites any personal_id already in options.
    options["personal_id"] = personal_id;
    return call("issue_cert", std::move(options));
}

void FakeService::script(json args) { call("script", std::move(args)); }
void FakeService::push(json args) { call("push", std::move(args)); }
void FakeService::fault(std::string_view mode) { call("fault", {{"mode", mode}}); }
void FakeService::send_raw(json args) { call("send_raw", std::move(args)); }
void FakeService::handshake_reply(json args) { call("handshake_reply", std::move(args)); }
json FakeService::received(bool clear) { return call("received", {{"clear", clear}}).at("frames"); }
int FakeService::connections() { return call("connections").at("count").get<int>(); }
// Uses the "connections" command and takes its handshakes field instead of count.
json FakeService::handshakes() { return call("connections").at("handshakes"); }
int FakeService::pings() { return call("pings").at("count").get<int>(); }
void FakeService::reset() { call("reset"); }

bool FakeService::wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // pred is checked before the deadline, so a zero timeout still tests it once.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

json reply_body(std::string_view oprn, long long code, std::string_view cause) {
    // Date, time and count are fixed, so the bodies built here are always the same for the same
    // arguments.
    json status = {{"date", "20240102"}, {"time", "093000000"}, {"code", code}, {"count", 0}};
    // With code 0, any cause passed in is left out.
    if (code != 0) status["cause"] = cause;
    return {{"TASystem", {{"oprn", oprn}}}, {"TAStatus", std::move(status)}};
}

}  // namespace qev_test
