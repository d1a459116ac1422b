#pragma once
// The callback channel and the event channel, as the code that only passes their ends around
// sees them: the pushed report records are only named here. Code that makes or reads reports
// includes session/callback_event.hpp, which brings the records themselves.
#include <optional>
#include <string>
#include <variant>

#include "channel/channel.hpp"
#include "session/pushed_reports.hpp"
#include "session/sdk_event.hpp"

namespace sdk_core::session {

// A pushed report on its way to Python: the optional message and the decoded record.
template <ReportKind K>
struct Report {
    static constexpr ReportKind kind = K;
    using record_type = typename ReportRecord<K>::type;
    std::optional<std::string> message;
    record_type record;
};

// The items of the callback channel: one per report kind, in the order of its rows, then the
// forwarded connection and login events.
#define QEV_REPORT_ITEM(kind, ...) Report<ReportKind::kind>,
using CallbackEvent = std::variant<QEV_PUSHED_REPORTS(QEV_REPORT_ITEM) SdkEvent>;
#undef QEV_REPORT_ITEM

using CallbackSender = channel::Sender<CallbackEvent>;
using CallbackReceiver = channel::Receiver<CallbackEvent>;
using EventSender = channel::Sender<SdkEvent>;
using EventReceiver = channel::Receiver<SdkEvent>;

}  // namespace sdk_core::session
