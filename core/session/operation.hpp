#pragma once
// Service operations, each declared once, and the two runners that carry them out.
//
// A declaration names the operation code and interface of its request, what the operation refuses
// before it builds anything, the log lines it writes, how its request is built from its arguments
// and how its reply is read. Its type is its calling pattern:
//   Query       built, sent and answered while the caller holds the core (SharedCore's mutex),
//               unsigned unless declared otherwise;
//   OrderWrite  signed; the core's mutex is taken to check, build and send the request only, the
//               reply is waited for with no lock, then checked and read.
// Both refuse, build, call and read in that order; an error at any step is the outcome.
//
//   const session::Query todays_orders{
//       .name = "order_result",               // the timing line: "[order_result]: 1.2ms"
//       .oprn = "GetXBFTXOrd",
//       .intf = "ICPXBF",
//       .refusal = session::Refusal::NotStockAccount,
//       .entry = {session::client_line("[get_order_results] account={0}")},
//       .timed = true,
//       .request = [](session::SdkCore& core, domain::Account account) -> session::Built<OrderResultRequest> {
//           return stock_command(core, std::move(account), make_order_result_request(std::nullopt));
//       },
//       .reply = models::stock::parse_order_results,
//   };
//   session::Outcome<std::vector<OrderResult>> get_order_results(session::SdkCore& core, domain::Account account) {
//       return session::run(core, todays_orders, std::move(account));
//   }
//
// Only the operations' own sources include this header; their callers see plain functions.
#include <array>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <boost/system/result.hpp>

#include "clock/clock.hpp"
#include "domain/command.hpp"
#include "domain/errors.hpp"
#include "logging/duration_text.hpp"
#include "logging/logging.hpp"
#include "logging/step_times.hpp"
#include "schema/enums.hpp"
#include "schema/quoted_text.hpp"
#include "schema/text_form.hpp"
#include "session/sdk_core.hpp"
#include "session/ws_connector.hpp"

namespace sdk_core::session {

// The target of the lines a program's own log keeps: entry and timing lines of the operations.
inline constexpr std::string_view client_target = "client";

// What an operation refuses before it builds its request.
enum class Refusal : unsigned char {
    None,
    NotLoggedIn,       // NotLoginError before a login
    NotStockAccount,   // AccountTypeError for an account that is not a stock one, then NotLoginError
    NotFutoptAccount,  // AccountTypeError for an account that is not a futures/options one, then NotLoginError
};

// One log line of an operation. Its text is a format over the operation's arguments in their log
// form: {0} the first, {1} the second... (records and lists as their one-line debug form, an
// absent text as None, a present one as Some("text"), a flag as true/false, a value with a
// log_text() member as that text).
// A line is written on entry unless it asks to wait for the refusal checks or for the request (a
// line after a check that fails, such as the date checks of a builder, is never written).
struct LogLine {
    enum class When : unsigned char { Entered, Admitted, Built };

    logging::Level level = logging::Level::Info;
    std::string_view target;
    std::string_view text;  // empty: no line
    When when = When::Entered;

