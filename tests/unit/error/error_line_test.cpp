/*
 * Checks the one-line JSON rendering of errors: exact lines for several error kinds, the byte
 * order of remediation keys, that print_error writes the same line to standard error, and that
 * losing standard error still leaves the process exiting with the error's code.
 */
#include "error/error_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "error/panic.hpp"
#include "platform/stream.hpp"

namespace {

using brx::CliError;
using brx::ErrorHint;
namespace err = brx::err;

// Report then line: the reference text the print test compares standard error against.
std::string line_of(const CliError& e) { return brx::render_error_line(brx::error_report(e)); }

TEST(ErrorLine, ExactLines) {
  const std::pair<CliError, std::string> cases[] = {
      {err::Args{"第一行\n\"第二行\"\x01"},
       "{\"error\":{\"kind\":\"args\",\"action\":\"fix_params\",\"message\":\"第一行\\n\\\"第二行\\\"\\u0001\"}}\n"},
      {err::Api{503, "", "Service Unavailable", 2000},
       R"({"error":{"kind":"api","action":"retry_later","message":"Service Unavailable","status":503,)"
       R"("retryable":true,"retryAfterMs":2000}})"
       "\n"},
      {err::Api{404, "NOT_FOUND", "no such market", std::nullopt},
       R"({"error":{"kind":"api","action":"fix_params","message":"no such market","status":404,"code":"NOT_FOUND",)"
       R"("retryable":false}})"
       "\n"},
      {err::IdentityRequired{{"work", "个人"}},
       R"({"error":{"kind":"config","action":"fix_auth","message":"存在可用身份，但尚未选择默认身份",)"
       R"("code":"IDENTITY_REQUIRED","retryable":false,"remediation":{"howTo":"先运行 `brx auth use <identity>` )"
       R"(选择默认身份，再重试原命令","identities":["work","个人"],"requiresUserChoice":true}}})"
       "\n"},
      {err::Research{200, 40909, "busy", true, 800, ErrorHint::None},
       R"({"error":{"kind":"api","action":"retry_later","message":"busy","status":200,"code":"40909",)"
       R"("retryable":true,"retryAfterMs":800}})"
       "\n"},
      {err::WriteNetwork{"connection reset", "brx gift list"},
       R"({"error":{"kind":"network","action":"check_existing","message":"connection reset","retryable":false,)"
       R"("remediation":{"howTo":"写请求结果未知（可能已落库）。先跑 `brx gift list` 查证：确认没写进去才可重来一次；)"
       R"(已写进去就往下走，别重复触发。","verifyWith":"brx gift list"}}})"
       "\n"},
      {err::Internal{"panic at unknown"},
       R"({"error":{"kind":"internal","action":"internal","message":"panic at unknown"}})"
       "\n"},
  };
  for (const auto& [e, line] : cases) EXPECT_EQ(line_of(e), line);
}

// A research 409 with code 40906 and the delete-guardrail hint is a report that carries howTo,
// notes and why together.
TEST(ErrorLine, RemediationKeysInByteOrder) {
  const std::string line = line_of(err::Research{409, 40906, "recent writes", false, std::nullopt,
                                                 ErrorHint::DeleteGuardrail});
  const auto how = line.find("\"howTo\"");
  const auto notes = line.find("\"notes\"");
  const auto why = line.find("\"why\"");
  ASSERT_NE(why, std::string::npos);
  EXPECT_LT(how, notes);
  EXPECT_LT(notes, why);
  EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line, whatever the texts hold
}

TEST(ErrorLine, PrintErrorWritesTheRenderedLine) {
  const CliError e = err::UpgradeFailed{"brew", "brew upgrade brx", "exit 1"};
  // Standard error is captured so the printed text can be compared with line_of.
  testing::internal::CaptureStderr();
  brx::print_error(e);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line_of(e));
}

// A lost error line must not cost the agent the exit code.
TEST(ErrorLineDeathTest, ClosedStderrKeepsExitCode) {
  // Runs in a child process: with standard error closed, print_error must still return, and the
  // read-only error maps to exit code 8.
  EXPECT_EXIT(
      {
        ::close(STDERR_FILENO);
        const CliError e = err::ReadOnly{};
        brx::print_error(e);
        std::_Exit(brx::exit_code(brx::error_report(e)));
      },
      testing::ExitedWithCode(8), "");
}

// A broken pipe on stderr, made of each system's own pipe: posix/ and windows/error_line_test.cpp.

}  // namespace
