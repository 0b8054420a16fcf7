// Hostile definitions and inputs through the built program against a fake
// platform: key paths and table counts the TOML library cannot take are refused
// before it reads them, with their line; a JSON definition's integers keep their
// kind or are refused by their key path; a TOML text too long to upload is refused
// by its size alone; every source read whole is taken up to its cap and refused
// one byte past it. Each run is checked against every request the platform saw.
#include "brx_process.hpp"
#include "support/fake_platform.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using brx::e2e::BrxEnv;
using brx::e2e::RunResult;
using brx::test::FakePlatform;
using brx::test::Reply;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

std::string args_line(const std::string& message) {
  return R"({"error":{"kind":"args","action":"fix_params","message":")" + message + "\"}}\n";
}

std::string ok_envelope(const std::string& data) { return R"({"code":0,"msg":"ok","data":)" + data + "}"; }

void store_token(const BrxEnv& env) {
  fs::create_directories(env.credentials_file().parent_path());
  std::ofstream(env.credentials_file())
      << R"({"version":1,"active":"x","identities":{"x":{"account":"x","token":"T","writePolicy":"allow"}}})";
  ::chmod(env.credentials_file().c_str(), 0600);
}

std::string repeat(const std::string& piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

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

struct Seen {
  std::string method;
  std::string target;
  std::string body;
};

struct Row {
  std::string name;
  std::vector<std::string> args;  // "@": the run's input file, named "input" in its folder
  std::string file{};             // its content
  std::string stdin_text{};
  std::vector<Reply> replies{};
  std::vector<Seen> seen{};  // every request, in order
  int exit_code = 0;
  std::string err{};  // the whole error line; checked when the run fails
  std::string out{};  // checked when set
};

RunResult run_row(const Row& row, BrxEnv& env) {
  SCOPED_TRACE(row.name);
  FakePlatform server;
  env.set("BRX_BASE_URL", server.base_url());
  store_token(env);
  for (const Reply& reply : row.replies) server.enqueue(reply);
  std::vector<std::string> args;
  for (const auto& a : row.args) args.push_back(a == "@" ? "input" : a);
  if (!row.file.empty()) std::ofstream(env.home() / "input", std::ios::binary | std::ios::trunc) << row.file;

  const RunResult r = env.run(args, row.stdin_text);
  EXPECT_EQ(r.exit_code, row.exit_code) << r.err.substr(0, 400);
  if (row.exit_code != 0) {
    EXPECT_EQ(r.err, row.err);
    EXPECT_EQ(r.out, "");
  } else {
    EXPECT_EQ(r.err, "");
  }
  if (!row.out.empty()) {
    EXPECT_EQ(r.out, row.out);
  }
  const auto requests = server.requests();
  EXPECT_EQ(requests.size(), row.seen.size());
  for (std::size_t i = 0; i < requests.size() && i < row.seen.size(); ++i) {
    EXPECT_EQ(requests[i].method, row.seen[i].method);
    EXPECT_EQ(requests[i].target, row.seen[i].target);
    EXPECT_EQ(requests[i].body, row.seen[i].body) << requests[i].body.substr(0, 400);
  }
  return r;
}

void run_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    BrxEnv env;
    run_row(row, env);
  }
}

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
       .args = {"strategy", "register", "@"},
       .file = kTomlKeys + "[" + parts(150000) + "]\n",
       .exit_code = 2,
       .err = refused("策略文件 input", "(line 8, column 257)")},
      {.name = "an array-of-tables header",
       .args = {"strategy", "register", "@"},
       .file = kTomlKeys + "[[" + parts(150000) + "]]\n",
       .exit_code = 2,
       .err = refused("策略文件 input", "(line 8, column 258)")},
      {.name = "a dotted key in an inline table",
       .args = {"strategy", "register", "@"},
       .file = kTomlKeys + "x = {" + parts(150000) + " = 1}\n",
       .exit_code = 2,
       .err = refused("策略文件 input", "(line 8, column 259)")},
      {.name = "a dotted key",
       .args = {"strategy", "register"},
       .stdin_text = kTomlKeys + parts(150000) + " = 1\n",
       .exit_code = 2,
       .err = refused("stdin", "(line 8, column 256)")},
      {.name = "dotted keys in nested inline tables",
       .args = {"strategy", "register"},
       .stdin_text = kTomlKeys + nested,
       .exit_code = 2,
       .err = refused("stdin", "(line 8, column 259)")},
      {.name = "dotted keys in arrays of inline tables",
       .args = {"strategy", "register"},
       .stdin_text = kTomlKeys + in_arrays,
       .exit_code = 2,
       .err = refused("stdin", "(line 8, column 260)")},
      {.name = "a header at the bound is sent as read",
       .args = {"strategy", "register", "@"},
       .file = at_bound,
       .replies = {Reply::json(200, ok_envelope(kImported))},
       .seen = {{"POST", kImports, tomls_body({at_bound})}},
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
       .err = args_line("stdin 既不是合法 JSON 也不是合法 TOML: Error while parsing key: more than 16384 tables named "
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
       .err = too_long},
      {.name = "a text that is no TOML",
       .args = {"strategy", "register"},
       .stdin_text = padded(kTomlKeys + "= = =\n", kMiB + 1, '\n'),
       .exit_code = 2,
       .err = too_long},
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
                    .err = refused("key \\\"w\\\": element 1: key \\\"k\\\": ", integer)});
  }
  const std::string edges = written_keys(
      "f = -0.0\ng = 1.8446744073709552e19\nmax = 9223372036854775807\nmin = -9223372036854775808\nz = 0\n");
  rows.push_back({.name = "integers at the edges, -0 and floats",
                  .args = {"strategy", "register"},
                  .stdin_text = definition(R"({"z":-0,"f":-0.0,"g":18446744073709551616.0,"max":9223372036854775807,)"
                                           R"("min":-9223372036854775808})"),
                  .replies = {Reply::json(200, ok_envelope(kImported))},
                  .seen = {{"POST", kImports, tomls_body({edges})}},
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
       .err = args_line("策略 TOML 不能超过 1 MiB（转换后 " + std::to_string(toml) + " 字节）")},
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
       .args = {"strategy", "register", "@"},
       .file = definition,
       .replies = {Reply::json(200, ok_envelope(kImported))},
       .seen = {{"POST", kImports, definition_sent}}},
      {.name = "a definition file past it",
       .args = {"strategy", "register", "@"},
       .file = definition + " ",
       .exit_code = 2,
       .err = args_line("读取策略文件 input 失败: 内容超过 4 MiB 上限")},
      {.name = "a definition on stdin at 4 MiB",
       .args = {"strategy", "register"},
       .stdin_text = definition,
       .replies = {Reply::json(200, ok_envelope(kImported))},
       .seen = {{"POST", kImports, definition_sent}}},
      {.name = "a definition on stdin past it",
       .args = {"strategy", "register"},
       .stdin_text = definition + " ",
       .exit_code = 2,
       .err = args_line("读取 stdin 失败: 内容超过 4 MiB 上限")},
      {.name = "a route body at 1 MiB",
       .args = {"route", "create"},
       .stdin_text = route_body,
       .replies = {Reply::json(200, route_created)},
       .seen = {{"POST", "/open/v1/strategy/routes", R"({"a":"b"})"}},
       .out = route_created + "\n"},
      {.name = "a route body past it",
       .args = {"route", "create"},
       .stdin_text = route_body + " ",
       .exit_code = 2,
       .err = args_line("读取 stdin 失败: 内容超过 1 MiB 上限")},
      {.name = "a problem body at 1 MiB",
       .args = {"problem", "create"},
       .stdin_text = route_body,
       .replies = {Reply::json(200, R"({"code":0,"msg":"","data":{"code":"P9"}})")},
       .seen = {{"POST", "/open/v1/strategy/problems", R"({"a":"b"})"}},
       .out = "{\"problemCode\":\"P9\"}\n"},
      {.name = "a problem body past it",
       .args = {"problem", "create"},
       .stdin_text = route_body + " ",
       .exit_code = 2,
       .err = args_line("读取 stdin 失败: 内容超过 1 MiB 上限")},
      {.name = "a portfolio definition at 1 MiB is read whole and checked",
       .args = {"portfolio", "create"},
       .stdin_text = route_body,
       .exit_code = 2,
       .err = args_line("portfolio_code 必须是非空且无首尾空格的字符串")},
      {.name = "a portfolio definition past it",
       .args = {"portfolio", "create"},
       .stdin_text = route_body + " ",
       .exit_code = 2,
       .err = args_line("读取 stdin 失败: 内容超过 1 MiB 上限")},
      {.name = "a memo of 10000 characters in 64 KiB",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = memo,
       .replies = {Reply::json(200, ok_envelope(memo_ok))},
       .seen = {{"PATCH", "/open/v1/research/strategies/S1/memo", R"({"memo":")" + std::string(10000, 'm') + "\"}"}}},
      {.name = "a memo past it",
       .args = {"strategy", "memo", "S1"},
       .stdin_text = memo + "\n",
       .exit_code = 2,
       .err = args_line("读取 stdin 失败: 内容超过 64 KiB 上限")},
      {.name = "a token in 64 KiB",
       .args = {"auth", "add", "y"},
       .stdin_text = token,
       .out = R"({"account":"y","active":false,"name":"y","writePolicy":"allow"})"
              "\n"},
      {.name = "a token past it",
       .args = {"auth", "add", "y"},
       .stdin_text = token + "\n",
       .exit_code = 2,
       .err = args_line("读取 stdin 失败: 内容超过 64 KiB 上限")},
  };
  for (const Row& row : rows) {
    BrxEnv env;
    run_row(row, env);
    if (row.name == "a token in 64 KiB") {
      std::ifstream in(env.credentials_file());
      const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(saved.find(R"("token":"tok-at-the-cap")"), std::string::npos) << saved;
    }
  }
}

}  // namespace