    constexpr LogLine once_admitted() const { return at(When::Admitted); }
    constexpr LogLine once_built() const { return at(When::Built); }

private:
    constexpr LogLine at(When stage) const {
        LogLine line = *this;
        line.when = stage;
        return line;
    }
};

constexpr LogLine client_line(std::string_view text) { return {logging::Level::Info, client_target, text}; }
constexpr LogLine info_line(std::string_view target, std::string_view text) {
    return {logging::Level::Info, target, text};
}
constexpr LogLine debug_line(std::string_view target, std::string_view text) {
    return {logging::Level::Debug, target, text};
}

// What a request builder gives: the request, or the check that refused the arguments.
template <class D>
using Built = boost::system::result<domain::Command<D>, domain::ErrorBox>;

// A request that cannot fail may hand back its command as it is.
template <class D>
Built<D> as_built(domain::Command<D> command) {
    return Built<D>(boost::system::in_place_value, std::move(command));
}
template <class D>
Built<D> as_built(Built<D> built) {
    return built;
}

// `request`: (SdkCore&, the arguments...) -> Built<D> or a plain Command<D>; `reply`: (const Json&)
// -> result<T, E>.
template <class Build, class Read>
struct Query {
    std::string_view name;  // in the timing line
    std::string_view oprn;
    std::string_view intf;
    Refusal refusal = Refusal::None;
    std::array<LogLine, 2> entry{};
    bool timed = false;  // "[<name>]: <elapsed>" at INFO on "client" once the call returned, even failed
    bool sign = false;
    Build request;
    Read reply;
};

template <class Build, class Read>
struct OrderWrite {
    std::string_view name;  // in the timing line "[<name>]: <elapsed>", written once a reply passed its check
    std::string_view oprn;
    std::string_view intf;
    Refusal refusal = Refusal::None;
    std::array<LogLine, 2> entry{};
    Build request;
    Read reply;
};

namespace detail {

template <class Read>
using read_value_t = typename std::invoke_result_t<const Read&, const Json&>::value_type;

// "[A { .. }, B { .. }]": the items' one-line debug forms.
template <class T>
std::string debug_list(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += schema::debug(items[i]);
    }
    return out + "]";
}

template <class T>
auto log_form(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        return std::string_view(value ? "true" : "false");
    else if constexpr (std::is_same_v<T, std::string>)
        return std::string_view(value);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        return value ? "Some(" + schema::quoted(*value) + ")" : std::string("None");
    else if constexpr (schema::Enumeration<T>)
        return schema::member_names<T>()[schema::position(value)];
    else if constexpr (schema::is_optional_v<T>)
        return value ? "Some(" + std::string(log_form(*value)) + ")" : std::string("None");
    else if constexpr (schema::is_vector_v<T>)
        return debug_list(value);
    else if constexpr (requires { value.log_text(); })
        return value.log_text();  // an argument that shows itself its own way
    else
        return schema::debug(value);
}

inline bool due(const LogLine& line, LogLine::When when) {
    return !line.text.empty() && line.when == when && logging::enabled(line.level);
}

template <class... Args>
void write_lines(const std::array<LogLine, 2>& lines, LogLine::When when, const Args&... args) {
    for (const LogLine& line : lines) {
        if (!due(line, when)) continue;
        const auto forms = std::make_tuple(log_form(args)...);
        std::apply([&](const auto&... form) { logging::write_format(line.level, line.target, line.text, form...); },
                   forms);
    }
}

// The lines to write once the request is built, formatted now: the builder takes the arguments.
struct PendingLines {
    std::array<std::optional<std::string>, 2> texts;

    void write(const std::array<LogLine, 2>& lines) const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (texts[i]) logging::write(lines[i].level, lines[i].target, *texts[i]);
    }
};

template <class... Args>
PendingLines lines_once_built(const std::array<LogLine, 2>& lines, const Args&... args) {
    PendingLines pending;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!due(lines[i], LogLine::When::Built)) continue;
        const auto forms = std::make_tuple(log_form(args)...);
        try {
            pending.texts[i] = std::apply(
                [&](const auto&... form) { return fmt::vformat(lines[i].text, fmt::make_format_args(form...)); },
                forms);
        } catch (const std::exception&) {
            // a text that does not fit its arguments loses its line only
        }
    }
    return pending;
}

inline const domain::Account* account_in(const domain::Account& account) { return &account; }
template <class T>
const domain::Account* account_in(const T&) {
    return nullptr;
}

