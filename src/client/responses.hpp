#pragma once
// The answers of the platform: the three response forms, the error bodies and
// Retry-After. Each endpoint has one form, which also fixes its error decoder:
//   form A  research envelope {code, msg, data}; errors by research_error_from_response
//   form B  the envelope of problem creation; errors likewise, as a write
//   form C  the record itself; errors by api_error_from_response
#include "client/http_agent.hpp"
#include "error/cli_error.hpp"
#include "json/value_text.hpp"
#include "records/read.hpp"
#include "records/record.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brx::client {

struct ResearchEnvelope {
  std::int64_t code = 0;
  std::string msg;
  // Null accepted; read into the endpoint's record afterwards, as a generic value.
  // Held as text, a 10 MiB answer stays near 10 MiB where its tree would not.
  json::ValueText data;
};
BRX_RECORD(ResearchEnvelope, def("code", &ResearchEnvelope::code), def("msg", &ResearchEnvelope::msg),
           req("data", &ResearchEnvelope::data))

struct ResearchErr {
  std::optional<std::int64_t> code;
  std::string msg;
};
BRX_RECORD(ResearchErr, opt("code", &ResearchErr::code), def("msg", &ResearchErr::msg))

struct PlatErr {
  std::string title;
  std::string errorCode;
};
BRX_RECORD(PlatErr, def("title", &PlatErr::title), def("errorCode", &PlatErr::errorCode))

struct ProblemData {
  std::optional<std::string> code;
};
BRX_RECORD(ProblemData, opt("code", &ProblemData::code))

struct ProblemEnvelope {
  std::int64_t code = 0;
  std::string msg;
  std::optional<ProblemData> data;
};
BRX_RECORD(ProblemEnvelope, def("code", &ProblemEnvelope::code), def("msg", &ProblemEnvelope::msg),
           opt("data", &ProblemEnvelope::data))

// Whole seconds (visible ASCII, trimmed, an optional "+") as milliseconds,
// saturating; a date or any other form gives nothing.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);
// The first Retry-After header of the answer.
std::optional<std::uint64_t> retry_after_header(const HttpResponse& response);

std::expected<ResearchEnvelope, std::string> read_research_envelope(std::string_view body);

// Error answers (status outside 200 to 299). They never fail to decode.
CliError research_error_from_response(HttpResponse&& response, bool is_read);
CliError api_error_from_response(HttpResponse&& response);
CliError api_error_from_body(std::uint16_t status, std::string_view text, std::optional<std::uint64_t> retry_after_ms);

// Form A: the envelope's data as received.
Result<json::ValueText> decode_research_value(HttpResponse&& response, bool is_read);
// Form A: the envelope's data, as decode_research_value gives it, read into T.
template <class T>
Result<T> read_research_data(const json::ValueText& data) {
  auto record = records::read_value<T>(data);
  if (!record) return internal_error("研究信封 data 解析失败: " + record.error());
  return std::move(*record);
}
// Form A: the envelope's data read into T.
template <class T>
Result<T> decode_research(HttpResponse&& response, bool is_read) {
  auto data = decode_research_value(std::move(response), is_read);
  if (!data) return std::unexpected(std::move(data.error()));
  return read_research_data<T>(*data);
}

// Form B: the new problem's code.
Result<std::string> decode_problem_created(HttpResponse&& response);

// Form C: the body text of a 2xx answer, or the error of any other.
Result<std::string> bare_body(HttpResponse&& response);
template <class T>
Result<T> decode_bare(HttpResponse&& response) {
  auto text = bare_body(std::move(response));
  if (!text) return std::unexpected(std::move(text.error()));
  auto record = records::read_text<T>(*text);
  if (!record) return internal_error("响应 JSON 解析失败: " + record.error());
  return std::move(*record);
}

}  // namespace brx::client
