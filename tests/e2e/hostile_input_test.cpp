// Hostile definitions and inputs through the built program against a fake
// platform: key paths and table counts the TOML library cannot take are refused
// before it reads them, with their line; a JSON definition's integers keep their
// kind or are refused by their key path; a TOML text too long to upload is refused
// by its size alone; every source read whole is taken up to its cap and refused
// one byte past it. Each run is checked against every request the platform saw.
#include "command_rows.hpp"
#include "support/files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace brx::e2e;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

using brx::test::repeat;

// `n` key parts "a" joined by dots.
std::string parts(std::size_t n) { return "a" + repeat(".a", n - 1); }

// The text padded with white space to exactly `size` bytes.
std::string padded(std::string text, std::size_t size, char blank = ' ') {
  text.append(size - text.size(), blank);
  return text;
}

std::string tomls_body(const std::vector<std::string>& texts) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& t : texts) list.push_back(t);
  return nlohmann::json{{"tomls", list}}.dump();
}

// The seven keys of a definition, as TOML lines and as the start of a JSON object.
const std::string kTomlKeys =
    "strategy = 1\nproblem = 1\nruntime = 1\nmodel_config = 1\npost_process = 1\nroute = 1\nfactors = 1\n";
const std::string kJsonKeys =
    R"({"strategy":{},"problem":"P","runtime":{},"model_config":{},"post_process":{},"route":"r","factors":[])";
// The TOML the writer makes of those keys, `runtime` holding `members`.
std::string written_keys(const std::string& runtime_members = "") {
  return "factors = []\nproblem = \"P\"\nroute = \"r\"\n\n[model_config]\n\n[post_process]\n\n[runtime]\n" +
         runtime_members + "\n[strategy]\n";
}

const std::string kImported = R"({"total":0,"inserted":0,"existing":0,"items":[]})";
const std::string kImports = "/open/v1/research/strategy-imports";

// A definition file the command line names, in the run's folder.
const std::string kInput = "input";
std::map<std::string, std::string> input(std::string text) { return {{kInput, std::move(text)}}; }

// Key paths deep enough to overflow the stack inside the TOML library, in every
// form it takes them, are refused with their line before it reads them; a path at
// the bound is uploaded as written.
TEST(HostileDefinition, DeepKeyPathsAreRefusedWithTheirLine) {
  const auto refused = [](const std::string& label, const std::string& at) {
    return args_line(label + " 既不是合法 JSON 也不是合法 TOML: Error while parsing key: nested more than 128 levels " +
                     "deep, saw \\\".\\\" " + at);
  };
  const std::string at_bound = kTomlKeys + "[" + parts(128) + "]\n";
  // Inline tables inside one another, each entered through a long dotted key.
  const std::string nested = "x = " + repeat("{" + parts(1000) + " = ", 250) + "1" + repeat("}", 250) + "\n";
  const std::string in_arrays = "x = " + repeat("[{" + parts(120) + " = ", 127) + "1" + repeat("}]", 127) + "\n";
  run_rows({
      {.name = "a table header of 150000 parts",
       .args = {"strategy", "register", kInput},
       .files = input(kTomlKeys + "[" + parts(150000) + "]\n"),
       .exit_code = 2,
       .err_line = refused("策略文件 input", "(line 8, column 257)")},
      {.name = "an array-of-tables header",
       .args = {"strategy", "register", kInput},
       .files = input(kTomlKeys + "[[" + parts(150000) + "]]\n"),
       .exit_code = 2,
       .err_line = refused("策略文件 input", "(line 8, column 258)")},
      {.name = "a dotted key in an inline table",
       .args = {"strategy", "register", kInput},
       .files = input(kTomlKeys + "x = {" + parts(150000) + " = 1}\n"),
       .exit_code = 2,
       .err_line = refused("策略文件 input", "(line 8, column 259)")},
      {.name = "a dotted key",
       .args = {"strategy", "register"},
       .stdin_text = kTomlKeys + parts(150000) + " = 1\n",
       .exit_code = 2,
       .err_line = refused("stdin", "(line 8, column 256)")},
      {.name = "dotted keys in nested inline tables",
       .args = {"strategy", "register"},
       .stdin_text = kTomlKeys + nested,
       .exit_code = 2,
       .err_line = refused("stdin", "(line 8, column 259)")},
      {.name = "dotted keys in arrays of inline tables",
       .args = {"strategy", "register"},
       .stdin_text = kTomlKeys + in_arrays,
       .exit_code = 2,
       .err_line = refused("stdin", "(line 8, column 260)")},
      {.name = "a header at the bound is sent as read",
       .args = {"strategy", "register", kInput},
       .files = input(at_bound),
       .replies = {Reply::json(200, envelope(kImported))},
       .seen = {{"POST", kImports, tomls_body({at_bound}), kJson}},
       .out = kImported + "\n"},
  });
}