// The refusal of an operation's arguments: the account type first (a futures account is refused
// even before a login), then the login.
template <class... Args>
std::optional<domain::SdkError> refusal(const SdkCore& core, Refusal refusal, const Args&... args) {
    if (refusal == Refusal::NotStockAccount || refusal == Refusal::NotFutoptAccount) {
        const std::string_view wanted = refusal == Refusal::NotStockAccount ? "stock" : "futopt";
        const domain::Account* account = nullptr;
        ((account = account ? account : account_in(args)), ...);
        if (!account || account->account_type != wanted) return domain::SdkError::account_type_error();
    }
    if (refusal != Refusal::None && !core.logged_in->load()) return domain::SdkError::not_login_error();
    return std::nullopt;
}

// The entry lines before and after the refusal checks; the refusal, if any.
template <class Op, class... Args>
std::optional<domain::SdkError> admit(const SdkCore& core, const Op& op, const Args&... args) {
    write_lines(op.entry, LogLine::When::Entered, args...);
    if (auto refused = refusal(core, op.refusal, args...)) return refused;
    write_lines(op.entry, LogLine::When::Admitted, args...);
    return std::nullopt;
}

template <class Read>
Outcome<read_value_t<Read>> read(const Read& reader, const Json& reply) {
    auto value = reader(reply);
    if (!value) return domain::ErrorBox(std::move(value.error()));
    // in place: a text value would read as an error message too
    return Outcome<read_value_t<Read>>(boost::system::in_place_value, std::move(*value));
}

inline void log_elapsed(std::string_view name, clock::MonotonicPoint start) {
    logging::info(client_target, "[{}]: {}", name, logging::duration_text(clock::monotonic_now() - start));
}

}  // namespace detail

// A query: the caller holds the core.
template <class Build, class Read, class... Args>
Outcome<detail::read_value_t<Read>> run(SdkCore& core, const Query<Build, Read>& op, Args... args) {
    logging::step_times::mark(logging::step_times::Step::Entered);
    if (auto refused = detail::admit(core, op, args...)) return *refused;
    const auto start = clock::monotonic_now();
    const auto built_lines = detail::lines_once_built(op.entry, args...);
    auto request = as_built(op.request(core, std::move(args)...));
    if (!request) return request.error();
    built_lines.write(op.entry);
    logging::step_times::mark(logging::step_times::Step::Built);
    auto reply = [&] {
        std::lock_guard lock(core.connector->mutex);
        return core.connector->connector.call_method(*request, op.oprn, op.intf, op.sign);
    }();
    if (op.timed) detail::log_elapsed(op.name, start);
    if (!reply) return reply.error();
    auto result = detail::read(op.reply, *reply);
    logging::step_times::mark(logging::step_times::Step::Decoded);
    return result;
}

// An order write: takes the core to check, build and send, lets it go to wait.
template <class Build, class Read, class... Args>
Outcome<detail::read_value_t<Read>> run(SharedCore& shared, const OrderWrite<Build, Read>& op, Args... args) {
    logging::step_times::mark(logging::step_times::Step::Entered);
    const auto start = clock::monotonic_now();
    auto sent = [&]() -> Outcome<ReplyReceiver> {
        std::lock_guard lock(shared.mutex);
        SdkCore& core = *shared.core;
        if (auto refused = detail::admit(core, op, args...)) return *refused;
        const auto built_lines = detail::lines_once_built(op.entry, args...);
        auto request = as_built(op.request(core, std::move(args)...));
        if (!request) return request.error();
        built_lines.write(op.entry);
        logging::step_times::mark(logging::step_times::Step::Built);
        std::lock_guard connector_lock(core.connector->mutex);
        return core.connector->connector.send_method_call(*request, op.oprn, op.intf);
    }();
    if (!sent) return sent.error();
    auto reply = wait_order_reply(std::move(*sent));
    if (!reply) return reply.error();
    detail::log_elapsed(op.name, start);
    auto result = detail::read(op.reply, *reply);
    logging::step_times::mark(logging::step_times::Step::Decoded);
    return result;
}

}  // namespace sdk_core::session
