/*
 * Turns one text frame into a typed incoming message. The frame holds two JSON values read in
 * turn: a header, then a body. The header is tried against each header kind in a fixed order, and
 * the body is read only once a kind matches. Notify bodies are sorted by the topic's last segment
 * and by the body's domain into order, change, fill or calendar messages. Each failure becomes a
 * ResponseParseError, which carries the request id whenever a response header was matched.
 */
#include "dorvi/incoming.hpp"

#include <sstream>

namespace sdk_core::dorvi::types {

namespace {

using error::SdkError;

// The call id lets a failure name the request it answers when that request is known.
IncomingFailure parse_failure(std::string text, std::optional<std::string> call_id = std::nullopt) {
    return {SdkError::response_parse_error(std::move(text)), std::move(call_id)};
}

// Reads the next JSON value of the frame; the frame may hold whitespace between the values and
// anything after the second one.
std::optional<Json> next_value(std::istringstream& in, std::string& problem, const char* what) {
    in >> std::ws;
    // Input that is empty or all blank reports "no header value" or "no body value" instead of a
    // JSON exception.
    if (in.peek() == std::char_traits<char>::eof()) {
        problem = std::string("no ") + what + " value in the frame";
        return std::nullopt;
    }
    // Extraction stops after one value, so the rest of the stream stays unread. This is why
    // anything after the body is ignored.
    try {
        Json value;
        in >> value;
        return value;
    } catch (const Json::exception& e) {
        problem = e.what();
        return std::nullopt;
    }
}

// Decoding as H is the test of the header's kind; a decode error only means "not this kind", and
// its message is dropped.
template <class H>
std::optional<H> match(const Json& header) {
    auto decoded = records::decode<H>(header);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// A body counts as stock unless it holds an integer domn other than 1. For example, domn 2 gives
// futures/options, while a missing key or a non-object body gives stock.
bool is_stock_domain(const Json& body) {
    if (!body.is_object()) return true;
    auto it = body.find("domn");
    if (it == body.end()) return true;
    // An unsigned value above INT64_MAX counts as stock, just like a value that is not an integer.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>() == 1 || it->get<std::uint64_t>() > INT64_MAX;
    if (it->is_number_integer()) return it->get<std::int64_t>() == 1;
    return true;  // text, fraction, null...
}

}  // namespace

// The first header kind that decodes wins, so a header that fits ResponseHeader is never read as a
// notify or a system header.
IncomingResult parse_incoming_message(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string problem;
    auto header_value = next_value(in, problem, "header");
    if (!header_value) return parse_failure(problem);

    // Shares the stream and `problem` with the header read, so the body is always taken from where
    // the header ended.
    auto read_body = [&](std::optional<std::string> call_id = std::nullopt) -> std::variant<Json, IncomingFailure> {
        auto body = next_value(in, problem, "body");
        if (!body) return parse_failure(problem, std::move(call_id));
        return std::move(*body);
    };

    if (auto response = match<ResponseHeader>(*header_value)) {
        // An HTML response fails with a protocol error carrying its request id, and its body is
        // never read.
        if (response->content_type && *response->content_type == "text/html")
            return IncomingFailure{SdkError::response_protocal_error(response->request_id), response->request_id};
        auto body = read_body(response->request_id);
        if (auto* failure = std::get_if<IncomingFailure>(&body)) return std::move(*failure);
        return MethodResponse{std::move(response->request_id), std::move(std::get<Json>(body))};
    }
    if (auto notify = match<NotifyHeader>(*header_value)) {
        auto read = read_body();
        if (auto* failure = std::get_if<IncomingFailure>(&read)) return std::move(*failure);
        Json body = std::move(std::get<Json>(read));
        // The code is the text after the last dot; for example, "a.b.XBFTXORD" gives "XBFTXORD".
        const auto dot = notify->t.rfind('.');
        if (dot == std::string::npos) return parse_failure("no '.' in the notify topic " + notify->t);
        const std::string code = notify->t.substr(dot + 1);
        const bool stock = is_stock_domain(body);
        // A code of any length other than 8 goes out unhandled before the names below are
        // compared.
        if (code.size() != 8) return UnhandledNotify{std::move(body)};
        if (code == "XBFTXORD") {
            // _oxtp must be an integer that fits int64_t; text such as "0", a fraction, or an
            // unsigned value above INT64_MAX fails the frame.
            const Json* oxtp = body.is_object() && body.contains("_oxtp") ? &body["_oxtp"] : nullptr;
            const bool integer = oxtp && (oxtp->is_number_integer() &&
                                          (!oxtp->is_number_unsigned() || oxtp->get<std::uint64_t>() <= INT64_MAX));
            if (!integer) return parse_failure("\"_oxtp\" of an order report is not an integer");
            const std::int64_t value = oxtp->get<std::int64_t>();
            // Codes 0, 10 and 90 mark a new order; any other code, such as 15, reports a change to
            // an existing order.
            const bool new_order = value == 0 || value == 10 || value == 90;
            if (stock) {
                if (new_order) return StockOrder{std::move(body)};
                return StockOrderChanged{std::move(body)};
            }
            if (new_order) return FutoptOrder{std::move(body)};
            return FutoptOrderChanged{std::move(body)};
        }
        if (code == "XBFTXFIL") {
            if (stock) return StockFilled{std::move(body)};
            return FutoptFilled{std::move(body)};
        }
        // Only calendar pushes are decoded here; order and fill bodies go out as raw JSON.
        if (code == "NGCCALND") {
            auto calendar = records::decode<Calendar>(body);
            if (!calendar) return parse_failure(calendar.error().message);
            return CalendarPush{std::move(*calendar)};
        }
        return UnhandledNotify{std::move(body)};
    }
    // The system header is tried before the generic Header, so it wins whenever both would decode.
    if (match<SystemHeader>(*header_value)) {
        auto read = read_body();
        if (auto* failure = std::get_if<IncomingFailure>(&read)) return std::move(*failure);
        return SystemPush{std::move(std::get<Json>(read))};
    }
    if (match<Header>(*header_value)) {
        auto read = read_body();
        if (auto* failure = std::get_if<IncomingFailure>(&read)) return std::move(*failure);
        return OtherMessage{std::move(std::get<Json>(read))};
    }
    // When no header kind decodes, the frame fails without a call id and its body is never read.
    return parse_failure("data did not match any variant of untagged enum Headers");
}

}  // namespace sdk_core::dorvi::types
