#pragma once
// The HTTP agent of one command: libcurl, configured explicitly so that nothing
// in the environment but the proxy variables changes what goes on the wire.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brx::client {

enum class Method { Get, Post, Patch, Delete };

struct Header {
  std::string name;
  std::string value;
};

// The first header of that name, ASCII case ignored.
const Header* find_header(const std::vector<Header>& headers, std::string_view name);

struct HttpRequest {
  Method method = Method::Get;
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
  // A write goes out on a connection of its own that is never reused, so that
  // the client never resends it after a connection dies.
  bool fresh_connection = false;
  // A deadline of its own, for a request that must end sooner than the agent's allows
  // (one of a series bound in time as a whole); the agent's deadline when longer.
  std::optional<std::chrono::milliseconds> deadline;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::vector<Header> headers;  // of the final answer, in the order received
  // The whole body as UTF-8 text, or why it could not be read (too long, cut off, not UTF-8).
  std::expected<std::string, std::string> body;
};

inline constexpr std::string_view kUserAgent = "brx/0.1.20";
inline constexpr std::size_t kMaxBodyBytes = 10 * 1024 * 1024;

// The proxy the agent uses: the first of ALL_PROXY, all_proxy, HTTPS_PROXY,
// https_proxy, HTTP_PROXY, http_proxy that holds a usable proxy address
// (empty: none), and the hosts of NO_PROXY (else no_proxy) reached directly.
struct ProxyChoice {
  std::string proxy;
  std::string no_proxy;

  bool operator==(const ProxyChoice&) const = default;
};
using EnvLookup = std::function<std::optional<std::string>(const char*)>;
ProxyChoice choose_proxy(const EnvLookup& env);

class HttpAgent {
 public:
  static constexpr std::chrono::milliseconds kDeadline{30000};

  // The deadline covers one whole exchange, from name resolution to the end of the body.
  explicit HttpAgent(std::chrono::milliseconds deadline = kDeadline);
  ~HttpAgent();
  HttpAgent(const HttpAgent&) = delete;
  HttpAgent& operator=(const HttpAgent&) = delete;

  // One exchange, sent once. The error is the client's description when no
  // answer arrived; any status, 3xx included, is an answer.
  std::expected<HttpResponse, std::string> send(const HttpRequest& request);

  const ProxyChoice& proxy() const { return proxy_; }
  std::chrono::milliseconds deadline() const { return deadline_; }

 private:
  void* curl_;  // CURL*, kept across requests for its open connections
  std::chrono::milliseconds deadline_;
  ProxyChoice proxy_;
};

}  // namespace brx::client
