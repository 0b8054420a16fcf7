/*
 * A scripted HTTP/1.1 server on loopback: each connection is parsed into requests one after
 * another on the same socket, and each request is recorded before next_reply picks its answer from
 * the handler, then the FIFO queue, then the default (404 "{}" unless set). The reply's kind
 * decides whether to answer and keep going, close at once, read silently until the client leaves,
 * or send a body cut short. Requests, queue, handler and default are shared with the test thread
 * under mu_.
 */
#include "support/fake_platform.hpp"

#include "util/text.hpp"

#include <cstdlib>

namespace brx::test {
namespace {

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

const std::string* find(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (text::ascii_iequals(k, name)) return &v;
  }
  return nullptr;
}

std::string head_of(const Reply& r, std::size_t content_length) {
  // Any status other than 200 gets the reason phrase "Status".
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Status") + "\r\n";
  for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  // A Content-Length the reply sets itself is kept and none is added, so a reply can declare a
  // length other than its body's size.
  if (find(r.headers, "Content-Length") == nullptr) out += "Content-Length: " + std::to_string(content_length) + "\r\n";
  out += "\r\n";
  return out;
}

}  // namespace

// The target up to its first '?', or the whole target when it has none.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  if (const auto* v = find(headers, name)) return *v;
  return std::nullopt;
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& [k, v] : headers) n += text::ascii_iequals(k, name) ? 1 : 0;
  return n;
}

Reply Reply::json(std::uint16_t status, std::string body) {
  return text(status, std::move(body), "application/json");
}

Reply Reply::text(std::uint16_t status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

Reply Reply::cut_body(std::uint16_t status, std::string body, std::size_t sent_bytes) {
  Reply r = json(status, std::move(body));
  r.kind = Kind::CutBody;
  r.sent_bytes = sent_bytes;
  return r;
}

Reply Reply::close() {
  Reply r;
  r.kind = Kind::Close;
  return r;
}

Reply Reply::silent() {
  Reply r;
  r.kind = Kind::Silent;
  return r;
}

// Qualified for rvalues so it chains on a temporary, as in Reply::json(200, "{}").with_header("X",
// "y").
Reply&& Reply::with_header(std::string name, std::string value) && {
  headers.emplace_back(std::move(name), std::move(value));
  return std::move(*this);
}

FakePlatform::FakePlatform()
    : default_(Reply::json(404, "{}")), server_([this](net::Socket fd, std::size_t connection) { serve(fd, connection); }) {}

FakePlatform::~FakePlatform() { server_.stop(); }

std::string FakePlatform::base_url(std::string_view prefix) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(prefix);
}

void FakePlatform::enqueue(Reply reply) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(reply));
}

void FakePlatform::set_handler(Handler handler) {
  std::lock_guard lock(mu_);
  handler_ = std::move(handler);
}

void FakePlatform::set_default(Reply reply) {
  std::lock_guard lock(mu_);
  default_ = std::move(reply);
}

std::vector<RecordedRequest> FakePlatform::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

std::size_t FakePlatform::request_count() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

std::size_t FakePlatform::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

std::size_t FakePlatform::connection_count() const { return server_.connection_count(); }

Reply FakePlatform::next_reply(const RecordedRequest& request) {
  std::lock_guard lock(mu_);
  // Recorded before any source is asked, so every request counts whichever one answers.
  requests_.push_back(request);
  if (handler_) {
    // The handler runs with mu_ held, so it must not call this class's locking methods; a handler
    // that returns nothing falls through to the queue.
    if (auto r = handler_(request)) return std::move(*r);
  }
  if (!queue_.empty()) {
    Reply r = std::move(queue_.front());
    queue_.pop_front();
    return r;
  }
  // Returned as a copy, so the default answers any number of requests.
  return default_;
}

void FakePlatform::serve(net::Socket fd, std::size_t connection) {
  std::string buf;
  // Waits, then appends one recv; false on a failed wait, end of stream or error, which ends
  // serve.
  const auto fill = [&]() {
    if (!server_.wait_readable(fd)) return false;
    char chunk[65536];
    const std::ptrdiff_t n = net::recv(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
    return true;
  };
  for (;;) {
    std::size_t end;
    // buf may already hold the next pipelined request, which the erase below leaves in place.
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return;
    }
    RecordedRequest req;
    req.connection = connection;
    const std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    std::size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const auto sp1 = first.find(' ');
    // "GET /a?b=1 HTTP/1.1" splits at the first and last spaces into "GET", "/a?b=1" and
    // "HTTP/1.1".
    const auto sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = first.substr(sp2 + 1);
    // Walks the lines after the request line; a line without a colon is skipped, names are kept as
    // sent and values lose surrounding spaces and tabs.
    while (line_end != std::string::npos) {
      const std::size_t from = line_end + 2;
      line_end = head.find("\r\n", from);
      const std::string_view line = std::string_view(head).substr(from, line_end == std::string::npos ? std::string::npos : line_end - from);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      req.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1))));
    }
    std::size_t length = 0;
    // The first Content-Length wins; text that is not a number parses as 0 and the body is taken
    // as empty.
    if (const auto* cl = find(req.headers, "Content-Length")) length = std::strtoull(cl->c_str(), nullptr, 10);
    while (buf.size() < length) {
      if (!fill()) return;
    }
    req.body = buf.substr(0, length);
    buf.erase(0, length);
    const bool client_closes = req.header("Connection").has_value() && text::ascii_iequals(*req.header("Connection"), "close");

    const Reply reply = next_reply(req);
    switch (reply.kind) {
      case Reply::Kind::Close: return;
      case Reply::Kind::Silent:
        // Never answers: discards whatever arrives until the client closes or the wait fails.
        while (fill()) {
        }
        return;
      case Reply::Kind::CutBody:
        // The head advertises the full body size but only sent_bytes of it follow before the
        // connection closes.
        server_.send_all(fd, head_of(reply, reply.body.size()) + reply.body.substr(0, reply.sent_bytes));
        return;
      case Reply::Kind::Answer:
        if (!server_.send_all(fd, head_of(reply, reply.body.size()) + reply.body)) return;
        // Otherwise the connection stays open for the client's next request.
        if (client_closes) return;
        break;
    }
  }
}

}  // namespace brx::test
