/*
 * Classifies one text frame, a JSON header value followed by a JSON body value, into an
 * IncomingResult. read_header reads the header and deals with response headers itself. Any other
 * header comes back as UnreadBody with the position where its body starts. read_body_after then
 * tries the notify, system and plain header kinds in that order, and reads the body only once one
 * matches. parse_incoming_message chains the two steps. Notify bodies go either to the calendar
 * decoder or to classify_notify, which picks a report row by topic code, domain and order stage.
 * notify_message builds the text that goes with a report.
 */
#include "session/frame_classifier.hpp"

#include <span>
#include <sstream>
#include <type_traits>

#include <fmt/format.h>

#include "models/futopt/order_result.hpp"
#include "schema/json_nesting.hpp"

namespace sdk_core::session {

namespace {

using domain::SdkError;

// Every read or decode fault becomes a response parse error, keeping the request id when one is
// known.
IncomingFailure parse_failure(std::string text, std::optional<std::string> call_id = std::nullopt) {
    return {SdkError::response_parse_error(std::move(text)), std::move(call_id)};
}

// The frame read value by value: whitespace may stand between the two values and anything may
// follow the second one.
class FrameReader {
public:
    // `from` lets read_body_after resume at the body after read_header has stopped.
    explicit FrameReader(std::string_view text, std::size_t from = 0) : text_(text), pos_(from) {}

    std::size_t position() const { return pos_; }

