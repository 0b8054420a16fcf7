/*
 * The POSIX side of the test sockets. Every socket is created close-on-exec, sends pass
 * MSG_NOSIGNAL so that a peer that has gone is an error return rather than SIGPIPE, and waits go
 * through poll. The alarm is a pipe whose read end poll watches like any socket.
 */
#include "support/socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace brx::test::net {
namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

}  // namespace

Socket bind_loopback(std::uint16_t& port, bool listening) {
  // Close-on-exec is set at creation, so a child started at the same moment cannot inherit the
  // socket.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  // Port 0 lets the kernel pick a free port; getsockname then reads back the one it chose.
  sockaddr_in addr = loopback_address(0);
  socklen_t len = sizeof addr;
  // If bind, listen (when asked) or getsockname fails, the socket is closed before the throw.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && ::listen(fd, 64) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error(listening ? "bind/listen" : "bind");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

Socket connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  sockaddr_in addr = loopback_address(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  return fd;
}

Socket accept(Socket listening) {
  // accept4 sets close-on-exec atomically with the accept.
  const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoSocket : fd;
}

std::ptrdiff_t recv(Socket s, char* buf, std::size_t size) { return ::recv(s, buf, size, 0); }

std::ptrdiff_t send(Socket s, std::string_view data) { return ::send(s, data.data(), data.size(), MSG_NOSIGNAL); }

// Reads errno, so it only means something right after the failing call.
bool try_again() { return errno == EINTR || errno == EAGAIN; }

void shutdown_both(Socket s) { ::shutdown(s, SHUT_RDWR); }

void close(Socket s) { ::close(s); }

bool wait(std::span<Watch> watches) {
  std::vector<pollfd> fds;
  fds.reserve(watches.size());
  // A reading watch asks for POLLIN and a writing one for POLLOUT; poll still reports errors and
  // hang-ups on either.
  for (const Watch& w : watches) fds.push_back({w.socket, static_cast<short>(w.writing ? POLLOUT : POLLIN), 0});
  for (;;) {
    // A timeout of -1 blocks until something is ready, and EINTR restarts the poll.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Any nonzero revents counts as ready, so POLLERR and POLLHUP wake a waiter too.
    for (std::size_t i = 0; i < fds.size(); ++i) watches[i].ready = fds[i].revents != 0;
    return true;
  }
}

// A pipe: a thread that polls sockets can poll it too.
Alarm make_alarm() {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  return Alarm{fds[0], fds[1]};
}

void wake(const Alarm& alarm) {
  const char b = 1;
  // The byte sits unread in the pipe, so read_end stays readable and wakes every later wait, not
  // just one.
  [[maybe_unused]] auto n = ::write(alarm.write_end, &b, 1);
}

void close(const Alarm& alarm) {
  ::close(alarm.read_end);
  ::close(alarm.write_end);
}

}  // namespace brx::test::net
