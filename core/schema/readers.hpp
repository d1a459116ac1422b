#pragma once
// Field readers: each turns one JSON value into a field value or throws DecodeFailure with one of
// the fixed messages. The same reader serves a record's object form (value under the key) and
// its array form (element at the field's position).
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "schema/decode_error.hpp"
#include "schema/json.hpp"

namespace sdk_core::schema {

template <class R>
concept FieldReader = requires(const Json& v) {
    typename R::value_type;
    { R::read(v) } -> std::convertible_to<typename R::value_type>;
};

struct TextReader {
    using value_type = std::string;
    static std::string read(const Json& v) {
        if (!v.is_string()) fail_invalid_type(v, "a string");
        return v.get_ref<const std::string&>();
    }
};

template <std::signed_integral I>
struct IntegerReader {
    using value_type = I;
    static constexpr std::string_view expected = sizeof(I) == 8 ? "i64" : "i32";
    static I read(const Json& v) {
        // Only JSON integers: 1.0, 1e2 and "1" are refused even when whole.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) fail_integer_out_of_range(v, expected);
            return static_cast<I>(u);
        }
        if (v.is_number_integer()) {
            const auto s = v.get<std::int64_t>();
            if (s < std::numeric_limits<I>::min() || s > std::numeric_limits<I>::max())
                fail_integer_out_of_range(v, expected);
            return static_cast<I>(s);
        }
        fail_invalid_type(v, expected);
    }
};
using I64Reader = IntegerReader<std::int64_t>;
using I32Reader = IntegerReader<std::int32_t>;

struct F64Reader {
    using value_type = double;
    static double read(const Json& v) {
        if (!v.is_number()) fail_invalid_type(v, "f64");
        return v.get<double>();
    }
};

struct BoolReader {
    using value_type = bool;
    static bool read(const Json& v) {
        if (!v.is_boolean()) fail_invalid_type(v, "a boolean");
        return v.get<bool>();
    }
};

// null gives absent; anything else goes to the inner reader.
template <FieldReader R>
struct OptionalReader {
    using value_type = std::optional<typename R::value_type>;
    static value_type read(const Json& v) {
        if (v.is_null()) return std::nullopt;
        return R::read(v);
    }
};

// An optional JSON value kept as it came: absent for null.
struct JsonValueReader {
    using value_type = std::optional<Json>;
    static value_type read(const Json& v) {
        if (v.is_null()) return std::nullopt;
        return v;
    }
};

template <FieldReader R>
struct ListReader {
    using value_type = std::vector<typename R::value_type>;
    static value_type read(const Json& v) {
        if (!v.is_array()) fail_invalid_type(v, "a sequence");
        value_type out;
        out.reserve(v.size());
        for (const auto& element : v) out.push_back(R::read(element));
        return out;
    }
};

}  // namespace sdk_core::schema
