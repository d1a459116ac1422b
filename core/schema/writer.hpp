#pragma once
// Request bodies: a record's fields are written into one JSON object under the keys of its field
// table. Texts become JSON strings, integers JSON integers, enumerations the JSON string of their
// wire code, records nested objects; an absent optional leaves its key out (or writes null when
// the field says so); a field without a key is never written. Records whose body is irregular
// specialise BodyWriter.
//
// The object keeps its keys sorted, so the order of writing never shows; a key written twice
// keeps the later value.
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/system/result.hpp>

#include "schema/enums.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::schema {

// Success, or the message of the record whose writer refused it.
using WriteResult = boost::system::result<void, std::string>;

// Specialise with `static WriteResult write(const T&, Json& body)` for a body the field table
// cannot describe (numbered batch keys, keys written only in some cases, constants).
template <class T>
struct BodyWriter;

template <class T>
concept HasBodyWriter = requires(const T& rec, Json& body) {
    { BodyWriter<T>::write(rec, body) } -> std::convertible_to<WriteResult>;
};

// "txse" and 12 -> "txse12": the keys of the n-th item of a batch, counted from 1.
inline std::string numbered(std::string_view key, std::size_t n) { return std::string(key) + std::to_string(n); }

template <Record T>
void write_fields(const T& rec, Json& body, std::string_view suffix = {});

// One value as the service reads it; a record is a nested object of its keyed fields.
template <class V>
Json wire_value(const V& value) {
    if constexpr (std::is_same_v<V, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<V, bool>) {
        return value;
    } else if constexpr (std::is_integral_v<V>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        return value;
    } else if constexpr (HasWireCodes<V>) {
        return std::string(wire_code(value));
    } else if constexpr (is_vector_v<V>) {
        Json array = Json::array();
        for (const auto& element : value) array.push_back(wire_value(element));
        return array;
    } else if constexpr (std::is_same_v<V, Json>) {
        return value;
    } else if constexpr (Record<V>) {
        Json object = Json::object();
        write_fields(value, object);
        return object;
    } else {
        static_assert(sizeof(V) == 0, "no wire form for this field type");
    }
}

// Sets every keyed field of the record in the body; `suffix` follows each key (batch items).
template <Record T>
void write_fields(const T& rec, Json& body, std::string_view suffix) {
    for_each_field<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        if (def.key.empty()) return;
        std::string key(def.key);
        key += suffix;
        const auto& value = rec.*Def::pointer;
        if constexpr (is_optional_v<typename Def::member_type>) {
            if (value)
                body[key] = wire_value(*value);
            else if (def.null_when_absent)
                body[key] = nullptr;
        } else {
            body[key] = wire_value(value);
        }
    });
}

// Sets the record's own keys in the body under construction.
template <Record T>
WriteResult write_body(const T& rec, Json& body) {
    if constexpr (HasBodyWriter<T>) {
        return BodyWriter<T>::write(rec, body);
    } else {
        write_fields(rec, body);
        return {};
    }
}

}  // namespace sdk_core::schema
