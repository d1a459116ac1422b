#pragma once
// Installs the program's log outputs at trace level in a fresh working directory for the life of
// the object, so that a test can read back the records it caused.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>

#include "logging/logging.hpp"

namespace qev_test {

// The bytes of one base64 text (a line of the program log); nullopt when it is not base64.
inline std::optional<std::string> base64_decode(std::string_view text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    const auto pad = std::count(text.end() - std::min<std::size_t>(2, text.size()), text.end(), '=');
    out.resize(static_cast<std::size_t>(n - pad));
    return out;
}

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
                const std::string record = base64_decode(line).value_or("");
                if (const auto at = record.find(marker); at != std::string::npos)
                    out.push_back(record.substr(at + marker.size()));
            }
        }
        return out;
    }

    // Every line written so far to every log file, those of the program log decoded, oldest file
    // first in directory order. Ends the capture like messages().
    std::vector<std::string> lines() {
        sdk_core::logging::reset_logging_for_testing();
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_ / "log")) {
            const bool program = entry.path().filename().string().starts_with("program.log.");
            std::ifstream in(entry.path(), std::ios::binary);
            for (std::string line; std::getline(in, line);)
                out.push_back(program ? base64_decode(line).value_or("") : line);
        }
        return out;
    }

private:
    std::filesystem::path old_cwd_, dir_;
    bool ok_ = false;
};

}  // namespace qev_test
