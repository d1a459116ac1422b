#pragma once
// The request of a stock operation, on the SDK's stock block.
#include <string>
#include <string_view>
#include <utility>

#include "domain/command.hpp"
#include "logging/logging.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::stock {

using domain::BlockChange;

template <class D>
domain::Command<D> stock_command(const session::SdkCore& core, domain::Account account, D data,
                                 BlockChange change = {}) {
    return domain::area_command(core.stock_block, std::move(account), std::move(data), change);
}

// Tells the application that a user-defined field was cut; it hears of it even if the order then
// fails to go out.
inline void report_cut(session::SdkCore& core, std::string whole, std::string_view log_target) {
    if (!core.event_sender.send(session::SdkEvent::user_def_truncated(std::move(whole))))
        logging::error(log_target, "send event error");
}

}  // namespace sdk_core::operations::stock
