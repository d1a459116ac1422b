#pragma once
// Installs the program's log outputs at trace level in a fresh working directory for the life of
// the object, so that a test can read back the records it caused.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "logging/logging.hpp"

namespace qev_test {

class LogCapture {
public:
    LogCapture() {
        sdk_core::logging::reset_logging_for_testing();
        old_cwd_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "qev_log_XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            dir_ = pattern;
            std::filesystem::current_path(dir_);
            ok_ = !sdk_core::logging::setup_logging(3);
        }
    }
    ~LogCapture() {
        sdk_core::logging::reset_logging_for_testing();
        std::error_code ec;
        std::filesystem::current_path(old_cwd_, ec);
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool ok() const { return ok_; }

    // The messages written so far at `level` ("TRACE", "WARN", ...) to `target`, oldest first.
    // Ends the capture: the outputs are closed so that every line is on disk.
    std::vector<std::string> messages(std::string_view level, std::string_view target) {
        sdk_core::logging::reset_logging_for_testing();
        const std::string marker = " " + std::string(level) + " " + std::string(target) + "] ";
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "log")) {
            if (!entry.path().filename().string().starts_with("program.log.")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                const std::string record = decode(line);
                if (const auto at = record.find(marker); at != std::string::npos)
                    out.push_back(record.substr(at + marker.size()));
            }
        }
        return out;
    }

private:
    static std::string decode(const std::string& line) {
        std::string out(line.size() / 4 * 3 + 3, '\0');
        const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(line.data()), static_cast<int>(line.size()));
        if (n < 0) return {};
        const auto pad = std::count(line.end() - std::min<std::size_t>(2, line.size()), line.end(), '=');
        out.resize(static_cast<std::size_t>(n - pad));
        return out;
    }

    std::filesystem::path old_cwd_, dir_;
    bool ok_ = false;
};

}  // namespace qev_test
