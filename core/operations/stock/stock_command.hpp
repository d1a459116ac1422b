#pragma once
// The request of a stock operation: the account, the SDK's stock block and the operation's record.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "domain/command.hpp"
#include "logging/logging.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::stock {

// How a single order write changes the block: asynchronous on request, with the change's code.
struct BlockChange {
    bool unblock = false;
    std::optional<domain::Oxtp> oxtp = std::nullopt;
};

template <class D>
domain::Command<D> stock_command(const session::SdkCore& core, domain::Account account, D data,
                                 BlockChange change = {}) {
    domain::StockCommon block = core.stock_block;
    if (change.unblock) block.async_flag = 2;
    if (change.oxtp) block.oxtp = change.oxtp;
    return {std::move(account), std::move(block), std::move(data), 1};
}

// Tells the application that a user-defined field was cut; it hears of it even if the order then
// fails to go out.
inline void report_cut(session::SdkCore& core, std::string whole, std::string_view log_target) {
    if (!core.event_sender.send(session::SdkEvent::user_def_truncated(std::move(whole))))
        logging::error(log_target, "send event error");
}

}  // namespace sdk_core::operations::stock
