#pragma once
// A client pointed at a fake platform. Its deadline is the one every command
// sends with: a test that wants a time-out asks for a short one itself, and no
// other test may fail because a loaded machine moved 10 MiB slowly.
#include "client/api_client.hpp"
#include "client/http_agent.hpp"
#include "client/retry.hpp"
#include "support/fake_platform.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brx::testclient {

inline client::ApiClient client_for(const test::FakePlatform& server, std::string token = "tok",
                                    bool read_only = false,
                                    std::chrono::milliseconds deadline = client::HttpAgent::kDeadline) {
  client::ApiClient c;
  c.base_url = server.base_url();
  c.token = std::move(token);
  c.read_only = read_only;
  c.agent = std::make_unique<client::HttpAgent>(deadline);
  return c;
}

// Records every wait instead of sleeping; the jitter is the lowest or highest draw.
struct FakeClock {
  std::vector<std::uint64_t> sleeps;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> draws;
  bool draw_high = false;
  client::RetryClock clock() {
    return client::RetryClock{[this](std::uint64_t ms) { sleeps.push_back(ms); },
                              [this](std::uint64_t lo, std::uint64_t hi) {
                                draws.emplace_back(lo, hi);
                                return draw_high ? hi : lo;
                              }};
  }
};

}  // namespace brx::testclient
