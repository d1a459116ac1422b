#pragma once
// Classification of the frames the trading service sends: each is a header JSON value followed by
// a body JSON value; the header tells a method response from a pushed report or system message,
// and a notify push's topic and body tell which report (session/pushed_reports.hpp). Pure
// functions: the connection's incoming side (incoming_thread.hpp) calls them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "domain/errors.hpp"
#include "schema/json.hpp"
#include "schema/record.hpp"
#include "session/pushed_reports.hpp"

namespace sdk_core::session {

// ---- calendar push ----

struct CalendarUnit {
    std::int32_t tmno = 0;
    std::int32_t stts = 0;
    std::int32_t sust = 0;
    std::string next;
    std::string prev;
    std::string start;
    std::string finish;
};

struct Calendar {
    std::int32_t domn = 0;
    std::int32_t sbdm = 0;
    std::int32_t lino = 0;
    std::string mark;
    std::int32_t sess = 0;
    std::optional<CalendarUnit> c15;
};

// ---- header kinds ----

struct ResponseHeader {
    std::optional<std::string> oprn;
    std::string request_id;
    std::int64_t z = 0;
    std::int64_t code = 0;
    std::optional<std::string> mesg;
    std::optional<std::string> time;
    std::optional<std::string> content_type;
    std::optional<Json> value;
};

struct NotifyHeader {
    std::string c;
    std::string t;
    std::string u;
};

struct SystemHeader {
    std::string c;
    std::string t;
    std::int64_t z = 0;
    std::int64_t code = 0;
    std::optional<std::string> mesg;
    std::string time;
};

struct Header {
    std::optional<std::string> intf, oprn, atom, c, t;
    std::optional<std::int64_t> z, code;
    std::optional<std::string> mesg, time;
};

// ---- the classification ----

struct MethodResponse {
    std::string call_id;
    Json body;
};
struct SystemPush {
    Json body;
};
// A notify push that a row of session/pushed_reports.hpp takes, with its body still undecoded.
struct PushedReport {
    ReportKind kind;
    Json body;
};
struct CalendarPush {
    Calendar calendar;
};
struct UnhandledNotify {
    Json body;
};
struct OtherMessage {
    Json body;
};

using IncomingMessage =
    std::variant<MethodResponse, SystemPush, PushedReport, CalendarPush, UnhandledNotify, OtherMessage>;

// A frame that could not be classified: ResponseProtocalError for an HTML reply (its call ends at
// once with an empty reply), ResponseParseError otherwise. `call_id` is set when the header named
// a call, so that a reply whose body is broken still ends its call.
struct IncomingFailure {
    domain::SdkError error;
    std::optional<std::string> call_id;
};

using IncomingResult = std::variant<IncomingMessage, IncomingFailure>;

IncomingResult parse_incoming_message(std::string_view text);

// The same in two steps, so that the reader thread reads no more of a frame than it needs: the
// header, and the body too when the header is a reply's (the reply goes to its call at once);
// anything else keeps its body unread for the incoming-message thread.
struct UnreadBody {
    Json header;              // not a reply's
    std::size_t body_at = 0;  // where the header ended in the frame's text
};
std::variant<IncomingResult, UnreadBody> read_header(std::string_view text);
IncomingResult read_body_after(std::string_view text, UnreadBody unread);

// The optional message of a pushed report: "[" + txen|tten + "]" + txec|ttec, or the fixed notice
// when "ttck" is "9090".
std::optional<std::string> notify_message(const Json& body);

}  // namespace sdk_core::session

namespace sdk_core::schema {

QEV_RECORD(session::CalendarUnit, "CalendarUnit",
           {QEV_FIELD(tmno), QEV_FIELD(stts), QEV_FIELD(sust), QEV_FIELD(next), QEV_FIELD(prev), QEV_FIELD(start),
            QEV_FIELD(finish)});

QEV_RECORD(session::Calendar, "Calendar",
           {QEV_FIELD(domn), QEV_FIELD(sbdm), QEV_FIELD(lino), QEV_FIELD(mark), QEV_FIELD(sess), QEV_FIELD(c15)});

QEV_RECORD(session::ResponseHeader, "ResponseHeader",
           {
               QEV_FIELD(oprn, "_oprn"),
               QEV_FIELD(request_id, "_requestID"),
               QEV_FIELD(z, "Z"),
               QEV_FIELD(code, "_code"),
               QEV_FIELD(mesg, "_mesg"),
               QEV_FIELD(time, "_time"),
               QEV_FIELD(content_type, "Content-Type"),
               QEV_FIELD(value),
           });

QEV_RECORD(session::NotifyHeader, "NotifyHeader", {QEV_FIELD(c, "_c"), QEV_FIELD(t, "_t"), QEV_FIELD(u, "U")});

QEV_RECORD(session::SystemHeader, "SystemHeader",
           {
               QEV_FIELD(c, "_c"),
               QEV_FIELD(t, "_t"),
               QEV_FIELD(z, "Z"),
               QEV_FIELD(code, "_code"),
               QEV_FIELD(mesg, "_mesg"),
               QEV_FIELD(time, "_time"),
           });

QEV_RECORD(session::Header, "Header",
           {
               QEV_FIELD(intf, "_intf"),
               QEV_FIELD(oprn, "_oprn"),
               QEV_FIELD(atom, "_atom"),
               QEV_FIELD(c, "_c"),
               QEV_FIELD(t, "_t"),
               QEV_FIELD(z, "Z"),
               QEV_FIELD(code, "_code"),
               QEV_FIELD(mesg, "_mesg"),
               QEV_FIELD(time, "_time"),
           });

}  // namespace sdk_core::schema
