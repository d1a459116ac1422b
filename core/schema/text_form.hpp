#pragma once
// Text forms of records, as users see them in str()/repr() and as log lines print them:
// the pretty record form (one field per line, four blanks per level) and the compact one-line form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/describe/enum.hpp>
#include <boost/describe/enum_to_string.hpp>

#include "schema/float_text.hpp"
#include "schema/quoted_text.hpp"
#include "schema/record.hpp"
#include "schema/secret_text.hpp"

namespace sdk_core::schema {

template <class E>
concept DescribedEnum = std::is_enum_v<E> && boost::describe::has_describe_enumerators<E>::value;

template <DescribedEnum E>
std::string_view member_name(E value) {
    return boost::describe::enum_to_string(value, "?");
}

// Pretty: one field per line. Compact: one line, optionals bare. Debug: one line, every optional
// as None or Some(value) - the form log lines print request records in.
enum class Shape : unsigned char { Pretty, Compact, Debug };

// A record whose text form users see may ask for its values to look the same in log lines:
// `static constexpr bool bare_in_logs = true;` in its table turns its Debug form into the
// Compact one, wherever it is printed.
template <Record T>
constexpr bool bare_in_logs() {
    if constexpr (requires { Describe<T>::bare_in_logs; })
        return Describe<T>::bare_in_logs;
    else
        return false;
}

namespace detail {

inline void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); }

template <class V>
void append_value(std::string& out, const V& value, int level, Shape shape);

template <class V>
void append_list(std::string& out, const std::vector<V>& list, int level, Shape shape) {
    if (list.empty()) {
        out += "[]";
        return;
    }
    if (shape != Shape::Pretty) {
        out += '[';
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            append_value(out, list[i], level, shape);
        }
        out += ']';
        return;
    }
    out += "[\n";
    for (const auto& element : list) {
        indent(out, level + 1);
        append_value(out, element, level + 1, shape);
        out += ",\n";
    }
    indent(out, level);
    out += ']';
}

// Bare optional form: None, or the value in its plain shape (floats without a forced fraction,
// booleans capitalised, records on one line).
template <class V>
void append_bare(std::string& out, const std::optional<V>& value, int level, Shape shape) {
    if (!value) {
        out += "None";
        return;
    }
    if constexpr (std::is_same_v<V, bool>) {
        out += *value ? "True" : "False";
    } else if constexpr (std::is_floating_point_v<V>) {
        append_plain_float(out, *value);
    } else if constexpr (Record<V>) {
        append_value(out, *value, level, Shape::Compact);
    } else {
        append_value(out, *value, level, shape);
    }
}

// Wrapped optional form: None, or "Some(" with the value on its own line one level deeper.
template <class V>
void append_wrapped(std::string& out, const std::optional<V>& value, int level, Shape shape) {
    if (!value) {
        out += "None";
        return;
    }
    if (shape != Shape::Pretty) {
        out += "Some(";
        append_value(out, *value, level, shape);
        out += ')';
        return;
    }
    out += "Some(\n";
    indent(out, level + 1);
    append_value(out, *value, level + 1, shape);
    out += ",\n";
    indent(out, level);
    out += ')';
}

template <Record T>
void append_record(std::string& out, const T& rec, int level, Shape shape) {
    if constexpr (bare_in_logs<T>())
        if (shape == Shape::Debug) shape = Shape::Compact;
    out += Describe<T>::name;
    if constexpr (field_count<T> == 0) return;
    out += shape == Shape::Pretty ? " {\n" : " { ";
    bool first = true;
    for_each_field<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        const auto& value = rec.*Def::pointer;
        if (shape == Shape::Pretty) {
            indent(out, level + 1);
        } else if (!first) {
            out += ", ";
        }
        first = false;
        out += def.name;
        out += ": ";
        if (shape == Shape::Compact && def.multiline) {
            // written as if it stood alone, so its lines start at the left margin
            append_value(out, value, 0, Shape::Pretty);
        } else if constexpr (is_optional_v<typename Def::member_type>) {
            if (def.wrapped || shape == Shape::Debug)
                append_wrapped(out, value, level + 1, shape);
            else
                append_bare(out, value, level + 1, shape);
        } else {
            append_value(out, value, level + 1, shape);
        }
        if (shape == Shape::Pretty) out += ",\n";
    });
    if (shape == Shape::Pretty) {
        indent(out, level);
        out += '}';
    } else {
        out += " }";
    }
}

template <class V>
void append_value(std::string& out, const V& value, int level, Shape shape) {
    if constexpr (std::is_same_v<V, std::string>) {
        append_quoted(out, value);
    } else if constexpr (std::is_same_v<V, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<V>) {
        out += std::to_string(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        append_general_float(out, value);
    } else if constexpr (DescribedEnum<V>) {
        out += member_name(value);
    } else if constexpr (Record<V>) {
        append_record(out, value, level, shape);
    } else if constexpr (is_vector_v<V>) {
        append_list(out, value, level, shape);
    } else if constexpr (is_optional_v<V>) {
        append_bare(out, value, level, shape);
    } else if constexpr (std::is_same_v<V, Json>) {
        out += value.dump();
    } else if constexpr (std::is_same_v<V, SecretText>) {
        out += SecretText::mask;
    } else {
        static_assert(sizeof(V) == 0, "no text form for this field type");
    }
}

}  // namespace detail

// "Name {\n    field: value,\n}" at the given indentation level (no line break after "}").
template <Record T>
std::string pretty(const T& rec, int level = 0) {
    std::string out;
    detail::append_record(out, rec, level, Shape::Pretty);
    return out;
}

// "Name { field: value, other: value }"
template <Record T>
std::string compact(const T& rec) {
    std::string out;
    detail::append_record(out, rec, 0, Shape::Compact);
    return out;
}

// "Name { text: \"x\", opt: Some(2), none: None }"
template <Record T>
std::string debug(const T& rec) {
    std::string out;
    detail::append_record(out, rec, 0, Shape::Debug);
    return out;
}

}  // namespace sdk_core::schema
