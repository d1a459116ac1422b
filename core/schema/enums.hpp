#pragma once
// Enumerations are declared once with QEV_ENUM (members in order; a member's position is its
// value) and, when the service knows them, QEV_WIRE_CODES (the text each member is sent as).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>
#include <boost/describe/enumerators.hpp>
#include <boost/mp11/algorithm.hpp>

#include "schema/json.hpp"

#define QEV_ENUM(Name, ...)                                        \
    BOOST_DEFINE_FIXED_ENUM_CLASS(Name, std::uint8_t, __VA_ARGS__) \
    constexpr std::string_view enum_type_name(Name) { return #Name; }

#define QEV_WIRE_CODES(Name, ...)                                                                                      \
    constexpr auto wire_code_table(Name) { return std::to_array<std::string_view>({__VA_ARGS__}); }                    \
    static_assert(wire_code_table(Name{}).size() == ::sdk_core::schema::enum_count<Name>, "one wire code per member"); \
    inline void to_json(::sdk_core::Json& j, Name value) { j = ::sdk_core::schema::wire_code(value); }

namespace sdk_core::schema {

template <class E>
concept Enumeration = std::is_enum_v<E> && boost::describe::has_describe_enumerators<E>::value && requires(E e) {
    enum_type_name(e);
};

template <class E>
inline constexpr std::size_t enum_count = boost::mp11::mp_size<boost::describe::describe_enumerators<E>>::value;

template <Enumeration E>
constexpr std::size_t position(E value) {
    return static_cast<std::size_t>(value);
}

template <Enumeration E>
constexpr std::string_view type_name() {
    return enum_type_name(E{});
}

// Member names in order, for tables and the Python classes.
template <Enumeration E>
constexpr std::array<std::string_view, enum_count<E>> member_names() {
    std::array<std::string_view, enum_count<E>> names{};
    std::size_t i = 0;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto d) { names[i++] = d.name; });
    return names;
}

template <class E>
concept HasWireCodes = Enumeration<E> && requires(E e) {
    wire_code_table(e);
};

template <HasWireCodes E>
constexpr std::string_view wire_code(E value) {
    return wire_code_table(E{})[position(value)];
}

}  // namespace sdk_core::schema
