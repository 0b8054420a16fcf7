#pragma once
// An http proxy inside the test process, on 127.0.0.1 and an ephemeral port, that
// only tunnels: a CONNECT to 127.0.0.1 is answered 200 and then relayed both ways;
// any other request, or any other host, gets 403, so a test never reaches past the
// loopback. It records every byte each connection sends it, the request head and
// all that is tunnelled after it.
#include "support/loopback_server.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace brx::test {

class ConnectProxy {
 public:
  ConnectProxy();
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  // What each connection sent, in the order the connections were accepted.
  std::vector<std::string> received() const;

 private:
  void serve(net::Socket fd, std::size_t connection);
  void record(std::size_t connection, const char* data, std::size_t n);
  void relay(net::Socket client, net::Socket upstream, std::size_t connection);

  mutable std::mutex mu_;
  std::vector<std::string> received_;
  LoopbackServer server_;  // last: its threads stop before the members above go
};

}  // namespace brx::test
