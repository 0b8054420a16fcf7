#pragma once
// The test servers' sockets on 127.0.0.1, as the systems differ in them: BSD sockets on
// POSIX, Winsock (started once, closed by closesocket, polled by WSAPoll) on Windows. No
// socket is inherited by a child process a test starts: it would keep a connection open
// after the server had closed it. Internal to the servers of tests/support.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brx::test::net {

#ifdef _WIN32
using Socket = std::uintptr_t;  // Winsock's SOCKET
#else
using Socket = int;
#endif
// What a failed call gives instead of a socket (-1, Winsock's INVALID_SOCKET).
inline constexpr Socket kNoSocket = static_cast<Socket>(-1);

// A socket bound to 127.0.0.1 and a free port, whose number goes into `port`; listening
// when asked. Throws std::runtime_error when it cannot be made.
Socket bind_loopback(std::uint16_t& port, bool listening);
// A socket connected to 127.0.0.1 and the port, or kNoSocket.
Socket connect_loopback(std::uint16_t port);
// The next connection, or kNoSocket.
Socket accept(Socket listening);

// What came in (0 at the end, negative on failure).
std::ptrdiff_t recv(Socket s, char* buf, std::size_t size);
// What of the data went out (negative on failure); a peer that has gone is a failure,
// never a signal.
std::ptrdiff_t send(Socket s, std::string_view data);
// Whether the call that has just failed only has to be made again (interrupted, not ready).
bool try_again();
// Ends both directions: a thread blocked on the socket wakes up.
void shutdown_both(Socket s);
void close(Socket s);

struct Watch {
  Socket socket = kNoSocket;
  bool writing = false;  // else reading
  bool ready = false;    // set by wait: ready as asked, or at its end or failed
};
// Waits until one of the sockets is ready; false when the wait itself failed.
bool wait(std::span<Watch> watches);

// What wakes the threads that wait: `read_end` turns ready once `wake` has been called.
struct Alarm {
  Socket read_end = kNoSocket;
  Socket write_end = kNoSocket;
};
// Throws std::runtime_error when it cannot be made.
Alarm make_alarm();
void wake(const Alarm& alarm);
void close(const Alarm& alarm);

}  // namespace brx::test::net