    // On success pos_ moves past the value; on failure `problem` is filled in and nullopt is
    // returned.
    std::optional<Json> next(std::string& problem, const char* what) {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        if (pos_ == text_.size()) {
            problem = std::string("no ") + what + " value in the frame";
            return std::nullopt;
        }
        // An object or an array ends at its matching bracket; find it without parsing twice.
        const char first = text_[pos_];
        const auto extent =
            first == '{' || first == '[' ? schema::container_extent(text_, pos_) : schema::ContainerExtent{};
        // Too deep a container is refused before any parsing, so the parser never receives it.
        if (extent.too_deep) {
            problem = fmt::format("the {} value nests deeper than {} levels", what, schema::max_json_nesting);
            return std::nullopt;
        }
        const std::size_t end = extent.end;
        try {
            if (end != std::string_view::npos) {
                // Only the bracketed slice is parsed, and the position moves to just past its
                // closing bracket.
                Json value = Json::parse(text_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                         text_.begin() + static_cast<std::ptrdiff_t>(end));
                pos_ = end;
                return value;
            }
            // Anything else (a scalar, or a container cut short): the stream reader stops after
            // one value and reports the faults the way it always does.
            std::istringstream in{std::string(text_.substr(pos_))};
            Json value;
            in >> value;
            // When the value runs to the end of the text, the stream reports no position, and the
            // reader moves to the end.
            const auto consumed = in.tellg();
            pos_ = consumed < 0 ? text_.size() : pos_ + static_cast<std::size_t>(consumed);
            return value;
        } catch (const Json::exception& e) {
            // The parser's own message becomes the failure text.
            problem = e.what();
            return std::nullopt;
        }
    }

private:
    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Keys an object header must hold to be of the kind; looked at first, so that the usual frame does
// not pay for a failed decode of every kind tried before its own.
constexpr const char* response_keys[] = {"_requestID", "Z", "_code"};
constexpr const char* notify_keys[] = {"_c", "_t", "U"};
constexpr const char* system_keys[] = {"_c", "_t", "Z", "_code", "_time"};

template <class H>
std::span<const char* const> required_keys() {
    if constexpr (std::is_same_v<H, ResponseHeader>) return response_keys;
    if constexpr (std::is_same_v<H, NotifyHeader>) return notify_keys;
    if constexpr (std::is_same_v<H, SystemHeader>) return system_keys;
    // Other header types have no required keys, so their decode alone decides.
    return {};
}

template <class H>
std::optional<H> match(const Json& header) {
    // A header that is not an object skips the key check and is left to decode to refuse.
    if (header.is_object())
        for (const char* key : required_keys<H>())
            if (!header.contains(key)) return std::nullopt;
    auto decoded = schema::decode<H>(header);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

bool is_stock_domain(const Json& body) {
    if (!body.is_object()) return true;
    auto it = body.find("domn");
    if (it == body.end()) return true;
    // A body counts as futopt only when "domn" is an integer other than 1 that fits in int64. A
    // missing key, a non-object body or a non-integer value means stock.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>() == 1 || it->get<std::uint64_t>() > INT64_MAX;
    if (it->is_number_integer()) return it->get<std::int64_t>() == 1;
    return true;  // text, fraction, null...
}

// The report row that takes a notify push of this topic code, or an unhandled notify when none does.
IncomingResult classify_notify(const std::string& code, Json body) {
    bool known_topic = false;
    bool tells_new_from_changed = false;
    // First pass: whether any row knows this topic, and whether any of its rows depends on the
    // order stage.
    for (const ReportRow& row : report_rows) {
        if (row.topic != code) continue;
        known_topic = true;
        tells_new_from_changed = tells_new_from_changed || row.order != OrderStage::Any;
    }
    if (!known_topic) return UnhandledNotify{std::move(body)};
    OrderStage stage = OrderStage::Any;
    if (tells_new_from_changed) {
        const Json* oxtp = body.is_object() && body.contains("_oxtp") ? &body["_oxtp"] : nullptr;
        // "_oxtp" must be an integer that fits in int64.
        const bool integer = oxtp && (oxtp->is_number_integer() &&
                                      (!oxtp->is_number_unsigned() || oxtp->get<std::uint64_t>() <= INT64_MAX));
        if (!integer) return parse_failure("\"_oxtp\" of an order report is not an integer");
        const std::int64_t value = oxtp->get<std::int64_t>();
        // 0, 10 and 90 mark a new order; any other value, such as 30, marks a changed one.
        stage = value == 0 || value == 10 || value == 90 ? OrderStage::New : OrderStage::Changed;
    }
    const ReportDomain domain = is_stock_domain(body) ? ReportDomain::Stock : ReportDomain::Futopt;
    // The first matching row wins; a row with OrderStage::Any takes either stage.
    for (const ReportRow& row : report_rows)
        if (row.topic == code && row.domain == domain && (row.order == OrderStage::Any || row.order == stage))
            return PushedReport{row.kind, std::move(body)};
    // The topic is known, but no row fits this domain and stage.
    return UnhandledNotify{std::move(body)};
}

}  // namespace

std::variant<IncomingResult, UnreadBody> read_header(std::string_view text) {
    FrameReader in(text);
    std::string problem;
    auto header_value = in.next(problem, "header");
    if (!header_value) return parse_failure(problem);
    auto response = match<ResponseHeader>(*header_value);
    // The body is left unread; its start position travels with the header.
    if (!response) return UnreadBody{std::move(*header_value), in.position()};
    // An HTML response is reported as a protocol error without reading the body.
    if (response->content_type && *response->content_type == "text/html")
        return IncomingFailure{SdkError::response_protocal_error(response->request_id), response->request_id};
    auto body = in.next(problem, "body");
    // A body fault still carries the response's request id.
    if (!body) return parse_failure(problem, std::move(response->request_id));
    return MethodResponse{std::move(response->request_id), std::move(*body)};
}

IncomingResult read_body_after(std::string_view text, UnreadBody unread) {
    FrameReader in(text, unread.body_at);
    const Json& header_value = unread.header;
    std::string problem;
    auto read_body = [&]() -> std::variant<Json, IncomingFailure> {
        auto body = in.next(problem, "body");
        if (!body) return parse_failure(problem);
        return std::move(*body);
    };

    // Notify and system come before the generic Header, which has no required keys and is tried
    // last.
    if (auto notify = match<NotifyHeader>(header_value)) {
        auto read = read_body();
        if (auto* failure = std::get_if<IncomingFailure>(&read)) return std::move(*failure);
        Json body = std::move(std::get<Json>(read));
        // The topic code is the text after the last '.': "a.b.NGCCALND" gives "NGCCALND".
        const auto dot = notify->t.rfind('.');
        if (dot == std::string::npos) return parse_failure("no '.' in the notify topic " + notify->t);
        const std::string code = notify->t.substr(dot + 1);
        if (code == "NGCCALND") {
            auto calendar = schema::decode<Calendar>(body);
            if (!calendar) return parse_failure(calendar.error().message);
            return CalendarPush{std::move(*calendar)};
        }
        return classify_notify(code, std::move(body));
    }
    if (match<SystemHeader>(header_value)) {
        auto read = read_body();
        if (auto* failure = std::get_if<IncomingFailure>(&read)) return std::move(*failure);
        return SystemPush{std::move(std::get<Json>(read))};
    }
    if (match<Header>(header_value)) {
        auto read = read_body();
        if (auto* failure = std::get_if<IncomingFailure>(&read)) return std::move(*failure);
        return OtherMessage{std::move(std::get<Json>(read))};
    }
    // None of the header kinds decoded.
    return parse_failure("data did not match any variant of untagged enum Headers");
}

IncomingResult parse_incoming_message(std::string_view text) {
    auto first = read_header(text);
    // A response result or a failure from read_header is returned as it is.
    if (auto* unread = std::get_if<UnreadBody>(&first)) return read_body_after(text, std::move(*unread));
    return std::move(std::get<IncomingResult>(first));
}

// "txen" (or "tten") in brackets, followed by "txec" (or "ttec"): txen "E01" with txec "bad" gives
// "[E01]bad". Only string values count.
std::optional<std::string> notify_message(const Json& body) {
    std::optional<std::string> message;
    if (body.is_object()) {
        auto text_of = [&](const char* key) -> const std::string* {
            auto it = body.find(key);
            return it != body.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
        };
        const std::string* bracket = text_of("txen");
        if (!bracket) bracket = text_of("tten");
        if (bracket) {
            const std::string* trailing = text_of("txec");
            if (!trailing) trailing = text_of("ttec");
            message = "[" + *bracket + "]" + (trailing ? *trailing : std::string{});
        }
        // "ttck" equal to "9090" replaces any bracketed message with the stabilisation notice.
        if (const std::string* check = text_of("ttck"); check && *check == "9090")
            message = std::string(models::futopt::stabilisation_notice);
    }
    return message;
}

}  // namespace sdk_core::session
