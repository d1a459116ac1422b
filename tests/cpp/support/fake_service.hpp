#pragma once
// Runs the fake trading service (tests/fake_service/fake_service.py) for C++ tests and drives it
// through its control port. The commands and their arguments are documented in
// tests/fake_service/qev_fake/commands.py and the subsystem modules next to it.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/waits.hpp"

namespace qev_test {

class FakeService {
public:
    struct Options {
        std::string workdir;   // empty: one directory per user under the temp dir, shared by test processes
        bool verbose = false;  // the service logs every frame to stderr
    };

    FakeService();
    explicit FakeService(Options options);
    // Ends the service (SIGTERM, then SIGKILL) and reaps it.
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // One service per test process, started on first use and reset before it is handed out.
    static FakeService& shared();

    const std::string& url() const;
    unsigned short port() const;
    unsigned short control_port() const;
    const std::string& ca_file() const;
    const std::string& workdir() const;
    pid_t pid() const;
    bool alive() const;
    // Points SSL_CERT_FILE at the service's CA.
    void trust_ca() const;

    // One control command; returns its reply, throws std::runtime_error when the service refuses it.
    nlohmann::json call(std::string_view cmd, nlohmann::json args = nlohmann::json::object());

    std::string add_user(nlohmann::json args);  // returns the serial text of cert_pem, or ""
    // {"p12_path", "cert_pem", "serial_text"} of a new client certificate signed by the test CA.
    nlohmann::json issue_cert(std::string_view personal_id, nlohmann::json options = nlohmann::json::object());
    void script(nlohmann::json args);
    void push(nlohmann::json args);
    void fault(std::string_view mode);
    void send_raw(nlohmann::json args);
    void handshake_reply(nlohmann::json args);
    nlohmann::json received(bool clear = false);
    int connections();
    nlohmann::json handshakes();
    int pings();
    void reset();

    // Polls pred every 10 ms until it holds (true) or the time is up (false).
    static bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout = long_wait);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// A reply body with the "TASystem" and "TAStatus" blocks; a non-zero code adds the cause.
nlohmann::json reply_body(std::string_view oprn, long long code = 0, std::string_view cause = {});

}  // namespace qev_test
