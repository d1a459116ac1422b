/*
 * Turns each coded error's kind and payload into its display and debug texts, and converts library
 * exceptions and error codes into LibraryError. Each coded class gets a table of Texts rows,
 * generated from its kind list and stamped with the enumerator names. Its display() and debug()
 * index that table by kind and visit the payload. compose_display and compose_debug then lay the
 * row's fixed texts around the payload according to the row's Form.
 */
#include "domain/errors.hpp"

#include <array>
#include <cstddef>
#include <exception>
#include <string_view>

#include <boost/system/system_error.hpp>

#include "schema/quoted_text.hpp"

namespace sdk_core::domain {
namespace {

// How a variant's payload shows up in its two text forms.
enum class Form : std::uint8_t {
    none,          // no payload: display = before, debug = name
    positional,    // display = before + a + after, debug = name(a)
    named,         // display = before + a + after, debug = name { field: a }
    named_hidden,  // display = before, debug = name { field: a }
    pair,          // display = a + before + b + after, debug = name { field: a, field2: b }
};

// One row of an error list: the fixed texts, the payload layout, the debug field names and, once
// named_as has run, the enumerator name that starts the debug form.
struct Texts {
    std::string_view before;
    std::string_view after = {};
    Form form = Form::none;
    std::string_view field = {};
    std::string_view field2 = {};
    std::string_view name = {};  // the enumerator's

    // Returns a copy carrying the enumerator name; the row helpers below leave name empty and the
    // table macro fills it in.
    constexpr Texts named_as(std::string_view enumerator) const {
        Texts copy = *this;
        copy.name = enumerator;
        return copy;
    }
};

// The shapes a list row chooses from (see errors.hpp).
constexpr Texts fixed(std::string_view text) { return {text}; }
constexpr Texts positional(std::string_view before = {}, std::string_view after = {}) {
    return {before, after, Form::positional};
}
constexpr Texts named(std::string_view field, std::string_view before = {}, std::string_view after = {}) {
    return {before, after, Form::named, field};
}
constexpr Texts hidden(std::string_view field, std::string_view text) { return {text, {}, Form::named_hidden, field}; }
constexpr Texts around(std::string_view field, std::string_view field2, std::string_view between,
                       std::string_view after) {
    return {between, after, Form::pair, field, field2};
}

// Texts repeated across kinds.
constexpr std::string_view date_format = "日期格式錯誤";
constexpr std::string_view unsupported_undefined = "No UnSupported or UnDefined type";
constexpr std::string_view cert_file_read = "Cert file read error";
constexpr std::string_view subject_not_match = "Cert Subject and ID error";

// For pair the first payload comes before the row's text. For example, around("name", "range", "
// only support ", "-day validity period.") with a = "X" and b = "30" gives "X only support 30-day
// validity period."
std::string compose_display(const Texts& r, std::string_view a = {}, std::string_view b = {}) {
    std::string out;
    switch (r.form) {
        case Form::none:
        case Form::named_hidden:
            out = r.before;
            break;
        case Form::positional:
        case Form::named:
            out.reserve(r.before.size() + a.size() + r.after.size());
            (out += r.before) += a;
            out += r.after;
            break;
        case Form::pair:
            (out += a) += r.before;
            (out += b) += r.after;
            break;
    }
    return out;
}

// a_debug / b_debug are the payloads' own debug forms (texts already quoted).
std::string compose_debug(const Texts& r, std::string_view a_debug = {}, std::string_view b_debug = {}) {
    // The debug form always starts with the enumerator name; the pair example above becomes
    // DateOutOfRangeError { name: "X", range: "30" }, with each text quoted by the caller.
    std::string out(r.name);
    switch (r.form) {
        case Form::none:
            break;
        case Form::positional:
            ((out += '(') += a_debug) += ')';
            break;
        case Form::named:
        case Form::named_hidden:
            (((out += " { ") += r.field) += ": ") += a_debug;
            out += " }";
            break;
        case Form::pair:
            (((out += " { ") += r.field) += ": ") += a_debug;
            (((out += ", ") += r.field2) += ": ") += b_debug;
            out += " }";
            break;
    }
    return out;
}

// A payload in the display text and in the debug form.
std::string shown(std::monostate) { return {}; }
std::string shown(const std::string& text) { return text; }
std::string shown(std::int64_t number) { return std::to_string(number); }
std::string shown(std::uint64_t number) { return std::to_string(number); }
// Wrapped error kinds are picked out by having debug(), and their display text is used bare. A
// wrapping variant built with positional() therefore shows only the inner error:
// SdkError::order_check_error(OrderCheckError::no_price_error()) displays "Must Provide Price".
template <class E>
requires requires(const E& e) { e.debug(); }
std::string shown(const E& wrapped) { return wrapped.display(); }

std::string debugged(std::monostate) { return {}; }
std::string debugged(const std::string& text) { return schema::quoted(text); }
std::string debugged(std::int64_t number) { return std::to_string(number); }
std::string debugged(std::uint64_t number) { return std::to_string(number); }
template <class E>
requires requires(const E& e) { e.debug(); }
// The inner debug form is nested, so the same error debugs as OrderCheckError(NoPriceError).
std::string debugged(const E& wrapped) { return wrapped.debug(); }

template <class Payload>
std::string display_text(const Texts& row, const Payload& payload) {
    return std::visit(
        [&](const auto& p) {
            // A TextPair fills both slots of a pair row; every other payload, including monostate
            // for void rows, fills the single slot.
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, TextPair>)
                return compose_display(row, p.first, p.second);
            else
                return compose_display(row, shown(p));
        },
        payload);
}

template <class Payload>
std::string debug_text(const Texts& row, const Payload& payload) {
    // A payload-less row is just the enumerator name, so the payload is not visited.
    if (row.form == Form::none) return compose_debug(row);
    return std::visit(
        [&](const auto& p) {
            if constexpr (std::is_same_v<std::decay_t<decltype(p)>, TextPair>)
                return compose_debug(row, schema::quoted(p.first), schema::quoted(p.second));
            else
                return compose_debug(row, debugged(p));
        },
        payload);
}

}  // namespace

