/*
 * Estimates the margin of one futures/options order through a single timed Query on operation
 * WktXBFTXAcc. It reuses the order check and symbol completion of placement (check_futopt_order,
 * to_completed_record), then builds an EstimateMarginRequest from the completed record.
 */
#include "operations/futopt/estimate_margin.hpp"

#include <utility>

#include "logging/logging.hpp"
#include "operations/futopt/futopt_command.hpp"
#include "operations/futopt/order_writes.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::futopt {

namespace {

namespace futopt_models = sdk_core::models::futopt;

// This descriptor has no entry lines, so the only log comes from the debug call inside the
// request.
const session::Query estimate_margin_query{
    .name = "[query estimate margin]",
    .oprn = "WktXBFTXAcc",
    .intf = "ICPXBF",
    .refusal = session::Refusal::NotFutoptAccount,
    .timed = true,
    .request = [](session::SdkCore& core, domain::Account account,
                  futopt_models::FutOptOrder order) -> session::Built<futopt_models::EstimateMarginRequest> {
        // The plain check runs first and its error is wrapped in domain::ErrorBox. Completion is
        // tried only for an order that passed, and its own error is returned as is.
        if (auto invalid = check_futopt_order(order)) return domain::ErrorBox(*invalid);
        auto record = to_completed_record(core, std::move(order));
        if (!record) return record.error();
        // written only for an order that passed, as nothing before it says what is asked
        logging::debug(estimate_log_target, "[query estimate margin]");
        return futopt_command(core, std::move(account),
                              futopt_models::EstimateMarginRequest::from_order(std::move(*record)));
    },
    .reply = futopt_models::parse_estimate_margin,
};

}  // namespace

session::Outcome<futopt_models::EstimateMargin> query_estimate_margin(session::SdkCore& core, domain::Account account,
                                                                      futopt_models::FutOptOrder order) {
    return session::run(core, estimate_margin_query, std::move(account), std::move(order));
}

}  // namespace sdk_core::operations::futopt
