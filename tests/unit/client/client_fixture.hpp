#pragma once
// A client pointed at a fake platform, with a short deadline so that a silent
// server ends a test quickly.
#include "client/api_client.hpp"
#include "support/fake_platform.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace brx::testclient {

inline client::ApiClient client_for(const test::FakePlatform& server, std::string token = "tok",
                                    bool read_only = false,
                                    std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
  client::ApiClient c;
  c.base_url = server.base_url();
  c.token = std::move(token);
  c.read_only = read_only;
  c.agent = std::make_unique<client::HttpAgent>(deadline);
  return c;
}

}  // namespace brx::testclient
