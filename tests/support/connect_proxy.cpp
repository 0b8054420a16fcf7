#include "support/connect_proxy.hpp"

#include <charconv>
#include <optional>
#include <string_view>

namespace brx::test {
namespace {

constexpr std::string_view kRefused = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kUnreachable = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kTunnelOpen = "HTTP/1.1 200 Connection established\r\n\r\n";

// The port of a request line "CONNECT 127.0.0.1:<port> HTTP/1.1"; nothing for any other.
std::optional<std::uint16_t> loopback_connect_port(std::string_view head) {
  // Only the first line is parsed; a head with no CRLF is taken whole as the line.
  const std::string_view line = head.substr(0, head.find("\r\n"));
  constexpr std::string_view kPrefix = "CONNECT 127.0.0.1:";
  if (!line.starts_with(kPrefix)) return std::nullopt;
  const std::string_view rest = line.substr(kPrefix.size());
  std::uint16_t port = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  if (ec != std::errc() || port == 0 || std::string_view(end, rest.data() + rest.size() - end) != " HTTP/1.1") {
    return std::nullopt;
  }
  return port;
}

}  // namespace

ConnectProxy::ConnectProxy() : server_([this](net::Socket fd, std::size_t connection) { serve(fd, connection); }) {}

ConnectProxy::~ConnectProxy() { server_.stop(); }

std::string ConnectProxy::url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

std::vector<std::string> ConnectProxy::received() const {
  std::lock_guard lock(mu_);
  return received_;
}

void ConnectProxy::record(std::size_t connection, const char* data, std::size_t n) {
  std::lock_guard lock(mu_);
  // Connections may record in any order; growing to connection + 1 keeps each one at its own
  // index, and a call with n = 0 only makes its slot exist.
  if (received_.size() <= connection) received_.resize(connection + 1);
  if (n > 0) received_[connection].append(data, n);
}

void ConnectProxy::serve(net::Socket fd, std::size_t connection) {
  record(connection, nullptr, 0);
  std::string head;
  std::size_t end = std::string::npos;
  char buf[16384];
  // Once found, end is the offset of "\r\n\r\n", so anything past end + 4 came in the same reads
  // but belongs to the tunnel.
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (!server_.wait_readable(fd)) return;
    const std::ptrdiff_t n = net::recv(fd, buf, sizeof buf);
    if (n <= 0) return;
    record(connection, buf, static_cast<std::size_t>(n));
    head.append(buf, static_cast<std::size_t>(n));
  }
  const auto port = loopback_connect_port(head);
  if (!port) {
    server_.send_all(fd, kRefused);
    return;
  }
  const net::Socket upstream = connect_loopback(*port);
  if (upstream == net::kNoSocket) {
    server_.send_all(fd, kUnreachable);
    return;
  }
  // Bytes the client sent right behind its head belong to the tunnel.
  if (server_.send_all(fd, kTunnelOpen) && server_.send_all(upstream, std::string_view(head).substr(end + 4))) {
    relay(fd, upstream, connection);
  }
  net::close(upstream);
}

void ConnectProxy::relay(net::Socket client, net::Socket upstream, std::size_t connection) {
  char buf[16384];
  for (;;) {
    net::Watch watches[3] = {{.socket = client}, {.socket = upstream}, {.socket = server_.wake_fd()}};
    if (!net::wait(watches)) return;
    // Checked before either side, so the wake handle ends the relay even while data is waiting.
    if (watches[2].ready) return;
    for (int side = 0; side < 2; ++side) {
      if (!watches[side].ready) continue;
      const std::ptrdiff_t n = net::recv(watches[side].socket, buf, sizeof buf);
      if (n <= 0) return;
      // Only side 0, the client, is recorded.
      if (side == 0) record(connection, buf, static_cast<std::size_t>(n));
      // 1 - side sends client bytes upstream and upstream bytes back to the client.
      if (!server_.send_all(watches[1 - side].socket, std::string_view(buf, static_cast<std::size_t>(n)))) return;
    }
  }
}

}  // namespace brx::test
