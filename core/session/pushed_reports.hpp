#pragma once
// The reports that the trading service pushes unasked and that reach a Python callable, one row
// each. Everything that tells the kinds apart comes from the rows: the classification of a notify
// push (frame_classifier.cpp), the lines and the decoding on the incoming-message thread
// (incoming_thread.cpp), the items of the callback channel (callback_channel.hpp) and the callable
// slots with their setters (python/sdk/callback.hpp, core_sdk_methods.cpp).
//
// The other pushes reach no callable and are no rows: a system push and a notify of a topic no
// row names are only logged, a calendar push is read and dropped (frame_classifier.hpp).
#include <cstddef>
#include <iterator>
#include <string_view>

// The records of the rows; the code that decodes or reads them includes session/callback_event.hpp.
namespace sdk_core::models::stock {
struct OrderResult;
struct FilledData;
}  // namespace sdk_core::models::stock

namespace sdk_core::models::futopt {
struct FutOptOrderResult;
struct FutOptFilledData;
}  // namespace sdk_core::models::futopt

// REPORT(kind, record, topic, domain, order, notify line, send failure, setter), in the order of
// the callable slots:
//   kind          the kind's name (ReportKind) and so that of its callback-channel item
//   record        what the body decodes into; the callable is called with (message or None, record)
//   topic         the notify topic's code, the text after its last "."
//   domain        Stock or Futopt, from the body's "domn" (a stock push unless an integer other than 1)
//   order         New ("_oxtp" 0, 10 or 90), Changed (any other integer) or Any ("_oxtp" not read);
//                 a topic whose rows tell new from changed fails a push whose "_oxtp" is no integer
//   notify line   what the INFO line of target "notify" writes before the body
//   send failure  the ERROR line when the callback channel is gone
//   setter        the CoreSDK method (one argument: the callable, or None) that fills the slot
#define QEV_PUSHED_REPORTS(REPORT)                                                                                   \
    REPORT(Order, models::stock::OrderResult, "XBFTXORD", Stock, New, "[notify] body=", "send order response error", \
           "set_on_order")                                                                                           \
    REPORT(OrderChanged, models::stock::OrderResult, "XBFTXORD", Stock, Changed,                                     \
           "[notify order_change] body=", "send order response error", "set_on_order_changed")                       \
    REPORT(Filled, models::stock::FilledData, "XBFTXFIL", Stock, Any,                                                \
           "[notify filled] body=", "send filled response error", "set_on_filled")                                   \
    REPORT(FutoptOrder, models::futopt::FutOptOrderResult, "XBFTXORD", Futopt, New,                                  \
           "[notify] body=", "send order response error", "set_on_futopt_order")                                     \
    REPORT(OrderFutoptChanged, models::futopt::FutOptOrderResult, "XBFTXORD", Futopt, Changed,                       \
           "[notify order_change] body=", "send order response error", "set_on_order_futopt_changed")                \
    REPORT(FutoptFilled, models::futopt::FutOptFilledData, "XBFTXFIL", Futopt, Any,                                  \
           "[notify filled] body=", "send filled response error", "set_on_futopt_filled")

namespace sdk_core::session {

enum class ReportKind {
#define QEV_REPORT_KIND(kind, ...) kind,
    QEV_PUSHED_REPORTS(QEV_REPORT_KIND)
#undef QEV_REPORT_KIND
};

enum class ReportDomain { Stock, Futopt };
enum class OrderStage { Any, New, Changed };

struct ReportRow {
    ReportKind kind;
    std::string_view topic;
    ReportDomain domain;
    OrderStage order;
    std::string_view notify_line;
    std::string_view send_failure;
    std::string_view setter;
};

inline constexpr ReportRow report_rows[] = {
#define QEV_REPORT_ROW(kind, record, topic, domain, order, notify_line, send_failure, setter) \
    {ReportKind::kind, topic, ReportDomain::domain, OrderStage::order, notify_line, send_failure, setter},
    QEV_PUSHED_REPORTS(QEV_REPORT_ROW)
#undef QEV_REPORT_ROW
};

inline constexpr std::size_t report_kind_count = std::size(report_rows);

constexpr const ReportRow& report_row(ReportKind kind) { return report_rows[static_cast<std::size_t>(kind)]; }

template <ReportKind K>
struct ReportRecord;
#define QEV_REPORT_RECORD(kind, record, ...) \
    template <>                              \
    struct ReportRecord<ReportKind::kind> {  \
        using type = record;                 \
    };
QEV_PUSHED_REPORTS(QEV_REPORT_RECORD)
#undef QEV_REPORT_RECORD

}  // namespace sdk_core::session
