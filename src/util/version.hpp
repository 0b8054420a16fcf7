#pragma once
// The version pair the program reports and writes into install markers.
#include <string_view>

namespace brx {

inline constexpr std::string_view kCliVersion = "0.1.20";
inline constexpr std::string_view kContractVersion = "2.15";

}  // namespace brx
