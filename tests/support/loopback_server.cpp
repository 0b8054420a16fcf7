/*
 * An acceptor thread takes connections and gives each one a worker thread. The alarm pipe lets
 * stop() wake the acceptor and every wait made through wait_readable or send_all. mu_ guards the
 * stopped flag, the counter, the open sockets and the worker list; the acceptor fills them and
 * stop() drains them.
 */
#include "support/loopback_server.hpp"

#include <algorithm>
#include <stdexcept>

namespace brx::test {

LoopbackServer::LoopbackServer(Serve serve) : serve_(std::move(serve)) {
  alarm_ = net::make_alarm();
  try {
    listen_fd_ = net::bind_loopback(port_, true);
  } catch (...) {
    net::close(alarm_);
    throw;
  }
  // Started last, once listen_fd_ and port_ are set, since the loop reads them.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  stop();
  net::close(listen_fd_);
  net::close(alarm_);
}

void LoopbackServer::stop() {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return;
    stopped_ = true;
    // A thread blocked in a read of its own (a TLS library's, say) wakes up too.
    for (net::Socket fd : open_fds_) net::shutdown_both(fd);
  }
  // The acceptor is joined before the workers are taken, so no worker can be added after the swap.
  net::wake(alarm_);
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    // Taken under the lock but joined outside it, because each worker locks mu_ on its way out.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

std::size_t LoopbackServer::connection_count() const {
  std::lock_guard lock(mu_);
  return connections_;
}

bool LoopbackServer::wait_readable(net::Socket fd) const {
  net::Watch watches[2] = {{.socket = fd}, {.socket = alarm_.read_end}};
  // False whenever the alarm fired, even if fd turned readable at the same moment.
  return net::wait(watches) && !watches[1].ready;
}

bool LoopbackServer::send_all(net::Socket fd, std::string_view data) const {
  while (!data.empty()) {
    net::Watch watches[2] = {{.socket = fd, .writing = true}, {.socket = alarm_.read_end}};
    if (!net::wait(watches) || watches[1].ready) return false;
    const std::ptrdiff_t n = net::send(fd, data);
    if (n < 0) {
      // Interrupted or not ready: wait again and resend what remains.
      if (net::try_again()) continue;
      return false;  // the client has gone, e.g. after refusing an oversized body
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void LoopbackServer::accept_loop() {
  for (;;) {
    if (!wait_readable(listen_fd_)) return;
    const net::Socket fd = net::accept(listen_fd_);
    if (fd == net::kNoSocket) continue;
    std::lock_guard lock(mu_);
    // A connection accepted while stop() ran is closed unserved, so stop() never misses a thread.
    if (stopped_) {
      net::close(fd);
      return;
    }
    const std::size_t index = connections_++;
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd, index] {
      serve_(fd, index);
      std::lock_guard done(mu_);
      // The socket leaves open_fds_ before it is closed, so stop() never shuts down a descriptor
      // that has been closed.
      open_fds_.erase(std::find(open_fds_.begin(), open_fds_.end(), fd));
      net::close(fd);
    });
  }
}

// Bound but not listening, so the port stays taken and any connect is refused.
ClosedPort::ClosedPort() { fd_ = net::bind_loopback(port_, false); }

ClosedPort::~ClosedPort() { net::close(fd_); }

std::string ClosedPort::base_url(std::string_view prefix) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(prefix);
}

net::Socket connect_loopback(std::uint16_t port) { return net::connect_loopback(port); }

}  // namespace brx::test