// The TOML library's searches grow with the square of the tables a text names; past
// 16384 names a text is refused before it reads it.
TEST(HostileDefinition, ManyNamedTablesAreRefusedBeforeTheLibrary) {
  std::string junk;
  for (int i = 0; i < 8192; ++i) junk += "[[j" + std::to_string(i) + "]]\n";
  const std::string last = "[[j8191]]\n";
  run_rows({
      {.name = "arrays of tables, then the last of them again and again",
       .args = {"strategy", "register"},
       .stdin_text = kTomlKeys + junk + repeat(last, 9000),
       .exit_code = 2,
       .err_line = args_line("stdin 既不是合法 JSON 也不是合法 TOML: Error while parsing key: more than 16384 tables named "
                        "by headers and dotted keys, saw \\\"[\\\" (line 16392, column 1)")},
  });
}

// A TOML text is uploaded as read, so one longer than 1 MiB is refused by its size
// without being read as TOML, whatever it holds.
TEST(HostileDefinition, TomlTooLongToUploadIsRefusedByItsSize) {
  const std::string too_long = args_line("策略 TOML 不能超过 1 MiB（转换后 1048577 字节）");
  run_rows({
      {.name = "a header the library would overflow on",
       .args = {"strategy", "register"},
       .stdin_text = padded(kTomlKeys + "[" + parts(200000) + "]\n", kMiB + 1, '\n'),
       .exit_code = 2,
       .err_line = too_long},
      {.name = "a text that is no TOML",
       .args = {"strategy", "register"},
       .stdin_text = padded(kTomlKeys + "= = =\n", kMiB + 1, '\n'),
       .exit_code = 2,
       .err_line = too_long},
  });
}

// Any JSON integer beyond TOML's signed 64-bit range is refused with its key path,
// whether it fits 64 unsigned bits, a double, or neither; "-0" is the integer 0;
// floats stay floats.
TEST(HostileDefinition, IntegersKeepTheirKind) {
  const auto definition = [](const std::string& runtime) {
    return R"({"strategy":{},"problem":"P","runtime":)" + runtime +
           R"(,"model_config":{},"post_process":{},"route":"r","factors":[]})";
  };
  const auto refused = [](const std::string& path, const std::string& integer) {
    return args_line("stdin JSON 转 TOML 失败: key \\\"runtime\\\": " + path + "integer " + integer +
                     " is out of TOML's 64-bit signed range");
  };
  std::vector<Row> rows;
  for (const std::string& integer : std::vector<std::string>{"9223372036854775808", "18446744073709551615", "18446744073709551616", "-9223372036854775809",
        "-18446744073709551616", "1" + std::string(400, '0')}) {
    rows.push_back({.name = integer.substr(0, 30),
                    .args = {"strategy", "register"},
                    .stdin_text = definition(R"({"a":1,"w":[0.5,{"k":)" + integer + "}]}"),
                    .exit_code = 2,
                    .err_line = refused("key \\\"w\\\": element 1: key \\\"k\\\": ", integer)});
  }
  const std::string edges = written_keys(
      "f = -0.0\ng = 1.8446744073709552e19\nmax = 9223372036854775807\nmin = -9223372036854775808\nz = 0\n");
  rows.push_back({.name = "integers at the edges, -0 and floats",
                  .args = {"strategy", "register"},
                  .stdin_text = definition(R"({"z":-0,"f":-0.0,"g":18446744073709551616.0,"max":9223372036854775807,)"
                                           R"("min":-9223372036854775808})"),
                  .replies = {Reply::json(200, envelope(kImported))},
                  .seen = {{"POST", kImports, tomls_body({edges}), kJson}},
                  .out = kImported + "\n"});
  run_rows(rows);
}

// A JSON definition converts to TOML far longer than an upload may be: the size
// named is the whole length, though the text is not kept past the limit.
TEST(HostileDefinition, ConversionTooLongIsMeasuredToItsEnd) {
  const std::size_t n = 200000;
  const std::string json = R"({"strategy":{},"problem":"P","runtime":{},"model_config":{},"post_process":{},)"
                           R"("route":"r","factors":[)" +
                           repeat("{},", n - 1) + "{}]}";
  const std::size_t toml = std::string("problem = \"P\"\nroute = \"r\"\n").size() + n * std::string("\n[[factors]]\n").size() +
                           std::string("\n[model_config]\n\n[post_process]\n\n[runtime]\n\n[strategy]\n").size();
  run_rows({
      {.name = "factors as 200000 empty tables",
       .args = {"strategy", "register"},
       .stdin_text = json,
       .exit_code = 2,
       .err_line = args_line("策略 TOML 不能超过 1 MiB（转换后 " + std::to_string(toml) + " 字节）")},
  });
}

