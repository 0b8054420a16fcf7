#pragma once
// The writes of brx strategy: status, memo and tag changes of one strategy, and
// the registration of strategy definitions. Each runs after the group's client
// has been built and sends at most one request.
#include "cli/command_records.hpp"
#include "client/api_client.hpp"
#include "error/cli_error.hpp"

#include <string>
#include <vector>

namespace brx::cli {

Status write_strategy(const client::ApiClient& client, const cmd::strategy::Status& cmd, bool pretty);
Status write_strategy(const client::ApiClient& client, const cmd::strategy::Memo& cmd, bool pretty);
Status write_strategy(const client::ApiClient& client, const cmd::strategy::TagAdd& cmd, bool pretty);
Status write_strategy(const client::ApiClient& client, const cmd::strategy::TagRm& cmd, bool pretty);
Status write_strategy(const client::ApiClient& client, const cmd::strategy::Register& cmd, bool pretty);

// One strategy definition as read: `label` names it in messages ("stdin" or
// "策略文件 <path>"), `text` is its whole content.
struct DefinitionSource {
  std::string label;
  std::string text;
};

// The texts the platform is given for the sources, in their order: a JSON
// definition checked and written as TOML, a TOML definition checked and kept
// byte for byte. The first faulty source ends the batch.
Result<std::vector<std::string>> prepare_uploads(const std::vector<DefinitionSource>& sources);

}  // namespace brx::cli
