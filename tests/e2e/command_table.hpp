#pragma once
// Tables of command runs through the built program against a fake platform: each
// row gives the command line and the scripted replies, then what must have been
// sent and what the program must have answered. Three row styles are in use: rows
// built step by step (`steps::Case` with the `CommandTable` fixture), plain rows
// (`rows::Case` with `run_case`) and rows checked in sequence on one home
// (`lines::Case` with the `LineTable` fixture).
#include "brx_process.hpp"
#include "support/fake_platform.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace brx::e2e {

using brx::test::FakePlatform;
using brx::test::Reply;

inline std::string ok_envelope(const std::string& data) { return R"({"code":0,"msg":"ok","data":)" + data + "}"; }
inline std::string envelope(const std::string& data) { return ok_envelope(data); }

inline std::string args_line(const std::string& message) {
  return R"({"error":{"kind":"args","action":"fix_params","message":")" + message + "\"}}\n";
}
inline std::string internal_line(const std::string& message) {
  return R"({"error":{"kind":"internal","action":"internal","message":")" + message + "\"}}\n";
}

// One allow identity "x" with the token, as `brx auth` would have saved it.
inline void store_token(const BrxEnv& env, const std::string& token = "T") {
  std::filesystem::create_directories(env.credentials_file().parent_path());
  std::ofstream(env.credentials_file())
      << R"({"version":1,"active":"x","identities":{"x":{"account":"x","token":")" + token +
             R"(","writePolicy":"allow"}}})";
  ::chmod(env.credentials_file().c_str(), 0600);
}

namespace steps {

struct Sent {
  std::string method;
  std::string target;
  std::string body;
  std::optional<std::string> content_type;
};

// One row of a table: the command line and the scripted replies, then what must
// have been sent and what the program must have answered.
struct Case {
  std::string name;
  std::vector<std::string> args;
  std::vector<Reply> replies{};
  std::vector<Sent> sent{};
  int exit_code = 0;
  std::string out{};                   // exact, also when empty
  std::string err{};                   // exact when set
  std::vector<std::string> err_has{};  // pieces the error line must hold
  bool read_only = false;

  Case(std::string n, std::vector<std::string> a) : name(std::move(n)), args(std::move(a)) {}
  Case&& reply(Reply r) && { replies.push_back(std::move(r)); return std::move(*this); }
  Case&& sends(std::string method, std::string target, std::string body = {},
               std::optional<std::string> content_type = std::nullopt) && {
    sent.push_back({std::move(method), std::move(target), std::move(body), std::move(content_type)});
    return std::move(*this);
  }
  Case&& prints(std::string text) && { out = std::move(text); return std::move(*this); }
  Case&& fails(int code, std::string line) && { exit_code = code; err = std::move(line); return std::move(*this); }
  Case&& fails_with(int code, std::vector<std::string> pieces) && {
    exit_code = code;
    err_has = std::move(pieces);
    return std::move(*this);
  }
  Case&& under_read_only() && { read_only = true; return std::move(*this); }
};

class CommandTable : public ::testing::Test {
 protected:
  FakePlatform server;

  void check(const Case& c) {
    SCOPED_TRACE(c.name);
    BrxEnv env;
    env.set("BRX_BASE_URL", server.base_url());
    if (c.read_only) env.set("BRX_READ_ONLY", "1");
    store_token(env);
    const std::size_t before = server.request_count();
    for (const auto& r : c.replies) server.enqueue(r);
    const RunResult r = env.run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (!c.err.empty() || c.exit_code == 0) {
      EXPECT_EQ(r.err, c.err);
    }
    for (const auto& piece : c.err_has) EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size() - before, c.sent.size());
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      const auto& got = seen[before + i];
      EXPECT_EQ(got.method, c.sent[i].method);
      EXPECT_EQ(got.target, c.sent[i].target);
      EXPECT_EQ(got.body, c.sent[i].body);
      EXPECT_EQ(got.header("Content-Type"), c.sent[i].content_type);
      EXPECT_EQ(got.header("Authorization"), "Bearer T");
    }
  }
};

}  // namespace steps