// Each source read whole is taken up to its cap, the whole of it reaching the next
// check or the request, and refused one byte past it with nothing sent.
TEST(InputCaps, EachSourceIsTakenUpToItsCapAndRefusedPastIt) {
  const std::string definition = padded(kJsonKeys + "}", 4 * kMiB);
  const std::string route_body = padded(R"({"a":"b"})", kMiB);
  const std::string memo = padded(std::string(10000, 'm'), 64 * kKiB, '\n');
  const std::string token = padded("tok-at-the-cap", 64 * kKiB, '\n');
  const std::string definition_sent = tomls_body({written_keys()});
  const std::string route_created = R"({"routeCode":"R1"})";
  const std::string memo_ok = R"({"code":"S1","memo":")" + std::string(10000, 'm') + "\"}";
  std::vector<Row> rows = {
      {.name = "a definition file at 4 MiB",
       .args = {"strategy", "register", kInput},
       .files = input(definition),
       .replies = {Reply::json(200, envelope(kImported))},
       .seen = {{"POST", kImports, definition_sent, kJson}},
       .out = kImported + "\n"},
      {.name = "a definition file past it",
       .args = {"strategy", "register", kInput},
       .files = input(definition + " "),
       .exit_code = 2,
       .err_line = args_line("读取策略文件 input 失败: 内容超过 4 MiB 上限")},
      {.name = "a definition on stdin at 4 MiB",
       .args = {"strategy", "register"},
       .stdin_text = definition,
       .replies = {Reply::json(200, envelope(kImported))},
       .seen = {{"POST", kImports, definition_sent, kJson}},
       .out = kImported + "\n"},
      {.name = "a definition on stdin past it",
       .args = {"strategy", "register"},
       .stdin_text = definition + " ",
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: 内容超过 4 MiB 上限")},
      {.name = "a route body at 1 MiB",
       .args = {"route", "create"},
       .stdin_text = route_body,
       .replies = {Reply::json(200, route_created)},
       .seen = {{"POST", "/open/v1/strategy/routes", R"({"a":"b"})", kJson}},
       .out = route_created + "\n"},
      {.name = "a route body past it",
       .args = {"route", "create"},
       .stdin_text = route_body + " ",
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: 内容超过 1 MiB 上限")},
      {.name = "a problem body at 1 MiB",
       .args = {"problem", "create"},
       .stdin_text = route_body,
       .replies = {Reply::json(200, envelope(R"({"code":"P9"})"))},
       .seen = {{"POST", "/open/v1/strategy/problems", R"({"a":"b"})", kJson}},
       .out = "{\"problemCode\":\"P9\"}\n"},
      {.name = "a problem body past it",
       .args = {"problem", "create"},
       .stdin_text = route_body + " ",
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: 内容超过 1 MiB 上限")},
      {.name = "a portfolio definition at 1 MiB is read whole and checked",
       .args = {"portfolio", "create"},
       .stdin_text = route_body,
       .exit_code = 2,
       .err_line = args_line("portfolio_code 必须是非空且无首尾空格的字符串")},
      {.name = "a portfolio definition past it",
       .args = {"portfolio", "create"},
       .stdin_text = route_body + " ",
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: 内容超过 1 MiB 上限")},
      {.name = "a memo of 10000 characters in 64 KiB",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = memo,
       .replies = {Reply::json(200, envelope(memo_ok))},
       .seen = {{"PATCH", "/open/v1/research/strategies/S1/memo", R"({"memo":")" + std::string(10000, 'm') + "\"}",
                 kJson}},
       .out = memo_ok + "\n"},
      {.name = "a memo past it",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = memo + "\n",
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: 内容超过 64 KiB 上限")},
      {.name = "a token in 64 KiB",
       .args = {"auth", "add", "y"},
       .stdin_text = token,
       .out = R"({"account":"y","active":false,"name":"y","writePolicy":"allow"})"
              "\n",
       .files_after = {{kCredentials, R"({"version":1,"active":"x","identities":{"x":{"account":"x","token":"T",)"
                                      R"("writePolicy":"allow"},"y":{"account":"y","token":"tok-at-the-cap",)"
                                      R"("writePolicy":"allow"}}})"}}},
      {.name = "a token past it",
       .args = {"auth", "add", "y"},
       .stdin_text = token + "\n",
       .exit_code = 2,
       .err_line = args_line("读取 stdin 失败: 内容超过 64 KiB 上限")},
  };
  run_rows(rows);
}

}  // namespace
