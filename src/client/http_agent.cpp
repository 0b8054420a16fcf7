#include "client/http_agent.hpp"

#include "client/curl_url.hpp"
#include "json/format.hpp"
#include "platform/env.hpp"
#include "util/text.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>

namespace brx::client {
namespace {

// libcurl writes TLS secrets to the file named by SSLKEYLOGFILE when it starts;
// the variable is dropped before that so no secret of a session reaches the disk.
void init_curl_once() {
  static const bool done = [] {
    platform::unset_env("SSLKEYLOGFILE");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

// Schannel, the Windows program's TLS, checks whether a certificate was revoked, and as
// libcurl drives it by default it refuses the connection when the check cannot be made
// (a filtered network, a proxy that inspects TLS, a revocation list offline): every https
// request would then fail, and go on failing, where the OpenSSL build, which checks no
// revocation, goes through. Best effort keeps the check wherever it can run: a revoked
// certificate is still refused. Nothing is set for other TLS libraries.
long revocation_options() {
  static const long options = [] {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    const bool schannel = v != nullptr && v->ssl_version != nullptr &&
                          std::string_view(v->ssl_version).starts_with("Schannel");
    return schannel ? static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT) : 0L;
  }();
  return options;
}

// A proxy address is usable when it parses with a proxy scheme (http when none
// is written) and names a host.
std::optional<std::string> usable_proxy(std::string_view raw) {
  if (!json::is_valid_utf8(raw)) return std::nullopt;
  std::string value(text::trim(raw));
  if (value.empty()) return std::nullopt;
  if (value.find("://") == std::string::npos) value = "http://" + value;
  CurlUrl u;
  if (u.parse(value, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
  static constexpr std::array<std::string_view, 6> kSchemes{"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  const std::string scheme = u.get(CURLUPART_SCHEME);
  bool known = false;
  for (auto s : kSchemes) known = known || s == scheme;
  if (!known || u.get(CURLUPART_HOST).empty()) return std::nullopt;
  return u.get(CURLUPART_URL);
}

// What one exchange collects from libcurl's callbacks.
struct Exchange {
  long status = 0;
  bool final_headers = false;  // the header block of a non-1xx answer has ended
  std::vector<Header> headers;
  std::string body;
  bool over_cap = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new answer (after a 1xx): its headers replace what came before.
    ex->headers.clear();
    ex->final_headers = false;
    const auto sp = line.find(' ');
    ex->status = sp == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
    return size * count;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.empty()) {
    if (ex->status >= 200) ex->final_headers = true;
    return size * count;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return size * count;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  ex->headers.push_back(Header{std::string(line.substr(0, colon)), std::string(value)});
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t n = size * count;
  if (ex->body.size() + n > kMaxBodyBytes) {
    ex->over_cap = true;
    return 0;  // ends the transfer
  }
  ex->body.append(data, n);
  return n;
}

std::string failure_text(CURLcode code, const char* errbuf) {
  if (errbuf[0] != '\0') return errbuf;
  return curl_easy_strerror(code);
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

const Header* find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (text::ascii_iequals(h.name, name)) return &h;
  }
  return nullptr;
}

ProxyChoice choose_proxy(const EnvLookup& env) {
  ProxyChoice choice;
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    auto v = env(name);
    if (!v) continue;
    if (auto p = usable_proxy(*v)) {
      choice.proxy = std::move(*p);
      break;
    }
  }
  auto no = env("NO_PROXY");
  if (!no) no = env("no_proxy");
  if (no) choice.no_proxy = std::move(*no);
  return choice;
}

HttpAgent::HttpAgent(std::chrono::milliseconds deadline)
    : curl_(nullptr), deadline_(deadline), proxy_(choose_proxy([](const char* n) { return platform::get_env(n); })) {
  init_curl_once();
  curl_ = curl_easy_init();
}

HttpAgent::~HttpAgent() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::expected<HttpResponse, std::string> HttpAgent::send(const HttpRequest& request) {
  CURL* c = static_cast<CURL*>(curl_);
  if (c == nullptr) return std::unexpected("HTTP client could not be initialised");
  for (const auto& h : request.headers) {
    // A line break in a header value would let it write further headers; the
    // value (a token, typically) is never shown.
    if (text::has_control_byte(h.name) || text::has_control_byte(h.value)) {
      return std::unexpected("请求头 " + json::to_valid_utf8(h.name) + " 含有控制字符，请求未发出");
    }
  }

  // Every option is set anew for each request; the open connections survive the reset.
  curl_easy_reset(c);
  char errbuf[CURL_ERROR_SIZE] = {0};
  Exchange ex;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
  // At least a millisecond: libcurl reads 0 as no limit at all.
  const auto deadline =
      request.deadline ? std::clamp(*request.deadline, std::chrono::milliseconds(1), deadline_) : deadline_;
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(deadline.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (const long options = revocation_options(); options != 0) {
    curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, options);
    curl_easy_setopt(c, CURLOPT_PROXY_SSL_OPTIONS, options);
  }
  // The program picks the proxy itself; an empty text keeps libcurl from reading the environment.
  curl_easy_setopt(c, CURLOPT_PROXY, proxy_.proxy.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, proxy_.no_proxy.c_str());
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
  if (request.fresh_connection) {
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  }

  curl_slist* raw = nullptr;
  for (const auto& h : request.headers) {
    raw = curl_slist_append(raw, (h.name + ": " + h.value).c_str());
  }
  // libcurl would add these on its own: a form Content-Type on every POST and
  // Expect: 100-continue on larger bodies.
  if (find_header(request.headers, "Content-Type") == nullptr) raw = curl_slist_append(raw, "Content-Type:");
  raw = curl_slist_append(raw, "Expect:");
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  const std::string& body = request.body ? *request.body : std::string();
  switch (request.method) {
    case Method::Get: curl_easy_setopt(c, CURLOPT_HTTPGET, 1L); break;
    case Method::Post: curl_easy_setopt(c, CURLOPT_POST, 1L); break;
    case Method::Patch: curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PATCH"); break;
    case Method::Delete: curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
  }
  if (request.body || request.method == Method::Post || request.method == Method::Patch) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  }

  const CURLcode code = curl_easy_perform(c);
  if (!ex.final_headers) return std::unexpected(failure_text(code, errbuf));

  HttpResponse response;
  response.status = static_cast<std::uint16_t>(ex.status);
  response.headers = std::move(ex.headers);
  if (ex.over_cap) {
    response.body = std::unexpected("response body exceeds the limit of 10485760 bytes");
  } else if (code != CURLE_OK) {
    response.body = std::unexpected(failure_text(code, errbuf));
  } else if (!json::is_valid_utf8(ex.body)) {
    response.body = std::unexpected("response body is not valid UTF-8");
  } else {
    response.body = std::move(ex.body);
  }
  return response;
}

}  // namespace brx::client
