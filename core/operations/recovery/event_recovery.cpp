#include "operations/recovery/event_recovery.hpp"

#include <mutex>
#include <utility>

#include "domain/command.hpp"
#include "logging/logging.hpp"

namespace sdk_core::operations::recovery {

using domain::ErrorBox;
using models::recovery::Recover;

boost::system::result<std::vector<Recover>, ErrorBox> recover_event_data(session::SdkCore& core) {
    if (auto logged_in = core.check_logged_in(); !logged_in) return ErrorBox(logged_in.error());
    logging::debug(log_target, "[recover_event_data]");
    auto reply = [&] {
        std::lock_guard lock(core.connector->mutex);
        const domain::Command<models::recovery::RecoverEvent> request{std::nullopt, core.stock_block, {}, 1};
        return core.connector->connector.call_method(request, "XCPRecover", "", false);
    }();
    if (!reply) return reply.error();
    auto decoded = schema::decode<models::recovery::RecoverResponse>(*reply);
    // An unreadable reply says nothing about what was missed: it is no empty list.
    if (!decoded) return ErrorBox(domain::SdkError::response_parse_error(std::move(decoded.error().message)));
    auto list = models::recovery::parse_recover_list(decoded->recs);
    if (!list) return ErrorBox(list.error());
    return std::move(*list);
}

}  // namespace sdk_core::operations::recovery
