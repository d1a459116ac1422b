#pragma once
// Records are declared once, as a table of fields; decoding, request bodies, text forms and the
// Python classes are all generated from that table. Every table is one QEV_RECORD, written in
// namespace sdk_core::schema:
//
//   QEV_RECORD(domain::TAStatus, "TAStatus",         // text forms and the Python class print the name
//              {
//                  QEV_OPTIONS(.keyed = false),      // options, if any, come first (RecordOptions)
//                  QEV_FIELD(date),                  // read from "date"
//                  QEV_FIELD(cause),                 // std::optional<...> members are optional
//                  QEV_FIELD(side, "buys").doc("買賣別"),  // read from "buys", by BSAction's code reader
//                  QEV_FIELD(note).without_key(),    // never read or sent
//                  order_rows<record_type>,          // rows that several records share (QEV_ROWS)
//              });
//
// A field's key is its member name unless it names one; its reader follows from its member type
// (an enumeration read from the service's codes declares its reader beside it, see code_reader).
// A record that the service writes in a layout of its own is read through a wire twin (see
// WireRecordReader).
#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/system/result.hpp>

#include "schema/decode_error.hpp"
#include "schema/json.hpp"
#include "schema/readers.hpp"

namespace sdk_core::schema {

template <class T>
struct Describe;  // specialised once per record

template <class T>
concept Record = requires {
    { Describe<T>::name } -> std::convertible_to<std::string_view>;
    Describe<T>::fields;
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool is_optional_v = is_optional<T>::value;

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
inline constexpr bool is_vector_v = is_vector<T>::value;

// ---- reader chosen by a member's type when the table names none ----

struct NoReader {  // for members that are never decoded (enumerations without a code reader...)
    using value_type = void;
};

template <class M>
struct default_reader {
    using type = NoReader;
};
template <class M>
using default_reader_t = typename default_reader<M>::type;

template <Record T>
struct RecordReader;

template <>
struct default_reader<std::string> {
    using type = TextReader;
};
template <>
struct default_reader<std::int64_t> {
    using type = I64Reader;
};
template <>
struct default_reader<std::int32_t> {
    using type = I32Reader;
};
template <>
struct default_reader<double> {
    using type = F64Reader;
};
template <>
struct default_reader<bool> {
    using type = BoolReader;
};
template <>
struct default_reader<std::optional<Json>> {
    using type = JsonValueReader;
};
template <class R>
struct optional_of {
    using type = OptionalReader<R>;
};
template <>
struct optional_of<NoReader> {
    using type = NoReader;
};
template <class R>
struct list_of {
    using type = ListReader<R>;
};
template <>
struct list_of<NoReader> {
    using type = NoReader;
};
template <class M>
requires(!std::is_same_v<M, Json>) struct default_reader<std::optional<M>> {
    using type = typename optional_of<default_reader_t<M>>::type;
};
template <class M>
struct default_reader<std::vector<M>> {
    using type = typename list_of<default_reader_t<M>>::type;
};
template <Record M>
struct default_reader<M> {
    using type = RecordReader<M>;
};
// An enumeration the service sends as a code names its reader beside its declaration, as a
// function found by argument-dependent lookup and never defined: `SomeReader code_reader(Enum);`.
// Declared with the enumeration, it is seen wherever the enumeration is.
template <class E>
requires std::is_enum_v<E> && requires(E e) { code_reader(e); }
struct default_reader<E> {
    using type = decltype(code_reader(E{}));
};

// ---- field descriptors ----

enum class Presence : unsigned char {
    Required,   // a missing key fails the record
    Optional,   // a missing key leaves the field absent
    Defaulted,  // a missing key gives the declared default
    Flatten,    // a block whose keys stand among the record's own keys
};

template <class P>
struct member_pointer;
template <class T, class M>
struct member_pointer<M T::*> {
    using record_type = T;
    using member_type = M;
};

template <auto Member, class Reader = default_reader_t<typename member_pointer<decltype(Member)>::member_type>>
struct FieldDef {
    using record_type = typename member_pointer<decltype(Member)>::record_type;
    using member_type = typename member_pointer<decltype(Member)>::member_type;
    using reader = Reader;
    static constexpr auto pointer = Member;

    std::string_view name;      // text-form and Python attribute name
    std::string_view key;       // the service's field code; empty: the record's default
    bool keyless = false;       // never read or sent, whatever the record's default
    std::string_view doc_text;  // Python attribute documentation
    Presence presence = is_optional_v<member_type> ? Presence::Optional : Presence::Required;
    member_type (*make_default)() = nullptr;
    bool wrapped = false;           // text form: "Some(...)" instead of the bare optional form
    bool writable = false;          // Python attribute writer
    bool null_when_absent = false;  // request bodies: an absent optional is written as null, not left out
    bool multiline = false;         // one-line text form: this value keeps its pretty layout
    // Further keys that fill the same field when read; a second of them in one object is a
    // duplicate field. Errors name `key`.
    std::array<std::string_view, 3> aliases{};

    template <FieldReader R>
    constexpr FieldDef<Member, R> read_with() const {
        static_assert(std::is_convertible_v<typename R::value_type, member_type>, "reader gives another type");
        return {name,    key,      keyless,          doc_text,  presence, make_default,
                wrapped, writable, null_when_absent, multiline, aliases};
    }
    constexpr FieldDef also_read_from(std::string_view a, std::string_view b = {}, std::string_view c = {}) const {
        auto copy = *this;
        copy.aliases = {a, b, c};
        return copy;
    }
    constexpr FieldDef doc(std::string_view text) const {
        auto copy = *this;
        copy.doc_text = text;
        return copy;
    }
    constexpr FieldDef defaulted(member_type (*f)()) const {
        auto copy = *this;
        copy.presence = Presence::Defaulted;
        copy.make_default = f;
        return copy;
    }
    constexpr FieldDef required() const {
        auto copy = *this;
        copy.presence = Presence::Required;
        return copy;
    }
    constexpr FieldDef wrapped_optional() const {
        auto copy = *this;
        copy.wrapped = true;
        return copy;
    }
    constexpr FieldDef without_key() const {
        auto copy = *this;
        copy.keyless = true;
        return copy;
    }
    constexpr FieldDef write_null() const {
        auto copy = *this;
        copy.null_when_absent = true;
        return copy;
    }
    constexpr FieldDef multiline_in_compact() const {
        auto copy = *this;
        copy.multiline = true;
        return copy;
    }
};

template <auto Member>
constexpr auto field(std::string_view name, std::string_view key = {}) {
    FieldDef<Member> f;
    f.name = name;
    f.key = key;
    return f;
}

// A flattened block: its own keys are read from the entries that the enclosing record does not claim.
template <auto Member>
constexpr auto flatten(std::string_view name) {
    FieldDef<Member, NoReader> f;
    f.name = name;
    f.presence = Presence::Flatten;
    return f;
}

#define QEV_FIELD(member, ...) ::sdk_core::schema::field<&record_type::member>(#member __VA_OPT__(, ) __VA_ARGS__)
#define QEV_FLATTEN(member) ::sdk_core::schema::flatten<&record_type::member>(#member)

// What a table leaves unsaid of its fields.
struct FieldDefaults {
    // A field travels under its member name unless it names its key. false: the core builds the
    // record itself and never reads it from or sends it to the service, so only named keys count.
    bool keyed = true;
    // Python may assign every attribute of the record's class.
    bool writable = false;
};

template <Record T>
constexpr FieldDefaults defaults_of() {
    if constexpr (requires { Describe<T>::defaults; })
        return Describe<T>::defaults;
    else
        return {};
}

template <Record T>
constexpr FoundText found_text_of() {
    if constexpr (requires { Describe<T>::found_text; })
        return Describe<T>::found_text;
    else
        return FoundText::Common;
}

// The options of a QEV_RECORD, each as the table member of the same name reads it:
// QEV_OPTIONS(.keyed = false, .writable = true, .found_text = FoundText::AccountReply, .bare_in_logs = true).
struct RecordOptions {
    bool keyed = true;                         // FieldDefaults
    bool writable = false;                     // FieldDefaults
    FoundText found_text = FoundText::Common;  // how its failure texts write the value met
    bool bare_in_logs = false;                 // its log lines print its values as str() shows them
};

#define QEV_OPTIONS(...) \
    ::sdk_core::schema::RecordOptions { __VA_ARGS__ }

namespace detail {

template <class T>
struct is_tuple : std::false_type {};
template <class... E>
struct is_tuple<std::tuple<E...>> : std::true_type {};

// The entries of a table: fields, tuples of shared rows, and at most one RecordOptions.
template <class E>
constexpr auto rows_of(const E& entry) {
    if constexpr (std::is_same_v<E, RecordOptions>)
        return std::tuple<>{};
    else if constexpr (is_tuple<E>::value)
        return entry;
    else
        return std::tuple{entry};
}

template <class... E>
constexpr auto rows_in(const std::tuple<E...>& entries) {
    return std::apply([](const auto&... entry) { return std::tuple_cat(rows_of(entry)...); }, entries);
}

constexpr void take_options(RecordOptions& options, const RecordOptions& given) { options = given; }
template <class E>
constexpr void take_options(RecordOptions&, const E&) {}

template <class... E>
constexpr RecordOptions options_in(const std::tuple<E...>& entries) {
    static_assert((std::is_same_v<E, RecordOptions> + ... + 0) <= 1, "one QEV_OPTIONS per record");
    RecordOptions options;
    std::apply([&](const auto&... entry) { (take_options(options, entry), ...); }, entries);
    return options;
}

}  // namespace detail

// The table of a record, in namespace sdk_core::schema: its name, then a braced list of its
// options (if any, first), its fields and its shared rows, in the order of its text forms and of
// its array form:  QEV_RECORD(models::stock::A, "A", {QEV_FIELD(date), QEV_FIELD(seq_no, "txse")});
// It writes the Describe<Type> that the records machinery reads (a family of types, which one
// QEV_RECORD cannot name, writes its own the same way).
#define QEV_RECORD(Type, Name, ...)                                                                   \
    template <>                                                                                       \
    struct Describe<Type> {                                                                           \
        using record_type = Type;                                                                     \
        static constexpr std::string_view name = Name;                                                \
        static constexpr ::sdk_core::schema::RecordOptions options =                                  \
            ::sdk_core::schema::detail::options_in(std::tuple __VA_ARGS__);                           \
        static constexpr ::sdk_core::schema::FieldDefaults defaults{options.keyed, options.writable}; \
        static constexpr ::sdk_core::schema::FoundText found_text = options.found_text;               \
        static constexpr bool bare_in_logs = options.bare_in_logs;                                    \
        static constexpr auto fields = ::sdk_core::schema::detail::rows_in(std::tuple __VA_ARGS__);   \
    }

// Rows that several records share, written once for any record type with those members:
//   QEV_ROWS(order_identity, {QEV_FIELD(date).doc("日期"), QEV_FIELD(seq_no, "txse")});
//   QEV_RECORD(models::stock::A, "A", {order_identity<record_type>, QEV_FIELD(more)});
// The rows are a template over the record type, so a row names a reader as
// `.template read_with<R>()`.
#define QEV_ROWS(Name, ...)                                                                       \
    template <class Rec>                                                                          \
    struct Name##_rows {                                                                          \
        using record_type = Rec;                                                                  \
        static constexpr auto rows = ::sdk_core::schema::detail::rows_in(std::tuple __VA_ARGS__); \
    };                                                                                            \
    template <class Rec>                                                                          \
    inline constexpr auto Name = Name##_rows<Rec>::rows

namespace detail {
template <Record T, class Def>
constexpr Def with_defaults(Def def) {
    constexpr FieldDefaults defaults = defaults_of<T>();
    if (def.key.empty() && defaults.keyed && !def.keyless && def.presence != Presence::Flatten) def.key = def.name;
    if (def.keyless) def.key = {};
    def.writable = def.writable || defaults.writable;
    return def;
}
}  // namespace detail

// The record's fields as every consumer sees them: the table with the record's defaults applied.
template <Record T>
inline constexpr auto field_table =
    std::apply([](const auto&... def) { return std::tuple{detail::with_defaults<T>(def)...}; }, Describe<T>::fields);

template <Record T>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(field_table<T>)>>;

template <Record T, class F>
constexpr void for_each_field(F&& f) {
    std::apply([&](const auto&... def) { (f(def), ...); }, field_table<T>);
}

template <Record T>
constexpr bool has_flatten() {
    bool any = false;
    for_each_field<T>([&](const auto& def) { any = any || def.presence == Presence::Flatten; });
    return any;
}

// ---- decoding ----

namespace detail {

using Entries = std::vector<std::pair<std::string_view, const Json*>>;

template <Record T>
std::string struct_name() {
    return "struct " + std::string(Describe<T>::name);
}

// The keys a field is read from: its key, then its aliases (none for a field that is not read).
template <class Def>
constexpr std::array<std::string_view, 4> keys_of_field(const Def& def) {
    std::array<std::string_view, 4> keys{};
    if (def.key.empty()) return keys;
    keys[0] = def.key;
    std::size_t next = 1;
    for (std::size_t i = 0; i < def.aliases.size(); ++i)
        if (!def.aliases[i].empty()) keys[next++] = def.aliases[i];
    return keys;
}

template <class Def>
constexpr std::size_t key_count_of_field(const Def& def) {
    std::size_t count = 0;
    for (std::string_view key : keys_of_field(def)) count += key.empty() ? 0 : 1;
    return count;
}

// Keys of the fields that are decoded, with their field index, sorted for lookup. Made by the
// compiler: no thread makes it at run time (a thread that forked in the middle would leave it
// half made in the child), and it is never destroyed.
template <Record T>
inline constexpr auto key_index = [] {
    constexpr std::size_t count =
        std::apply([](const auto&... def) { return (std::size_t{0} + ... + key_count_of_field(def)); }, field_table<T>);
    std::array<std::pair<std::string_view, std::size_t>, count> table{};
    std::size_t next = 0, field = 0;
    std::apply(
        [&](const auto&... def) {
            (
                [&](const auto& keys) {
                    for (std::string_view key : keys)
                        if (!key.empty()) table[next++] = {key, field};
                    ++field;
                }(keys_of_field(def)),
                ...);
        },
        field_table<T>);
    std::sort(table.begin(), table.end());
    return table;
}();

template <Record T>
std::string_view key_of(std::size_t index) {
    std::string_view key;
    std::size_t i = 0;
    for_each_field<T>([&](const auto& def) {
        if (i++ == index) key = def.key;
    });
    return key;
}

template <Record T>
std::size_t find_key(std::string_view key) {
    const auto& t = key_index<T>;
    auto it = std::lower_bound(t.begin(), t.end(), key, [](const auto& e, std::string_view k) { return e.first < k; });
    return it != t.end() && it->first == key ? it->second : static_cast<std::size_t>(-1);
}

template <class Def>
void read_field(const Def& def, typename Def::record_type& rec, const Json& value) {
    if constexpr (std::is_same_v<typename Def::reader, NoReader>) {
        (void)def, (void)rec, (void)value;
    } else {
        rec.*Def::pointer = Def::reader::read(value);
    }
}

template <Record T, std::size_t I>
void read_nth(T& rec, const Json& value) {
    read_field(std::get<I>(field_table<T>), rec, value);
}

// Reads the field at a run-time index through a table of one function per field.
template <Record T>
void read_field_at(std::size_t index, T& rec, const Json& value) {
    static constexpr auto table = []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<void (*)(T&, const Json&), sizeof...(I)>{&read_nth<T, I>...};
    }
    (std::make_index_sequence<field_count<T>>{});
    table[index](rec, value);
}

template <Record T>
void read_block(T& block, Entries& unclaimed);

template <Record T>
T read_object(const Json& object) {
    T rec{};
    constexpr std::size_t n = field_count<T>;
    std::bitset<n == 0 ? 1 : n> seen;
    Entries unclaimed;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::size_t index = find_key<T>(it.key());
        if (index == static_cast<std::size_t>(-1)) {
            if constexpr (has_flatten<T>()) unclaimed.emplace_back(it.key(), &it.value());
            continue;
        }
        // Only a field read from several keys can meet its field twice in one object.
        if (seen.test(index)) fail_duplicate_field(key_of<T>(index));
        read_field_at<T>(index, rec, it.value());
        seen.set(index);
    }
    std::size_t i = 0;
    for_each_field<T>([&](const auto& def) {
        const std::size_t index = i++;
        if (def.key.empty() || seen.test(index)) return;
        if (def.presence == Presence::Required) fail_missing_field(def.key);
        if (def.presence == Presence::Defaulted && def.make_default)
            rec.*std::remove_cvref_t<decltype(def)>::pointer = def.make_default();
    });
    if constexpr (has_flatten<T>()) {
        for_each_field<T>([&](const auto& def) {
            using Def = std::remove_cvref_t<decltype(def)>;
            if constexpr (Record<typename Def::member_type>) {
                if (def.presence == Presence::Flatten) read_block(rec.*Def::pointer, unclaimed);
            }
        });
    }
    return rec;
}

