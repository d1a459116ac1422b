#pragma once
// How deep JSON from outside may nest. The JSON library parses without recursion, but it copies,
// compares and writes a value one call per level: a value nested some hundred thousand levels
// deep, well within one frame, would overflow a thread's stack. Texts that nest deeper than any
// message of the service ever does are refused before they are parsed.
#include <cstddef>
#include <string_view>

namespace sdk_core::schema {

inline constexpr std::size_t max_json_nesting = 128;

struct ContainerExtent {
    std::size_t end = std::string_view::npos;  // one past its closing bracket; npos: it never closes
    bool too_deep = false;                     // it nests deeper than max_json_nesting
};

// The object or array that opens at text[from], found by its brackets alone (those inside
// strings do not count) without parsing it. The scan stops where the nesting goes too deep.
ContainerExtent container_extent(std::string_view text, std::size_t from);

// Whether some bracket of the text, strings left aside, opens deeper than max_json_nesting.
bool nests_too_deep(std::string_view text);

}  // namespace sdk_core::schema