// Each list's texts, in enumerator order, and the two text forms of its class.
#define QEV_DETAIL_ERROR_TEXTS(Enumerator, factory, Payload, texts) texts.named_as(#Enumerator),
// The table and the Kind enum both expand the same KINDS list, so the row at a kind's underlying
// value is that kind's row.
#define QEV_CODED_ERROR_TEXTS(Class, KINDS)                                               \
    namespace {                                                                           \
    constexpr auto Class##_texts = std::to_array<Texts>({KINDS(QEV_DETAIL_ERROR_TEXTS)}); \
    }                                                                                     \
    std::string Class::display() const {                                                  \
        return display_text(Class##_texts[static_cast<std::size_t>(kind_)], payload_);    \
    }                                                                                     \
    std::string Class::debug() const { return debug_text(Class##_texts[static_cast<std::size_t>(kind_)], payload_); }

QEV_CODED_ERROR_TEXTS(CertError, QEV_CERT_ERROR_KINDS)
QEV_CODED_ERROR_TEXTS(DmaError, QEV_DMA_ERROR_KINDS)
QEV_CODED_ERROR_TEXTS(OrderCheckError, QEV_ORDER_CHECK_ERROR_KINDS)
QEV_CODED_ERROR_TEXTS(ContractError, QEV_CONTRACT_ERROR_KINDS)
QEV_CODED_ERROR_TEXTS(SymbolError, QEV_SYMBOL_ERROR_KINDS)
QEV_CODED_ERROR_TEXTS(SdkError, QEV_SDK_ERROR_KINDS)

std::string Timeout::display() const { return "The event waited for never came"; }
std::string Timeout::debug() const { return "Timeout"; }

std::string ConnectionClosed::display() const {
    return "Unable to make method calls because underlying connection is closed";
}
std::string ConnectionClosed::debug() const { return "ConnectionClosed"; }

SdkError SdkError::from_error(ErrorBox box) {
    // take empties the box only when it holds an SdkError; otherwise the box is untouched, so its
    // display text is still there for OtherError.
    if (auto held = std::move(box).take<SdkError>()) return std::move(*held);
    return other_error(box.display());
}

namespace {

std::string exception_text(const std::exception& e) {
    // boost's what() ends in the code's "[category:value at file:line]" diagnostics; users get the
    // plain message in its place.
    if (const auto* se = dynamic_cast<const boost::system::system_error*>(&e)) {
        std::string what = e.what();
        const std::string tail = se->code().what();
        // The suffix is cut and replaced with the code's message only when it matches exactly; any
        // other what() text is kept whole.
        if (what.ends_with(tail)) {
            what.resize(what.size() - tail.size());
            what += se->code().message();
        }
        return what;
    }
    return e.what();
}

// Walks the nested chain depth-first, appending each inner exception's text so causes come
// outermost first. rethrow_if_nested does nothing when e holds no nested exception, which ends the
// recursion.
void collect_causes(const std::exception& e, std::vector<std::string>& out) {
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        out.push_back(exception_text(inner));
        collect_causes(inner, out);
    } catch (...) {
        // A nested non-std exception has no text and cannot be walked further, so the chain stops
        // there.
        out.emplace_back("unknown error");
    }
}

}  // namespace

LibraryError LibraryError::from_exception(const std::exception& e) {
    // The exception's own text becomes the main text; the causes start with the exception nested
    // inside it.
    LibraryError out{exception_text(e), {}};
    collect_causes(e, out.causes);
    return out;
}

// An error code has no chain, so causes stay empty.
LibraryError LibraryError::from_error_code(const boost::system::error_code& ec) { return {ec.message(), {}}; }

// Called by throw_exception_from_error with the error's display text.
void throw_error_text(std::string text) { throw ErrorException(text); }

}  // namespace sdk_core::domain
