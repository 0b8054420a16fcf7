// Reads a 10 MiB page of instruments (the answer of `brx symbols`) by text reading and prints it compact to /dev/null,
// then does the same with `jq -c .` for comparison. Prints time and peak memory of both, and the printing's time
// alone, without and with a token in use.
//   build/bench/brx_bench_json [body-bytes]
#include "json/mask.hpp"
#include "records/read.hpp"
#include "records/write.hpp"
#include "models/market_runs.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>


namespace {

std::string make_body(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 4096);
  out += R"({"page":1,"size":100000,"total":123456789,"items":[)";
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    if (i > 0) out += ',';
    out += R"({"id":)" + std::to_string(i) + R"(,"name":"浦发银行 \"A\" 股","symbol":"SH)" +
           std::to_string(600000 + i % 9999) + R"(","market":"SSE","updateAt":"2024-11-10T01:30:00.123Z",)"
           R"("listed":true,"extra":{"board":"main","lot":100,"ratio":0.125,"tags":["bank","sh50"]}})";
  }
  out += "]}";
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10u * 1024 * 1024;
  const std::string body = make_body(bytes);
  const std::string path = "/tmp/brx_bench_body.json";
  std::ofstream(path, std::ios::binary) << body;

  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  // Printing alone, once as the page is read and again with a token in use: every command
  // sends with one, and from then on every printed string is masked for it.
  const auto print_alone = [](const auto& record) {
    std::FILE* out = std::fopen("/dev/null", "w");
    const auto t = std::chrono::steady_clock::now();
    (void)brx::json::write_document(out, false, [&](brx::json::JsonWriter& w) { brx::records::write_value(w, record); });
    const double took = seconds_since(t);
    std::fclose(out);
    return took;
  };
  const auto t0 = std::chrono::steady_clock::now();
  auto page = brx::records::read_text<brx::models::Page<brx::models::Symbol>>(body);
  if (!page) {
    std::fprintf(stderr, "read failed: %s\n", page.error().c_str());
    return 1;
  }
  const double read_s = seconds_since(t0);
  const double print_s = print_alone(*page);
  const double brx_s = read_s + print_s;
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  brx::json::mask_in_output("bench-token-0123456789abcdef");
  const double masked_print_s = print_alone(*page);

  const auto t1 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen(path.c_str(), "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    execlp("jq", "jq", "-c", ".", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage jq_usage {};
  wait4(pid, &status, 0, &jq_usage);
  const double jq_s = seconds_since(t1);

  std::printf("body: %zu bytes, %zu items\n", body.size(), page->items.size());
  std::printf("brx: %.3f s, peak RSS %.1f MiB (%.2fx body; %.1f MiB of it held the generated body)\n", brx_s,
              after.ru_maxrss / 1024.0, after.ru_maxrss * 1024.0 / static_cast<double>(body.size()),
              before.ru_maxrss / 1024.0);
  std::printf("brx printing: %.3f s of that; %.3f s with a token in use\n", print_s, masked_print_s);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::printf("jq:  %.3f s, peak RSS %.1f MiB\n", jq_s, jq_usage.ru_maxrss / 1024.0);
    std::printf("brx/jq time: %.2f\n", brx_s / jq_s);
  } else {
    std::printf("jq: not available\n");
  }
  std::remove(path.c_str());
  return 0;
}
