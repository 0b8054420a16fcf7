// One read request to a local fake platform: through brx's client in process, as a
// whole `brx markets` run, and as a `curl` command on the same URL.
//   build/bench/brx_bench_client [runs]
#include "client/api_client.hpp"
#include "client/exchange.hpp"
#include "models/market_runs.hpp"
#include "support/fake_platform.hpp"
#include "support/test_env.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a program with stdout and stderr sent to /dev/null; true when it exited 0.
bool run_quiet(std::vector<std::string> argv) {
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
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 200;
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
  double t0 = now_s();
  for (int i = 0; i < runs; ++i) {
    auto r = brx::client::bare_call<std::vector<brx::models::Market>>(*client, brx::client::Access::Read,
                                                                       brx::client::Method::Get, "/market/markets");
    if (!r) return 1;
  }
  const double in_process = (now_s() - t0) / runs;

  t0 = now_s();
  for (int i = 0; i < runs; ++i) {
    if (!run_quiet({BRX_BINARY, "markets"})) return 1;
  }
  const double brx_process = (now_s() - t0) / runs;

  const std::string url = platform.base_url() + "/market/markets";
  t0 = now_s();
  bool curl_ok = true;
  for (int i = 0; i < runs && curl_ok; ++i) {
    curl_ok = run_quiet({"curl", "-sf", "-H", "Authorization: Bearer T0KEN", url});
  }
  const double curl_process = (now_s() - t0) / runs;

  std::printf("runs: %d\n", runs);
  std::printf("brx client call (in process):  %.3f ms\n", in_process * 1000);
  std::printf("brx markets (whole process):   %.3f ms\n", brx_process * 1000);
  if (curl_ok) {
    std::printf("curl (whole process):          %.3f ms\n", curl_process * 1000);
    std::printf("brx markets / curl:            %.2f\n", brx_process / curl_process);
  } else {
    std::printf("curl: not available\n");
  }
  return 0;
}
