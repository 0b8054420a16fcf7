/*
 * Turns the platform's HTTP answers into records or CliErrors. A status outside 200 to 299 goes to
 * an error decoder before any body is read as a success. The research decoder tries its own error
 * form, then the platform one, then the status with the start of the body. Retry-After reaches
 * each error built from such an answer.
 */
#include "client/responses.hpp"

#include "util/text.hpp"

#include <limits>

namespace brx::client {
namespace {

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

std::string http_status_text(std::uint16_t status) { return "HTTP " + std::to_string(status); }

// The first `count` characters (not bytes) of the text.
std::string_view first_chars(std::string_view s, std::size_t count) {
  std::size_t i = 0;
  // Steps by the byte length each decoded character reports, so the cut never splits a multi-byte
  // sequence; shorter text is returned whole.
  for (std::size_t n = 0; n < count && i < s.size(); ++n) i += text::decode_utf8(s, i).second;
  return s.substr(0, i);
}

std::string body_or_empty(HttpResponse& response) { return response.body ? std::move(*response.body) : std::string(); }

}  // namespace

std::optional<std::uint64_t> parse_retry_after(std::string_view value) {
  for (unsigned char c : value) {
    // Any control byte other than tab, or any byte outside ASCII, rejects the whole value before
    // trimming.
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  }
  std::string_view v = text::trim(value);
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint64_t seconds = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : v) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (seconds > (kMax - digit) / 10) return std::nullopt;
    seconds = seconds * 10 + digit;
  }
  // Example: "120" gives 120000 ms; a count above kMax/1000 seconds is clamped to kMax ms.
  return seconds > kMax / 1000 ? kMax : seconds * 1000;
}

std::optional<std::uint64_t> retry_after_header(const HttpResponse& response) {
  const Header* h = find_header(response.headers, "Retry-After");
  return h == nullptr ? std::nullopt : parse_retry_after(h->value);
}

std::expected<ResearchEnvelope, std::string> read_research_envelope(std::string_view body) {
  return records::read_text<ResearchEnvelope>(body);
}

CliError api_error_from_body(std::uint16_t status, std::string_view text, std::optional<std::uint64_t> retry_after_ms) {
  // A platform body counts only with a non-empty errorCode; without a title it is named by the
  // status alone, such as "HTTP 503".
  if (auto plat = records::read_text<PlatErr>(text); plat && !plat->errorCode.empty()) {
    return err::Api{status, std::move(plat->errorCode), plat->title.empty() ? http_status_text(status) : std::move(plat->title),
                    retry_after_ms};
  }
  // Example: status 502 with body "bad gateway" gives "HTTP 502: bad gateway"; an empty body gives
  // just "HTTP 502".
  std::string title = http_status_text(status);
  if (!text.empty()) {
    title += ": ";
    title += first_chars(text, 200);
  }
  return err::Api{status, std::string(), std::move(title), retry_after_ms};
}

CliError api_error_from_response(HttpResponse&& response) {
  const auto retry_after = retry_after_header(response);
  return api_error_from_body(response.status, body_or_empty(response), retry_after);
}

CliError research_error_from_response(HttpResponse&& response, bool is_read) {
  const auto retry_after = retry_after_header(response);
  const std::string text = body_or_empty(response);
  // A present code, 0 included, makes it a Research error; a body without one, or not JSON, is
  // read as a platform error.
  if (auto e = records::read_text<ResearchErr>(text); e && e->code) {
    return err::Research{response.status, *e->code, e->msg.empty() ? http_status_text(response.status) : std::move(e->msg),
                         is_read, retry_after, ErrorHint::None};
  }
  return api_error_from_body(response.status, text, retry_after);
}

Result<json::ValueText> decode_research_value(HttpResponse&& response, bool is_read) {
  if (!is_success(response.status)) return fail(research_error_from_response(std::move(response), is_read));
  const auto retry_after = retry_after_header(response);
  if (!response.body) return fail(err::Network{"读取响应失败: " + response.body.error()});
  auto envelope = read_research_envelope(*response.body);
  if (!envelope) return internal_error("研究信封解析失败: " + envelope.error());
  // A 2xx answer with a non-zero code is still a Research error, carrying that HTTP status and any
  // Retry-After.
  if (envelope->code != 0) {
    return fail(err::Research{response.status, envelope->code,
                              envelope->msg.empty() ? http_status_text(response.status) : std::move(envelope->msg), is_read,
                              retry_after, ErrorHint::None});
  }
  return std::move(envelope->data);
}

Result<std::string> decode_problem_created(HttpResponse&& response) {
  if (!is_success(response.status)) return fail(research_error_from_response(std::move(response), false));
  if (!response.body) return fail(err::Network{"读取响应失败: " + response.body.error()});
  auto envelope = records::read_text<ProblemEnvelope>(*response.body);
  if (!envelope) return internal_error("响应 JSON 解析失败: " + envelope.error());
  // Success needs code 0 and a data code that is not blank once trimmed; that code is returned
  // untrimmed, and any other envelope becomes an internal error quoting its code and msg.
  if (envelope->code == 0 && envelope->data && envelope->data->code && !text::trim(*envelope->data->code).empty()) {
    return std::move(*envelope->data->code);
  }
  return internal_error("研究后端返回非成功包 (code=" + std::to_string(envelope->code) +
                        "): " + (envelope->msg.empty() ? std::string("无 msg") : envelope->msg));
}

Result<std::string> bare_body(HttpResponse&& response) {
  // Error answers here are read only in the platform form, never the research one.
  if (!is_success(response.status)) return fail(api_error_from_response(std::move(response)));
  if (!response.body) return fail(err::Network{"读取响应失败: " + response.body.error()});
  return std::move(*response.body);
}

}  // namespace brx::client
