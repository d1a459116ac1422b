#include "schema/masked_frame.hpp"

#include <array>
#include <sstream>

#include "schema/json_nesting.hpp"
#include "schema/secret_text.hpp"
#include "schema/utf8_text.hpp"

namespace sdk_core::schema {

namespace {
// Where a login frame holds its secret. Made when the program or module is loaded, before any
// thread of ours logs a frame, and never destroyed: a thread may log while static objects go.
const std::array<Json::json_pointer, 1>& login_secrets = *new std::array{Json::json_pointer("/XPSAUTHN/auth")};
}  // namespace

std::string masked_dump(Json body, std::span<const Json::json_pointer> secrets) {
    for (const auto& at : secrets)
        if (body.contains(at)) body[at] = std::string(SecretText::mask);
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string masked_frame(std::string_view text) {
    constexpr std::string_view name = "XPSAUTHN";
    const std::size_t named = text.find(name);
    if (named == std::string_view::npos) return std::string(text);
    // Not a readable frame: show it up to the block's name only.
    auto unreadable = [&] { return std::string(text.substr(0, named + name.size())) + std::string(SecretText::mask); };
    if (nests_too_deep(text)) return unreadable();
    std::istringstream in{std::string(text)};
    try {
        Json header;
        in >> header;
        const auto header_end = in.tellg();
        Json body;
        in >> body;
        const auto body_end = in.tellg();
        if (header_end >= 0) {
            const auto header_size = static_cast<std::size_t>(header_end);
            std::string rest =
                body_end < 0 ? std::string{} : std::string(text.substr(static_cast<std::size_t>(body_end)));
            if (rest.find(name) != std::string::npos) rest = SecretText::mask;
            return std::string(text.substr(0, header_size)) + masked_dump(std::move(body), login_secrets) + rest;
        }
    } catch (const Json::exception&) {
    }
    return unreadable();
}

std::string frame_prefix(std::string_view text) {
    if (text.size() <= max_logged_frame_bytes) return fmt::format("{}", FrameForLog{text});
    // Back to the start of a character that the cut would split.
    const std::size_t cut = character_start(text, max_logged_frame_bytes);
    // The secret follows the block's name, so a prefix holds it only if it holds the name too.
    return fmt::format("{}... ({} bytes)", FrameForLog{text.substr(0, cut)}, text.size());
}

}  // namespace sdk_core::schema
