#pragma once
// The callback channel and the event channel, as the code that only passes their ends around
// sees them: the pushed report records are only named here. Code that makes or reads reports
// includes session/callback_event.hpp, which brings the records themselves.
#include <optional>
#include <string>
#include <variant>

#include "channel/channel.hpp"
#include "session/sdk_event.hpp"

namespace sdk_core::models::stock {
struct OrderResult;
struct FilledData;
}  // namespace sdk_core::models::stock

namespace sdk_core::models::futopt {
struct FutOptOrderResult;
struct FutOptFilledData;
}  // namespace sdk_core::models::futopt

namespace sdk_core::session {

// The items of the callback channel, in the tag order the Python callback thread relies on:
// six kinds of pushed report (an optional message and the decoded record) and the forwarded
// connection and login events.
enum class ReportKind { Order, OrderChanged, Filled, FutoptOrder, OrderFutoptChanged, FutoptFilled };

template <ReportKind K, class R>
struct Report {
    static constexpr ReportKind kind = K;
    using record_type = R;
    std::optional<std::string> message;
    R record;
};

using OrderReport = Report<ReportKind::Order, models::stock::OrderResult>;
using OrderChangedReport = Report<ReportKind::OrderChanged, models::stock::OrderResult>;
using FilledReport = Report<ReportKind::Filled, models::stock::FilledData>;
using FutoptOrderReport = Report<ReportKind::FutoptOrder, models::futopt::FutOptOrderResult>;
using FutoptOrderChangedReport = Report<ReportKind::OrderFutoptChanged, models::futopt::FutOptOrderResult>;
using FutoptFilledReport = Report<ReportKind::FutoptFilled, models::futopt::FutOptFilledData>;

using CallbackEvent = std::variant<OrderReport, OrderChangedReport, FilledReport, FutoptOrderReport,
                                   FutoptOrderChangedReport, FutoptFilledReport, SdkEvent>;

using CallbackSender = channel::Sender<CallbackEvent>;
using CallbackReceiver = channel::Receiver<CallbackEvent>;
using EventSender = channel::Sender<SdkEvent>;
using EventReceiver = channel::Receiver<SdkEvent>;

}  // namespace sdk_core::session
