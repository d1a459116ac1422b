/*
 * Scans JSON text bracket by bracket, skipping strings, to find where a container closes or
 * whether any bracket opens deeper than max_json_nesting; the two callers differ only in when the
 * scan stops.
 */
#include "schema/json_nesting.hpp"

namespace sdk_core::schema {

namespace {

// Walks the brackets from `from` on, strings skipped; stops when `done` says so after a bracket.
template <class Done>
ContainerExtent scan_brackets(std::string_view text, std::size_t from, Done done) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > max_json_nesting) return {std::string_view::npos, true};
        } else if (c == '}' || c == ']') {
            // Extra closers never underflow; at depth 0 a stray closer ends container_extent at
            // once.
            if (depth > 0) --depth;
            if (done(depth)) return {i + 1, false};
        }
    }
    return {};
}

}  // namespace

ContainerExtent container_extent(std::string_view text, std::size_t from) {
    return scan_brackets(text, from, [](std::size_t depth) { return depth == 0; });
}

bool nests_too_deep(std::string_view text) {
    return scan_brackets(text, 0, [](std::size_t) { return false; }).too_deep;
}

}  // namespace sdk_core::schema
