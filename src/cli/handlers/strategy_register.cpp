#include "cli/handlers/strategy_writes.hpp"

namespace brx::cli {

Status write_strategy(const client::ApiClient&, const cmd::strategy::Register&, bool) {
  return internal_error("brx strategy register 在此版本中尚不可用");
}

Result<std::vector<std::string>> prepare_uploads(const std::vector<DefinitionSource>&) { return {}; }

}  // namespace brx::cli