namespace rows {

struct Seen {
  std::string method{};
  std::string target{};
  std::string body{};
  std::optional<std::string> content_type{};  // absent: no such header
};

struct Case {
  std::string name{};
  std::vector<std::string> args{};
  std::vector<Reply> replies{};  // answered in order
  bool read_only = false;
  bool credentials = true;
  std::vector<Seen> seen{};
  int exit_code = 0;
  std::string out{};
  std::string err_line{};              // the whole error line, when the case knows it
  std::vector<std::string> err_has{};  // pieces the error line must hold
  std::vector<std::string> err_lacks{};
};

inline void run_case(const Case& c) {
  SCOPED_TRACE(c.name);
  FakePlatform server;
  BrxEnv env;
  env.set("BRX_BASE_URL", server.base_url());
  if (c.read_only) env.set("BRX_READ_ONLY", "1");
  if (c.credentials) store_token(env);
  for (const Reply& reply : c.replies) server.enqueue(reply);

  const RunResult r = env.run(c.args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(r.out, c.out);
  if (c.exit_code == 0) {
    EXPECT_EQ(r.err, "");
  }
  if (!c.err_line.empty()) {
    EXPECT_EQ(r.err, c.err_line);
  }
  for (const auto& piece : c.err_has) EXPECT_NE(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;
  for (const auto& piece : c.err_lacks) EXPECT_EQ(r.err.find(piece), std::string::npos) << piece << "\n" << r.err;

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), c.seen.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].method, c.seen[i].method);
    EXPECT_EQ(requests[i].target, c.seen[i].target);
    EXPECT_EQ(requests[i].body, c.seen[i].body);
    EXPECT_EQ(requests[i].header("Content-Type"), c.seen[i].content_type);
    EXPECT_EQ(requests[i].header("Authorization"), "Bearer T");
  }
}

}  // namespace rows

namespace lines {

struct Seen {
  std::string method;
  std::string target;
  std::string body;
};

// One run: command line, stdin and scripted replies, then exactly the requests
// expected and the answer.
struct Case {
  std::vector<std::string> args{};
  std::string stdin_text{};
  std::vector<Reply> replies{};  // answered in order
  std::vector<Seen> requests{};  // exactly these, in order
  int exit_code = 0;
  std::string out{};
  std::string err{};  // the whole line when it ends in "\n", otherwise a part of it
  bool read_only = false;
};

inline std::string label(const Case& c) {
  std::string out = c.read_only ? "[RO] " : "";
  for (const auto& a : c.args) out += "[" + a + "] ";
  return out + "<" + c.stdin_text + ">";
}

class LineTable : public ::testing::Test {
 protected:
  BrxEnv env;

  void SetUp() override { store_token(env); }

  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      FakePlatform server;
      for (const auto& r : c.replies) server.enqueue(r);
      env.set("BRX_BASE_URL", server.base_url());
      if (c.read_only) {
        env.set("BRX_READ_ONLY", "1");
      } else {
        env.unset("BRX_READ_ONLY");
      }
      const RunResult r = env.run(c.args, c.stdin_text);
      EXPECT_EQ(r.exit_code, c.exit_code) << label(c) << r.err;
      EXPECT_EQ(r.out, c.out) << label(c);
      if (c.err.ends_with("\n") || c.err.empty()) {
        EXPECT_EQ(r.err, c.err) << label(c);
      } else {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << label(c) << r.err;
      }
      const auto seen = server.requests();
      EXPECT_EQ(seen.size(), c.requests.size()) << label(c);
      for (std::size_t i = 0; i < seen.size() && i < c.requests.size(); ++i) {
        EXPECT_EQ(seen[i].method, c.requests[i].method) << label(c);
        EXPECT_EQ(seen[i].target, c.requests[i].target) << label(c);
        EXPECT_EQ(seen[i].body, c.requests[i].body) << label(c);
        EXPECT_EQ(seen[i].header("Authorization"), "Bearer T") << label(c);
        EXPECT_EQ(seen[i].header("Content-Type"),
                  c.requests[i].body.empty() ? std::nullopt : std::optional<std::string>("application/json"))
            << label(c);
      }
    }
  }
};

}  // namespace lines

}  // namespace brx::e2e
