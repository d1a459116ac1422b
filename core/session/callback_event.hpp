#pragma once
// The items of the callback channel, in the tag order the Python callback thread relies on:
// six kinds of pushed report (an optional message and the decoded record) and the forwarded
// connection and login events.
#include <optional>
#include <string>
#include <variant>

#include "channel/channel.hpp"
#include "models/futopt/filled_data.hpp"
#include "models/futopt/order_result.hpp"
#include "models/stock/filled.hpp"
#include "models/stock/order_result.hpp"
#include "session/sdk_event.hpp"

namespace sdk_core::session {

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
