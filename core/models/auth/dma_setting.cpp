#include "models/auth/dma_setting.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "schema/json.hpp"
#include "schema/utf8_text.hpp"

namespace sdk_core::models::auth {

namespace {

using domain::DmaError;
using domain::ErrorBox;

// Far beyond any settings file; keeps a device or a huge file from being read whole.
constexpr std::size_t max_file_size = 16u << 20;

}  // namespace

boost::system::result<bool, ErrorBox> check_dma_setting_file(std::string_view path) {
    const std::string p(path);
    std::FILE* file = std::fopen(p.c_str(), "rbe");  // "e": close-on-exec, as every descriptor of ours
    if (file == nullptr) return ErrorBox(DmaError::file_open_fail(p));
    std::string text;
    bool read_ok = true;
    char chunk[8192];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (text.size() + n > max_file_size) {
            read_ok = false;
            break;
        }
        text.append(chunk, n);
        if (n < sizeof chunk) {
            read_ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    if (!read_ok || !schema::is_utf8(text)) return ErrorBox(DmaError::dma_file_read_error());
    try {
        const Json value = Json::parse(text);  // dropped: only its being JSON counts
    } catch (const std::exception& e) {
        return ErrorBox(e);
    }
    return true;
}

}  // namespace sdk_core::models::auth
