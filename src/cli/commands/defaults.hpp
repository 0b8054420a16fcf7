#pragma once
// Default texts of the numeric paging and expiry options. The rows give them to the
// parser and the validators hand them out, so both must read the same constant.
#include <string_view>

namespace brx::cli {

inline constexpr std::string_view kDefaultPageText = "1";
inline constexpr std::string_view kDefaultSizeText = "5";
inline constexpr std::string_view kDefaultTtlDaysText = "3";

}  // namespace brx::cli
