#include "input/caps.hpp"

namespace brx::caps {

std::string too_big_text(std::size_t cap) {
  std::string size;
  if (cap % kMiB == 0) {
    size = std::to_string(cap / kMiB) + " MiB";
  } else if (cap % kKiB == 0) {
    size = std::to_string(cap / kKiB) + " KiB";
  } else {
    return "内容超过 " + std::to_string(cap) + " 字节上限";
  }
  return "内容超过 " + size + " 上限";
}

}  // namespace brx::caps
