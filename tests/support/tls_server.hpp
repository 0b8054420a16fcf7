#pragma once
// An https endpoint inside the test process, on 127.0.0.1 and an ephemeral port.
// Its certificate is self-signed, made when the server starts and kept in memory
// only: no file or variable can make a client trust it by accident, and since it
// names 127.0.0.1, its trust is the only thing a client can find wrong with it.
// It records every connection, every completed handshake and every byte of a
// request that arrived readable, and answers a whole request head with an empty
// JSON array.
#include "support/loopback_server.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace brx::test {

class TlsServer {
 public:
  TlsServer();
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return server_.port(); }
  // "https://127.0.0.1:<port>" followed by the prefix.
  std::string base_url(std::string_view prefix = "/open/v1") const;
  // For a client that is told to trust it.
  const std::string& certificate_pem() const;

  std::size_t connection_count() const { return server_.connection_count(); }
  std::size_t handshake_count() const;
  // Decrypted after a handshake, or sent in the clear by a client that never
  // started one; in the order received.
  std::string request_bytes() const;

 private:
  struct Context;  // the TLS library's server context with the key and certificate
  static std::unique_ptr<Context> make_context();

  void serve(int fd);
  void record(std::string_view bytes);

  std::unique_ptr<const Context> context_;
  mutable std::mutex mu_;
  std::size_t handshakes_ = 0;
  std::string request_bytes_;
  LoopbackServer server_;  // last: its threads stop before the members above go
};

}  // namespace brx::test
