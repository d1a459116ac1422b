#pragma once
// Recovery of the reports missed while the program was not connected: the service lists, per
// account and kind, how many order or fill reports it holds.
#include <string_view>
#include <vector>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"
#include "models/recovery/recover.hpp"
#include "session/sdk_core.hpp"

namespace sdk_core::operations::recovery {

inline constexpr std::string_view log_target = "sdk_core::dorvi::dorvi_sdk::event";

// Needs a login; a reply that does not decode fails with the decoder's text (it is no empty list).
// The caller holds the core's lock.
session::Outcome<std::vector<models::recovery::Recover>> recover_event_data(session::SdkCore& core);

}  // namespace sdk_core::operations::recovery
