#include "client/base_url.hpp"

#include "client/curl_url.hpp"
#include "client/percent.hpp"
#include "json/format.hpp"
#include "platform/env.hpp"
#include "util/text.hpp"

namespace brx::client {
namespace {

constexpr std::string_view kVar = "BRX_BASE_URL";

std::unexpected<CliError> refuse(std::string_view tail) { return args_error(std::string(kVar) + std::string(tail)); }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The scheme as written (letters first, then letters, digits, "+", "-", "."), up to its ":".
std::string_view written_scheme(std::string_view v) {
  if (v.empty() || !is_alpha(v[0])) return {};
  for (std::size_t i = 1; i < v.size(); ++i) {
    const char c = v[i];
    if (c == ':') return v.substr(0, i);
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

// Characters a URL path does not carry as they are: controls, the blank, quotes,
// angle brackets, backquote, braces and every byte outside ASCII.
std::string encode_path(std::string_view path) {
  return percent_encode(path, [](unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '`' && c != '{' && c != '}';
  });
}

}  // namespace

std::string default_base_url() { return std::string("https://") + BRX_DEFAULT_API_HOST + "/open/v1"; }

Result<std::string> check_base_url(std::string_view v) {
  if (!json::is_valid_utf8(v)) return refuse(" 必须是有效的 Unicode URL");
  if (v.empty()) return refuse(" 不能为空");
  if (text::trim(v) != v) return refuse(" 首尾不能包含空白字符");

  const std::string_view scheme_text = written_scheme(v);
  if (scheme_text.empty()) return refuse(" 不是有效 URL：relative URL without a base");
  const std::string scheme_lower = text::ascii_lower(scheme_text);
  const bool web_scheme = scheme_lower == "http" || scheme_lower == "https";

  CurlUrl url;
  const CURLUcode rc = url.parse(std::string(v), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
  if (rc != CURLUE_OK) {
    // A scheme followed by ":" and no "//" is a URL that has no host part; it
    // fails the scheme or the host check rather than the parse.
    if (!v.substr(scheme_text.size()).starts_with("://")) {
      return refuse(web_scheme ? " URL 必须包含主机" : " 只接受 http 或 https URL");
    }
    return refuse(std::string(" 不是有效 URL：") + curl_url_strerror(rc));
  }
  // libcurl takes such a host as it comes and leaves it to the request: a build with IDN
  // converts it in the C locale, where that fails as a malformed URL on every try, and a
  // build without sends its bytes as they are. Refused here, it is the same mistake to
  // fix on every system.
  if (!is_ascii(url.get(CURLUPART_HOST))) {
    return refuse(" 不是有效 URL：host name is not ASCII; "
                  "write an internationalised domain name in its xn-- form");
  }

  const std::string scheme = url.get(CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return refuse(" 只接受 http 或 https URL");

  const std::size_t sep = v.find("://");
  const std::string host = url.get(CURLUPART_HOST);
  if (sep == std::string_view::npos || text::ascii_lower(v.substr(0, sep)) != scheme || v.substr(sep + 3).starts_with('/') ||
      host.empty()) {
    return refuse(" URL 必须包含主机");
  }
  if (!url.get(CURLUPART_USER).empty() || !url.get(CURLUPART_PASSWORD).empty()) {
    return refuse(" URL 不能包含用户名或密码");
  }
  // Even an empty query or fragment (a bare "?" or "#") is refused; nothing else
  // in an accepted URL can hold these characters.
  if (v.find_first_of("?#") != std::string_view::npos) return refuse(" URL 不能包含 query 或 fragment");

  std::string out = scheme + "://" + text::ascii_lower(host);
  if (const std::string port = url.get(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT); !port.empty()) out += ":" + port;
  out += encode_path(url.get(CURLUPART_PATH));
  while (out.ends_with('/')) out.pop_back();
  return out;
}

Result<std::string> base_url_from_env() {
  auto v = platform::get_env("BRX_BASE_URL");
  if (!v) return default_base_url();
  return check_base_url(*v);
}

}  // namespace brx::client
