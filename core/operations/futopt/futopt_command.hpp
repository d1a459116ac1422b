#pragma once
// The request of a futures/options operation, on the SDK's futures/options block.
#include <utility>

#include "domain/command.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::futopt {

using domain::BlockChange;

template <class D>
domain::Command<D> futopt_command(const session::SdkCore& core, domain::Account account, D data,
                                  BlockChange change = {}) {
    return domain::area_command(core.futopt_block, std::move(account), std::move(data), change);
}

}  // namespace sdk_core::operations::futopt
