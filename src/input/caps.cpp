#include "input/caps.hpp"

namespace brx::caps {

std::string size_text(std::size_t cap) {
  if (cap % kMiB == 0) return std::to_string(cap / kMiB) + " MiB";
  if (cap % kKiB == 0) return std::to_string(cap / kKiB) + " KiB";
  return std::to_string(cap) + " 字节";
}

std::string too_big_text(std::size_t cap) {
  const std::string size = size_text(cap);
  // The text runs on after a Chinese unit, and after a Latin one a space comes first.
  return "内容超过 " + size + (size.ends_with("字节") ? "上限" : " 上限");
}

}  // namespace brx::caps
