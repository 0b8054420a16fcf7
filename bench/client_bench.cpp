// One read request to a local fake platform: through brx's client in process, as a
// whole `brx markets` run against `curl -s` on the same request, and the start-up of
// `brx --version` against a program that does nothing but is linked as brx is, and
// one linked to nothing. Process runs are timed in interleaved rounds and summed up
// by their medians, so a busy machine shifts both sides of a ratio alike.
//   build/bench/brx_bench_client [rounds]   (default 40)
#include "client/api_client.hpp"
#include "client/exchange.hpp"
#include "models/market_runs.hpp"
#include "support/fake_platform.hpp"
#include "support/test_env.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Runs a program with stdout and stderr sent to /dev/null; its wall time in ms
// from fork to reaping, or nothing when it did not exit 0.
std::optional<double> timed_run(std::vector<std::string> argv) {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = ms_since(t0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ms;
}

struct Contender {
  const char* label;
  std::vector<std::string> argv;
  std::vector<double> times{};
  bool ok = true;
};

// Each round runs every contender once, starting with a different one each round
// so that none always runs right after another.
void race(std::vector<Contender>& field, int rounds) {
  for (auto& c : field) c.ok = timed_run(c.argv).has_value();  // warm the page cache
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < field.size(); ++k) {
      Contender& c = field[(static_cast<std::size_t>(round) + k) % field.size()];
      if (!c.ok) continue;
      if (auto ms = timed_run(c.argv)) {
        c.times.push_back(*ms);
      } else {
        c.ok = false;
      }
    }
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print_field(const std::vector<Contender>& field) {
  for (const auto& c : field) {
    if (c.ok) {
      std::printf("  %-34s %8.3f ms\n", c.label, median(c.times));
    } else {
      std::printf("  %-34s failed or not available\n", c.label);
    }
  }
}

void print_ratio(const char* label, const Contender& a, const Contender& b) {
  if (a.ok && b.ok) std::printf("  %-34s %8.2f\n", label, median(a.times) / median(b.times));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  constexpr int kCalls = 200;
  brx::test::FakePlatform platform;
  platform.set_default(brx::test::Reply::json(200, R"([{"market":"SSE","count":2300},{"market":"SZSE","count":2800}])"));
  brx::test::TestEnv env;
  env.write_credentials(
      R"({"version":1,"active":"bench","identities":{"bench":{"account":"bench","token":"T0KEN","writePolicy":"allow"}}})");
  env.set("BRX_BASE_URL", platform.base_url());

  auto client = brx::client::build_api_client();
  if (!client) {
    std::fprintf(stderr, "client failed\n");
    return 1;
  }
  const auto t0 = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    auto r = brx::client::bare_call<std::vector<brx::models::Market>>(*client, brx::client::Access::Read,
                                                                       brx::client::Method::Get, "/market/markets");
    if (!r) return 1;
  }
  const double in_process = ms_since(t0) / kCalls;

  const std::string url = platform.base_url() + "/market/markets";
  std::vector<Contender> request{
      {"brx markets", {BRX_BINARY, "markets"}},
      {"curl -s (same request)", {"curl", "-s", "-H", "Authorization: Bearer T0KEN", url}},
  };
  race(request, rounds);
  if (!request[0].ok) {
    std::fprintf(stderr, "brx markets failed\n");
    return 1;
  }

  std::vector<Contender> startup{
      {"brx --version", {BRX_BINARY, "--version"}},
      {"empty program linked as brx is", {BRX_PROBE_LINKED}},
      {"empty program linked to nothing", {BRX_PROBE_BARE}},
  };
  race(startup, rounds);

  std::printf("brx client call (in process, mean of %d): %.3f ms\n", kCalls, in_process);
  std::printf("medians of %d interleaved rounds:\n", rounds);
  print_field(request);
  print_field(startup);
  std::printf("ratios:\n");
  print_ratio("brx markets / curl", request[0], request[1]);
  print_ratio("brx --version / linked as brx is", startup[0], startup[1]);
  print_ratio("brx --version / linked to nothing", startup[0], startup[2]);
  return 0;
}
