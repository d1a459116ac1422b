#pragma once
// A record as one JSON object: its fields in table order, named as the record names them. Texts
// are JSON strings, numbers JSON numbers (append_json_float), booleans true/false.
//   compact:  {"date":"20240410","yesterday_balance":70.0}
//   indented: {\n  "date": "20240410",\n  "yesterday_balance": 70.0\n}
#include <string>
#include <type_traits>

#include "schema/float_text.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"

namespace sdk_core::schema {

enum class JsonLayout : unsigned char { Compact, Indented };

template <Record T>
std::string json_text(const T& rec, JsonLayout layout) {
    const bool indented = layout == JsonLayout::Indented;
    std::string out = "{";
    bool first = true;
    for_each_field<T>([&](const auto& def) {
        using Def = std::remove_cvref_t<decltype(def)>;
        using V = typename Def::member_type;
        const V& value = rec.*Def::pointer;
        if (!first) out += ',';
        first = false;
        if (indented) out += "\n  ";
        out += Json(std::string(def.name)).dump();
        out += indented ? ": " : ":";
        if constexpr (std::is_same_v<V, std::string>)
            out += Json(value).dump(-1, ' ', false, Json::error_handler_t::replace);
        else if constexpr (std::is_same_v<V, bool>)
            out += value ? "true" : "false";
        else if constexpr (std::is_floating_point_v<V>)
            append_json_float(out, value);
        else if constexpr (std::is_integral_v<V>)
            out += std::to_string(value);
        else
            static_assert(sizeof(V) == 0, "no JSON form for this field type");
    });
    if (indented && !first) out += '\n';
    out += '}';
    return out;
}

}  // namespace sdk_core::schema
