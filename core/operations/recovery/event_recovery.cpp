#include "operations/recovery/event_recovery.hpp"

#include <mutex>
#include <utility>

#include "domain/command.hpp"
#include "logging/logging.hpp"
#include "models/stock/requests.hpp"

namespace sdk_core::dorvi::dorvi_sdk::event {

using error::ErrorBox;
using models::recover::Recover;

boost::system::result<std::vector<Recover>, ErrorBox> recover_event_data(SdkCore& core) {
    if (auto logged_in = core.check_logged_in(); !logged_in) return ErrorBox(logged_in.error());
    logging::debug(log_target, "[recover_event_data]");
    auto reply = [&] {
        std::lock_guard lock(core.connector->mutex);
        const types::Command<types::RecoverEvent> request{std::nullopt, core.stock_block, {}, 1};
        return core.connector->connector.call_method(request, "XCPRecover", "", false);
    }();
    if (!reply) return reply.error();
    auto decoded = schema::decode<models::recover::RecoverResponse>(*reply);
    if (!decoded) return std::vector<Recover>{};
    auto list = models::recover::parse_recover_list(decoded->recs);
    if (!list) return ErrorBox(list.error());
    return std::move(*list);
}

}  // namespace sdk_core::dorvi::dorvi_sdk::event
