#pragma once
// The API base address: BRX_BASE_URL checked and normalised, or the default.
#include "error/cli_error.hpp"

#include <string>
#include <string_view>

namespace brx::client {

// The platform's own address; its host is a setting of the build.
std::string default_base_url();

// The normalised address without any trailing "/", or the Args error of the first failed check.
Result<std::string> check_base_url(std::string_view value);

// BRX_BASE_URL when set (checked), else the default address unchanged.
Result<std::string> base_url_from_env();

}  // namespace brx::client
