/*
 * Runs one logged-in query for the missed event records. The request is made from the core alone,
 * the reply goes to the recovery decoder, and the debug line is written once the query is
 * admitted.
 */
#include "operations/recovery/event_recovery.hpp"

#include "domain/command.hpp"
#include "session/operation.hpp"

namespace sdk_core::operations::recovery {

namespace {

const session::Query recovery_query{
    .name = "recover_event_data",
    .oprn = "XCPRecover",
    .intf = "",
    .refusal = session::Refusal::NotLoggedIn,
    .entry = {session::debug_line(log_target, "[recover_event_data]").once_admitted()},
    .request = [](session::SdkCore& core) -> session::Built<models::recovery::RecoverEvent> {
        // No caller input shapes this request; only the core's stock_block goes in.
        return domain::Command<models::recovery::RecoverEvent>{std::nullopt, core.stock_block, {}, 1};
    },
    .reply = models::recovery::parse_recover_reply,
};

}  // namespace

session::Outcome<std::vector<models::recovery::Recover>> recover_event_data(session::SdkCore& core) {
    return session::run(core, recovery_query);
}

}  // namespace sdk_core::operations::recovery
