#pragma once
// Standard input read from a file while it lives, as the program reads its standard input
// (on Windows the process's standard handle as well as the C runtime's descriptor 0); what
// it was comes back when it ends.
#include <cstdint>
#include <filesystem>

namespace brx::test {

class StandardInputFrom {
 public:
  explicit StandardInputFrom(const std::filesystem::path& file);
  ~StandardInputFrom();
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  int saved_ = -1;                // a copy of descriptor 0 as it was
  std::intptr_t saved_handle_ = 0;  // Windows: the standard handle as it was
};

}  // namespace brx::test
