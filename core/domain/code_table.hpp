#pragma once
// Enumerations the service sends as numeric codes. QEV_READ_CODES, beside an enumeration's
// declaration, lists the code each member is read from and the codes known but not supported;
// the enumeration's fields then read through that table unless a table names another reader.
// The reader never fails on a code it does not know: the code becomes UnSupported or UnDefined
// and one INFO line says so.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "schema/enums.hpp"
#include "schema/readers.hpp"

// QEV_READ_CODES(Name, {{code, Name::Member}, ...}, {unsupported code, ...})
#define QEV_READ_CODES(Name, ...)                                                                \
    inline constexpr auto Name##_read_codes = ::sdk_core::domain::code_table<Name>(__VA_ARGS__); \
    ::sdk_core::domain::LenientCodeReader<Name##_read_codes> code_reader(Name);

namespace sdk_core::domain {

inline constexpr std::string_view code_reader_log_target = "sdk_core::dorvi::models::utils";

// Writes the "{code}, parse {Enum} UnSupported Enum" / "... Undefined Enum" line.
void log_unknown_code(std::int64_t code, std::string_view enum_name, bool unsupported);

template <class E, std::size_t Known, std::size_t Unsupported>
struct CodeTable {
    std::array<std::pair<std::int64_t, E>, Known> known;
    std::array<std::int64_t, Unsupported> unsupported;
};

template <class E, std::size_t Known, std::size_t Unsupported>
constexpr CodeTable<E, Known, Unsupported> code_table(const std::pair<std::int64_t, E> (&known)[Known],
                                                      const std::int64_t (&unsupported)[Unsupported]) {
    CodeTable<E, Known, Unsupported> table{};
    for (std::size_t i = 0; i < Known; ++i) table.known[i] = known[i];
    for (std::size_t i = 0; i < Unsupported; ++i) table.unsupported[i] = unsupported[i];
    return table;
}

template <class E, std::size_t Known>
constexpr CodeTable<E, Known, 0> code_table(const std::pair<std::int64_t, E> (&known)[Known]) {
    CodeTable<E, Known, 0> table{};
    for (std::size_t i = 0; i < Known; ++i) table.known[i] = known[i];
    return table;
}

template <const auto& Table>
struct LenientCodeReader {
    using value_type = std::remove_cvref_t<decltype(Table.known[0].second)>;
    static value_type map(std::int64_t code) {
        for (const auto& [c, member] : Table.known)
            if (c == code) return member;
        for (const auto c : Table.unsupported) {
            if (c == code) {
                if constexpr (requires { value_type::UnSupported; }) {
                    log_unknown_code(code, schema::type_name<value_type>(), true);
                    return value_type::UnSupported;
                }
            }
        }
        log_unknown_code(code, schema::type_name<value_type>(), false);
        return value_type::UnDefined;
    }
    static value_type read(const Json& v) { return map(schema::I64Reader::read(v)); }
};

}  // namespace sdk_core::domain
