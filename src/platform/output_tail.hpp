#pragma once
// What is kept of a package manager's output, on each system's process road.
#include <cstddef>
#include <string>
#include <utility>

namespace brx::platform {

// The last `keep` bytes written on a stream; older bytes are dropped in batches, so
// memory stays below twice the tail whatever the program prints.
class OutputTail {
 public:
  explicit OutputTail(std::size_t keep) : keep_(keep) {}
  void append(const char* data, std::size_t n) {
    text_.append(data, n);
    if (text_.size() > 2 * keep_) drop_front();
  }
  std::string take(bool& truncated) {
    if (text_.size() > keep_) drop_front();
    truncated = truncated_;
    return std::move(text_);
  }

 private:
  void drop_front() {
    text_.erase(0, text_.size() - keep_);
    truncated_ = true;
  }
  std::size_t keep_;
  std::string text_;
  bool truncated_ = false;
};

}  // namespace brx::platform