template <Record T>
T read_array(const Json& array) {
    T rec{};
    constexpr std::size_t k = field_count<T>;
    std::size_t position = 0;
    for_each_field<T>([&](const auto& def) {
        if (def.key.empty()) return;
        if (position >= array.size()) {
            // A short array may still end where only defaulted fields remain.
            if (def.presence == Presence::Defaulted) {
                if (def.make_default) rec.*std::remove_cvref_t<decltype(def)>::pointer = def.make_default();
                ++position;
                return;
            }
            fail(fmt::format("invalid length {}, expected {} with {} element{}", position, struct_name<T>(), k,
                             k == 1 ? "" : "s"));
        }
        read_field(def, rec, array[position++]);
    });
    if (array.size() > position) fail(fmt::format("invalid length {}, expected fewer elements in array", array.size()));
    return rec;
}

// A flattened block takes its keys out of the unclaimed entries, in their order; entries of other
// keys stay for the blocks that follow.
template <Record T>
void read_block(T& block, Entries& unclaimed) {
    constexpr std::size_t n = field_count<T>;
    std::bitset<n == 0 ? 1 : n> seen;
    for (auto it = unclaimed.begin(); it != unclaimed.end();) {
        const std::size_t index = find_key<T>(it->first);
        if (index == static_cast<std::size_t>(-1)) {
            ++it;
            continue;
        }
        const Json* value = it->second;
        it = unclaimed.erase(it);
        read_field_at<T>(index, block, *value);
        seen.set(index);
    }
    std::size_t i = 0;
    for_each_field<T>([&](const auto& def) {
        if (!def.key.empty() && !seen.test(i) && def.presence == Presence::Required) fail_missing_field(def.key);
        ++i;
    });
}

}  // namespace detail

