#pragma once
// The listening side shared by the test servers: a socket on 127.0.0.1 and an
// ephemeral port (so parallel tests never meet), each accepted connection served
// on a thread of its own. Stopping wakes every thread that waits through this
// server and ends every open connection, so no served function outlives it.
#include "support/socket.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace brx::test {

class LoopbackServer {
 public:
  // Called on the connection's own thread with the socket and the connection's
  // number (from 0, in the order accepted); the socket is closed when it returns.
  using Serve = std::function<void(net::Socket fd, std::size_t connection)>;

  explicit LoopbackServer(Serve serve);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::size_t connection_count() const;

  // Readable once the server stops: for a served function that polls other sockets too.
  net::Socket wake_fd() const { return alarm_.read_end; }
  // Waits until fd is readable; false once the server stops.
  bool wait_readable(net::Socket fd) const;
  // Sends all of data; false when the peer has gone or the server stops.
  bool send_all(net::Socket fd, std::string_view data) const;

  // Idempotent. An owner whose served function uses the owner's members calls it
  // first thing in its destructor.
  void stop();

 private:
  void accept_loop();

  Serve serve_;
  net::Socket listen_fd_ = net::kNoSocket;
  net::Alarm alarm_;
  std::uint16_t port_ = 0;
  mutable std::mutex mu_;
  bool stopped_ = false;
  std::size_t connections_ = 0;
  std::vector<net::Socket> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens, and nothing can start to while it lives:
// it is bound to a socket that never listens, so a connection is refused at once.
class ClosedPort {
 public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the prefix.
  std::string base_url(std::string_view prefix = "/open/v1") const;

 private:
  net::Socket fd_ = net::kNoSocket;
  std::uint16_t port_ = 0;
};

// A connected socket to 127.0.0.1 and the port, or net::kNoSocket (-1 on POSIX).
net::Socket connect_loopback(std::uint16_t port);

}  // namespace brx::test
