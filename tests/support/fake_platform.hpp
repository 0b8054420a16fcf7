#pragma once
// A scripted HTTP/1.1 server inside the test process, on 127.0.0.1 and an
// ephemeral port, standing in for the platform (or for a proxy: an http proxy
// receives absolute-form targets). It records every request exactly as it came
// and answers as each case scripts: an answer, an oversized or cut-off body, a
// connection closed without an answer, or silence until the client gives up.
#include "support/loopback_server.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brx::test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query, or an absolute URL through a proxy
  std::string version;
  HeaderList headers;  // in the order sent
  std::string body;
  std::size_t connection = 0;  // which accepted connection carried it, from 0

  // The path without the query.
  std::string path() const;
  // The first header of that name (case ignored), and how many there are.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

struct Reply {
  enum class Kind {
    Answer,   // status, headers, body
    CutBody,  // announces the whole body, sends `sent_bytes` of it, then closes
    Close,    // closes the connection without answering
    Silent,   // never answers; the connection stays open until the client leaves
  };
  Kind kind = Kind::Answer;
  std::uint16_t status = 200;
  HeaderList headers;
  std::string body;
  std::size_t sent_bytes = 0;

  static Reply json(std::uint16_t status, std::string body);
  static Reply text(std::uint16_t status, std::string body, std::string content_type = "text/plain");
  static Reply cut_body(std::uint16_t status, std::string body, std::size_t sent_bytes);
  static Reply close();
  static Reply silent();
  Reply&& with_header(std::string name, std::string value) &&;
};

class FakePlatform {
 public:
  using Handler = std::function<std::optional<Reply>(const RecordedRequest&)>;

  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  std::uint16_t port() const { return server_.port(); }
  // "http://127.0.0.1:<port>" followed by the prefix.
  std::string base_url(std::string_view prefix = "/open/v1") const;

  // Replies are chosen by the handler when it gives one, else from the queue in
  // order, else the default (404 with an empty JSON object).
  void enqueue(Reply reply);
  void set_handler(Handler handler);
  void set_default(Reply reply);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;
  // Scripted answers not yet given.
  std::size_t queued() const;
  std::size_t connection_count() const;

 private:
  void serve(net::Socket fd, std::size_t connection);
  Reply next_reply(const RecordedRequest& request);

  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
  std::deque<Reply> queue_;
  Handler handler_;
  Reply default_;
  LoopbackServer server_;  // last: its threads stop before the members above go
};

}  // namespace brx::test
