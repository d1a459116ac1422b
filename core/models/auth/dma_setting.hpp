#pragma once
// The settings file that the password-only (direct-market-access) login requires. Only its
// presence and its being one JSON value count; its content is not used.
#include <string_view>

#include <boost/system/result.hpp>

#include "domain/errors.hpp"

namespace sdk_core::models::auth {

inline constexpr std::string_view dma_setting_path = "./dma_setting.json";

// True, or the failure: DmaError::FileOpenFail (carrying `path`), DmaError::DmaFileReadError
// (unreadable, or not UTF-8), or the JSON reader's error (a LibraryError with its description).
boost::system::result<bool, domain::ErrorBox> check_dma_setting_file(std::string_view path);

}  // namespace sdk_core::models::auth
