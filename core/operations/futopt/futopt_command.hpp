#pragma once
// The request of a futures/options operation: the account, the SDK's futures/options block and the
// operation's record.
#include <optional>
#include <utility>

#include "domain/command.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

// How a single order write changes the block: asynchronous on request, with the change's code.
struct BlockChange {
    bool unblock = false;
    std::optional<domain::Oxtp> oxtp = std::nullopt;
};

template <class D>
domain::Command<D> futopt_command(const session::SdkCore& core, domain::Account account, D data,
                                  BlockChange change = {}) {
    domain::StockCommon block = core.futopt_block;
    if (change.unblock) block.async_flag = 2;
    if (change.oxtp) block.oxtp = change.oxtp;
    return {std::move(account), std::move(block), std::move(data), 1};
}

}  // namespace sdk_core::operations::futopt