// Reads a record from a JSON object (by key) or a JSON array (by position). Throws DecodeFailure.
template <Record T>
T read_record(const Json& value) {
    const FoundTextScope texts(found_text_of<T>());
    if (value.is_object()) return detail::read_object<T>(value);
    if constexpr (!has_flatten<T>()) {
        if (value.is_array()) return detail::read_array<T>(value);
    }
    fail_invalid_type(value, detail::struct_name<T>());
}

template <Record T>
struct RecordReader {
    using value_type = T;
    static T read(const Json& v) { return read_record<T>(v); }
};

// A record that the service writes in a layout of its own is read through its wire twin: a struct
// deriving from the public record that adds only the fields the public record does not keep, with
// a table of its own in the service's order (its array form), naming the public members where a
// value passes as it is:
//
//   struct EstimateMarginInner : EstimateMargin { std::optional<double> joco500, jodo500; };
//   QEV_RECORD(models::futopt::EstimateMarginInner, "EstimateMarginInner",
//              {QEV_FIELD(date), QEV_FIELD(currency, "curr"), QEV_FIELD(joco500), QEV_FIELD(jodo500)});
//
// `convert`, the public record's from_hidden or from_inner, is the wire-only step: it takes the
// twin as read, fills the computed fields and gives the public record
// (WireRecordReader<&EstimateMargin::from_inner>).
template <class F>
struct wire_conversion;
template <class T, class W>
struct wire_conversion<T (*)(W)> {
    using record = T;
    using wire = std::remove_cvref_t<W>;
};

template <auto convert>
struct WireRecordReader {
    using value_type = typename wire_conversion<decltype(convert)>::record;
    static value_type read(const Json& v) {
        return convert(read_record<typename wire_conversion<decltype(convert)>::wire>(v));
    }
};

template <class T>
using DecodeResult = boost::system::result<T, DecodeError>;

// The public entry: a record, or the message of the first failure. Works for any reader too.
template <class T, FieldReader R = default_reader_t<T>>
DecodeResult<T> decode(const Json& value) {
    try {
        return DecodeResult<T>(boost::system::in_place_value, R::read(value));
    } catch (DecodeFailure& failure) {
        return DecodeResult<T>(boost::system::in_place_error, DecodeError{std::move(failure.message)});
    }
}

// A list that arrives inside a one-field record W {std::optional<std::vector<T>> list;}, held
// under the same key as the field: absent when W is absent, null or does not decode at all.
template <Record W>
struct WrappedListReader {
    using value_type = decltype(W::list);
    static value_type read(const Json& v) {
        auto wrapper = decode<W>(v);
        if (!wrapper) return std::nullopt;
        return std::move(wrapper->list);
    }
};

}  // namespace sdk_core::schema
