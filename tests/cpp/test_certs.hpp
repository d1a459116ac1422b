#pragma once
// The test PKI of tests/certs/make_test_certs.py, made once per version of the script and shared
// by every test process (ctest runs each test in a process of its own).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace qev_test {

inline std::filesystem::path source_tests_dir() { return std::filesystem::path(__FILE__).parent_path().parent_path(); }

inline const std::filesystem::path& test_certs_dir() {
    namespace fs = std::filesystem;
    static const fs::path dir = [] {
        const fs::path script = source_tests_dir() / "certs" / "make_test_certs.py";
        struct stat st {};
        if (::stat(script.c_str(), &st) != 0) return fs::path();
        const fs::path final_dir =
            fs::temp_directory_path() / fmt::format("qev-test-certs-{}-{}-{}", ::getuid(), st.st_size, st.st_mtime);
        if (fs::exists(final_dir / "done")) return final_dir;
        std::string pattern = final_dir.string() + ".XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return fs::path();
        const fs::path work = pattern;
        const std::string command =
            fmt::format("/usr/bin/python3 '{}' '{}' >/dev/null 2>&1", script.string(), work.string());
        std::error_code ec;
        if (std::system(command.c_str()) != 0) {
            fs::remove_all(work, ec);
            return fs::path();
        }
        std::ofstream(work / "done") << "ok\n";
        // Another process may have finished first; its files serve as well.
        fs::rename(work, final_dir, ec);
        if (ec) fs::remove_all(work, ec);
        return fs::exists(final_dir / "done") ? final_dir : fs::path();
    }();
    return dir;
}

}  // namespace qev_test
