#include "models/auth/dma_setting.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "schema/json.hpp"

namespace sdk_core::models::auth {

namespace {

using domain::DmaError;
using domain::ErrorBox;

// Far beyond any settings file; keeps a device or a huge file from being read whole.
constexpr std::size_t max_file_size = 16u << 20;

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += n + 1;
    }
    return true;
}

}  // namespace

boost::system::result<bool, ErrorBox> check_dma_setting_file(std::string_view path) {
    const std::string p(path);
    std::FILE* file = std::fopen(p.c_str(), "rb");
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
    if (!read_ok || !is_utf8(text)) return ErrorBox(DmaError::dma_file_read_error());
    try {
        const Json value = Json::parse(text);  // dropped: only its being JSON counts
    } catch (const std::exception& e) {
        return ErrorBox(e);
    }
    return true;
}

}  // namespace sdk_core::models::auth
