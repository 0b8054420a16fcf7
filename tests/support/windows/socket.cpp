/*
 * Implements the test socket layer with Winsock: IPv4 loopback TCP sockets that child processes do
 * not inherit, blocking send and receive, a wait over several sockets, and an alarm made of a
 * connected socket pair that another thread can write to in order to wake that wait. Winsock is
 * started on first use by tcp_socket.
 */
#include "support/socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace brx::test::net {
namespace {

// Socket must be Winsock's own SOCKET type, so values pass between the two without conversion.
static_assert(std::is_same_v<Socket, SOCKET>);

// Winsock wants starting once per process before its first socket; it is never stopped,
// as a server may live until the process ends.
void start_winsock() {
  static std::once_flag once;
  // call_once makes sure that sockets created at the same time start Winsock only once; if
  // WSAStartup fails, the exception leaves the flag unset, so a later call tries again.
  std::call_once(once, [] {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
  });
}

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// The counterpart of close-on-exec: no child process inherits the socket.
SOCKET tcp_socket() {
  start_winsock();
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace

// Binding to port 0 lets the system choose a free port, and getsockname reads that choice back
// into port. On any failure the socket is closed before the exception leaves.
Socket bind_loopback(std::uint16_t& port, bool listening) {
  const SOCKET s = tcp_socket();
  if (s == INVALID_SOCKET) throw std::runtime_error("socket");
  sockaddr_in addr = loopback_address(0);
  int len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && ::listen(s, 64) != 0) ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::closesocket(s);
    throw std::runtime_error(listening ? "bind/listen" : "bind");
  }
  port = ntohs(addr.sin_port);
  return s;
}

Socket connect_loopback(std::uint16_t port) {
  const SOCKET s = tcp_socket();
  if (s == INVALID_SOCKET) return kNoSocket;
  sockaddr_in addr = loopback_address(port);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  return s;
}

Socket accept(Socket listening) {
  const SOCKET s = ::accept(listening, nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  return s;
}

std::ptrdiff_t recv(Socket s, char* buf, std::size_t size) {
  // Winsock counts bytes in an int, so a larger request is cut to INT_MAX and the caller receives
  // a shorter count.
  return ::recv(s, buf, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

// Winsock raises no signal for a peer that has gone: the send fails.
std::ptrdiff_t send(Socket s, std::string_view data) {
  return ::send(s, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX)), 0);
}

bool try_again() {
  const int e = ::WSAGetLastError();
  // Both an interrupted call and a would-block result mean the operation may be retried.
  return e == WSAEINTR || e == WSAEWOULDBLOCK;
}

void shutdown_both(Socket s) { ::shutdown(s, SD_BOTH); }

void close(Socket s) { ::closesocket(s); }

bool wait(std::span<Watch> watches) {
  std::vector<WSAPOLLFD> fds;
  fds.reserve(watches.size());
  // Each socket is watched for writability if w.writing is set, otherwise for readability. The -1
  // timeout waits without a limit.
  for (const Watch& w : watches) fds.push_back({w.socket, static_cast<SHORT>(w.writing ? POLLOUT : POLLIN), 0});
  if (::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), -1) == SOCKET_ERROR) return false;
  // Any returned event counts as ready, errors and hang-ups included, so the caller's next recv or
  // send is what reports them.
  for (std::size_t i = 0; i < fds.size(); ++i) watches[i].ready = fds[i].revents != 0;
  return true;
}

// WSAPoll takes sockets only: the alarm is a connected pair of them.
Alarm make_alarm() {
  std::uint16_t port = 0;
  const SOCKET listening = bind_loopback(port, true);
  const SOCKET write_end = connect_loopback(port);
  // Accepting only after a successful connect avoids blocking forever on a listener that nothing
  // will reach.
  const SOCKET read_end = write_end == INVALID_SOCKET ? INVALID_SOCKET : accept(listening);
  ::closesocket(listening);
  if (read_end == INVALID_SOCKET) {
    if (write_end != INVALID_SOCKET) ::closesocket(write_end);
    throw std::runtime_error("alarm");
  }
  return Alarm{read_end, write_end};
}

void wake(const Alarm& alarm) {
  const char b = 1;
  ::send(alarm.write_end, &b, 1, 0);
}

void close(const Alarm& alarm) {
  ::closesocket(alarm.read_end);
  ::closesocket(alarm.write_end);
}

}  // namespace brx::test::net
