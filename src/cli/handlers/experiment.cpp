// brx experiment: exploration runs and the candidate strategies each produced.
// Four reads, and two deletes: one candidate, or a whole run.
#include "cli/frame.hpp"
#include "cli/handlers/handlers.hpp"
#include "cli/validators.hpp"
#include "client/api_client.hpp"
#include "models/experiments.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace brx::cli {
namespace {

using client::ApiClient;

// A read of one run's resource: the id must not be blank.
template <class Record>
Status read_of_run(const ApiClient& client, std::string_view tmpl, const std::string& id, bool pretty) {
  // Checked before the path is built, so a blank id fails before any request is sent.
  if (auto ok = require_non_empty(id, "id"); !ok) return ok;
  // Fills the single {} of tmpl with id; a failure here is returned unchanged, and nothing is
  // read.
  auto path = client::path_with(tmpl, {id});
  if (!path) return std::unexpected(std::move(path.error()));
  return read_and_print(client, form_r<Record>, {.path = std::move(*path)}, pretty);
}

// The run list takes no id and no query, so it is read from the fixed path with the read retries.
Status run(const ApiClient& client, const cmd::experiment::List&, bool pretty) {
  return read_and_print(client, form_r<models::ExperimentList>, {.path = "/research/experiments"}, pretty);
}

// Get, Strategies and ReviewMatrix differ only in path template and record type; each goes through
// read_of_run.
Status run(const ApiClient& client, const cmd::experiment::Get& cmd, bool pretty) {
  return read_of_run<models::ExperimentDetail>(client, "/research/experiments/{}", cmd.id, pretty);
}

Status run(const ApiClient& client, const cmd::experiment::Strategies& cmd, bool pretty) {
  return read_of_run<models::ExperimentStrategies>(client, "/research/experiments/{}/strategies", cmd.id, pretty);
}

Status run(const ApiClient& client, const cmd::experiment::ReviewMatrix& cmd, bool pretty) {
  return read_of_run<models::ReviewMatrix>(client, "/research/experiments/{}/review-matrix", cmd.id, pretty);
}

// Deletes one candidate of a run; id is checked before code, so when both are blank only the id is
// reported.
Status run(const ApiClient& client, const cmd::experiment::Delete& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.id, "id"); !ok) return ok;
  if (auto ok = require_non_empty(cmd.code, "code"); !ok) return ok;
  auto path = client::path_with("/research/experiments/{}/strategies/{}", {cmd.id, cmd.code});
  if (!path) return std::unexpected(std::move(path.error()));
  // Sent once and never retried; verify_with names the listing that shows whether the candidate is
  // gone.
  return write_and_print(client, form_r<models::StrategyDeleted>,
                         {.method = client::Method::Delete, .path = std::move(*path)},
                         {.verify_with = "brx experiment strategies <id>"}, pretty);
}

// Deletes a whole run by id; the path has only the run's id, unlike the candidate delete.
Status run(const ApiClient& client, const cmd::experiment::DeleteRun& cmd, bool pretty) {
  if (auto ok = require_non_empty(cmd.id, "id"); !ok) return ok;
  auto path = client::path_with("/research/experiments/{}", {cmd.id});
  if (!path) return std::unexpected(std::move(path.error()));
  // force goes out as force=true only when set; otherwise the query stays empty and the guardrails
  // apply.
  client::QueryPairs query;
  if (cmd.force) query.emplace_back("force", "true");
  // The platform's soft guardrails (recent writes in the run folder) answer with
  // business codes whose remediation explains --force.
  return write_and_print(client, form_r<models::RunDeleted>,
                         {.method = client::Method::Delete, .path = std::move(*path), .query = std::move(query)},
                         {.verify_with = "brx experiment list", .hint = ErrorHint::DeleteGuardrail}, pretty);
}

}  // namespace

// The client is built before any subcommand runs, so a client error is reported ahead of a blank
// id.
Status run_experiment_command(const ExperimentCmd& command, bool pretty) {
  auto client = client::build_api_client();
  if (!client) return std::unexpected(std::move(client.error()));
  return std::visit([&](const auto& subcommand) { return run(*client, subcommand, pretty); }, command);
}

}  // namespace brx::cli
