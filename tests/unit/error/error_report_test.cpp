/*
 * Checks how error_report turns each CliError into a report: kind, action, retryability, message,
 * status, code, retry delay and remediation, plus the exit codes and texts derived from a report.
 * API errors are decided by their code first and by HTTP status after, research errors by their
 * business code, and writes whose answer cannot tell the outcome get a check-before-sending-again
 * remediation. Most tests are tables run in a loop with each row traced by name or numbers, and
 * several call error_report twice to check that a second call gives an equal report.
 */
#include "error/error_report.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using brx::CliError;
using brx::ErrorAction;
using brx::ErrorHint;
using brx::ErrorKind;
using brx::ErrorReport;
using brx::error_report;
namespace err = brx::err;
using A = ErrorAction;

// Expected outcome of an API error by status and code; an empty code means none was carried.
struct ApiCase {
  std::uint16_t status;
  std::string code;
  ErrorAction action;
  bool retryable;
};

TEST(ErrorReportApi, CodeDecidesBeforeStatus) {
  // Without a code, 5xx and 429 retry later, 400/404/413/422 fix parameters, 401/403 fix auth, 402
  // gives up, 409 checks existing, and other statuses, 418 and 600 included, are Internal. A known
  // code overrides the status: 503 with QUOTA_EXCEEDED gives up and 400 with RATE_LIMITED retries,
  // while an unknown code such as X falls back to the status.
  const ApiCase cases[] = {
      {503, "", A::RetryLater, true},
      {500, "X", A::RetryLater, true},
      {599, "", A::RetryLater, true},
      {600, "", A::Internal, false},
      {499, "", A::Internal, false},
      {418, "", A::Internal, false},
      {200, "", A::Internal, false},
      {429, "", A::RetryLater, true},
      {400, "", A::FixParams, false},
      {404, "", A::FixParams, false},
      {413, "", A::FixParams, false},
      {422, "", A::FixParams, false},
      {401, "", A::FixAuth, false},
      {403, "", A::FixAuth, false},
      {402, "", A::GiveUp, false},
      {409, "", A::CheckExisting, false},
      {400, "RATE_LIMITED", A::RetryLater, true},
      {400, "rate_limited", A::FixParams, false},  // codes compare case-sensitively
      {503, "QUOTA_EXCEEDED", A::GiveUp, false},
      {429, "TOO_MANY_IPS", A::GiveUp, false},
      {500, "MISSING_API_KEY", A::FixAuth, false},
      {500, "INVALID_API_KEY", A::FixAuth, false},
      {429, "INSUFFICIENT_SCOPE", A::FixAuth, false},
      {404, "IP_NOT_ALLOWED", A::FixAuth, false},
      {402, "QUOTA_EXCEEDED", A::GiveUp, false},
      {402, "RATE_LIMITED", A::RetryLater, true},
  };
  for (const ApiCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " '" + c.code + "'");
    // The retry delay is left empty here, so the report must not supply one.
    const ErrorReport r = error_report(err::Api{c.status, c.code, "title", std::nullopt});
    EXPECT_EQ(r.kind, ErrorKind::Api);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.retryable, c.retryable);
    EXPECT_EQ(r.message, "title");
    EXPECT_EQ(r.status, c.status);
    // An empty code is reported as absent, not as an empty string.
    EXPECT_EQ(r.code, c.code.empty() ? std::nullopt : std::optional<std::string>(c.code));
    EXPECT_EQ(r.retryAfterMs, std::nullopt);
    // Payment trouble is told by the status alone, whatever the code and the action.
    EXPECT_EQ(r.remediation.has_value(), c.status == 402);
  }
}

TEST(ErrorReportApi, RetryAfterIsKeptAsCarried) {
  // Both 0 and a value past 32 bits are carried as given whatever action the status leads to; 0 is
  // not treated as absent.
  for (std::uint16_t status : {503, 400, 418}) {
    EXPECT_EQ(error_report(err::Api{status, "", "t", 0}).retryAfterMs, 0u);
    EXPECT_EQ(error_report(err::Api{status, "", "t", 123456789012}).retryAfterMs, 123456789012u);
  }
}

// A research error's expected action by business code and by whether the request was a read;
// code_text is the code as the report prints it.
struct ResearchCase {
  std::int64_t code;
  bool is_read;
  ErrorAction action;
  const char* code_text;
};

TEST(ErrorReportResearch, ActionFollowsBusinessCode) {
  // The rows group codes by their leading digits as integer division by 100 gives them, e.g. 40499
  // gives 404 and fixes params, 41301 gives 413 likewise. Within 409, 40909 retries while 40901
  // and 40906 to 40908 check existing; 422 retries only for reads; 500 and 599 retry; a quotient
  // with no mapping, negative, tiny or extreme is Internal.
  const ResearchCase cases[] = {
      {40909, false, A::RetryLater, "40909"},
      {40901, true, A::CheckExisting, "40901"},
      {40906, false, A::CheckExisting, "40906"},
      {40907, false, A::CheckExisting, "40907"},
      {40908, false, A::CheckExisting, "40908"},
      {42200, true, A::RetryLater, "42200"},
      {42200, false, A::FixParams, "42200"},
      {40000, false, A::FixParams, "40000"},
      {40499, true, A::FixParams, "40499"},
      {41301, false, A::FixParams, "41301"},
      {40100, false, A::FixAuth, "40100"},
      {40399, false, A::FixAuth, "40399"},
      {40200, false, A::GiveUp, "40200"},
      {42901, false, A::RetryLater, "42901"},
      {41000, true, A::Internal, "41000"},
      {50000, false, A::RetryLater, "50000"},
      {59999, false, A::RetryLater, "59999"},
      {60000, true, A::Internal, "60000"},
      {49999, true, A::Internal, "49999"},
      {-40100, true, A::Internal, "-40100"},  // c is -401
      {-7, true, A::Internal, "-7"},
      {400, true, A::Internal, "400"},  // c is 4
      {0, true, A::Internal, "0"},
      {std::numeric_limits<std::int64_t>::min(), true, A::Internal, "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), true, A::Internal, "9223372036854775807"},
  };
  for (const ResearchCase& c : cases) {
    SCOPED_TRACE(c.code_text + std::string(c.is_read ? " read" : " write"));
    // HTTP status 500 is held fixed, so differing actions across rows come from the business code.
    const ErrorReport r = error_report(err::Research{500, c.code, "msg", c.is_read, std::nullopt, ErrorHint::None});
    EXPECT_EQ(r.kind, ErrorKind::Api);
    EXPECT_EQ(r.action, c.action);
    // In these rows retryable is true exactly when the action is retry later.
    EXPECT_EQ(r.retryable, c.action == A::RetryLater);
    EXPECT_EQ(r.code, c.code_text);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.message, "msg");
    // None of these hint-free research errors carries a remediation.
    EXPECT_FALSE(r.remediation.has_value());
  }
}

TEST(ErrorReportResearch, KeepsTheAnswersStatusAndRetryAfter) {
  // The answer's own status is reported even when it is 200, and the retry delay is passed
  // through.
  const ErrorReport r = error_report(err::Research{200, 50001, "busy", true, 1500, ErrorHint::None});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.retryAfterMs, 1500u);
  // A carried delay does not make a check-existing write retryable.
  const ErrorReport w = error_report(err::Research{409, 40901, "dup", false, 1500, ErrorHint::None});
  EXPECT_EQ(w.retryAfterMs, 1500u);
  EXPECT_EQ(w.retryable, false);
}

// Expected remediation for a hint and code: how howTo starts, or absent for no remediation, and
// how why starts, or absent when there is no why.
struct HintCase {
  ErrorHint hint;
  std::int64_t code;
  std::optional<std::string> how_to_start;  // absent: no remediation
  std::optional<std::string> why_start;
};

TEST(ErrorReportResearch, RemediationByHintAndCode) {
  // Remediation appears only for a matching hint and code: the delete guardrail for 40906 and
  // 40907, gift claim for 40907 and 40908; with no hint, 40906 to 40908 yield none.
  const HintCase cases[] = {
      {ErrorHint::None, 40906, std::nullopt, std::nullopt},
      {ErrorHint::None, 40907, std::nullopt, std::nullopt},
      {ErrorHint::None, 40908, std::nullopt, std::nullopt},
      {ErrorHint::DeleteGuardrail, 40905, std::nullopt, std::nullopt},
      {ErrorHint::DeleteGuardrail, 40908, std::nullopt, std::nullopt},
      {ErrorHint::DeleteGuardrail, 40906, "这是可越过的软护栏", "后端看到目标目录最近有写入"},
      {ErrorHint::DeleteGuardrail, 40907, "这是可越过的软护栏", "这条路线名下还有因子"},
      {ErrorHint::GiftClaim, 40906, std::nullopt, std::nullopt},
      {ErrorHint::GiftClaim, 40909, std::nullopt, std::nullopt},
      {ErrorHint::GiftClaim, 40908, "同一个码的另一次领取正在进行中", std::nullopt},
      {ErrorHint::GiftClaim, 40907, "这个赠予码的领取名额已经被别人领完了", std::nullopt},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.hint)) + "/" + std::to_string(c.code));
    const ErrorReport r = error_report(err::Research{409, c.code, "m", false, std::nullopt, c.hint});
    ASSERT_EQ(r.remediation.has_value(), c.how_to_start.has_value());
    if (!r.remediation) continue;
    const auto& obj = *r.remediation;
    ASSERT_TRUE(obj.is_object());
    // rfind at position 0 checks that howTo starts with the expected text.
    EXPECT_EQ(obj.at("howTo").get<std::string>().rfind(*c.how_to_start, 0), 0u);
    // Guardrail advice has three notes and gift-claim advice two; only guardrail advice adds why,
    // making three keys instead of two.
    EXPECT_EQ(obj.at("notes").size(), c.hint == ErrorHint::DeleteGuardrail ? 3u : 2u);
    EXPECT_EQ(obj.size(), c.why_start ? 3u : 2u);
    if (c.why_start) {
      EXPECT_EQ(obj.at("why").get<std::string>().rfind(*c.why_start, 0), 0u);
    }
  }
}

// The remediation of a write whose answer left its outcome unknown.
brx::json::Value answered_unknown(const std::string& status, const std::string& verify) {
  // Expected remediation for an unknown write outcome: the HTTP status and the verify command are
  // placed into a fixed text, and verifyWith repeats the command.
  return {{"howTo", "平台对写请求回了 HTTP " + status + "，但这次写仍可能已被受理（可能已落库）。先跑 `" + verify +
                        "` 查证：确认没写进去才可重来一次；已写进去就往下走，别重复触发。"},
          {"verifyWith", verify}};
}

// verify is the command a write error carries for checking its outcome; the read rows carry none.
struct UnknownCase {
  const char* name;
  CliError error;
  ErrorAction action;
  bool retryable;
  std::optional<std::string> code;
  std::optional<std::uint64_t> retry_after_ms;
  std::optional<std::string> verify;  // absent: not the remediation of an unknown outcome
};

TEST(ErrorReportWrite, AnAnswerThatCannotTellIsCheckedBeforeSendingAgain) {
  const std::string v = "brx mine runs --status active";
  // Writes carrying a verify command and answered 429 or 5xx keep the action their code or status
  // gives but turn non-retryable and get the check-first remediation quoting the status; e.g.
  // research 503 with 40906 and the guardrail hint checks existing with this advice, not the
  // guardrail's. Reads, and a research write with no verify command, stay retryable without
  // remediation.
  const UnknownCase cases[] = {
      {"api 429", err::Api{429, "", "HTTP 429", std::nullopt, v}, A::RetryLater, false, std::nullopt, std::nullopt, v},
      {"api 500", err::Api{500, "", "HTTP 500", std::nullopt, v}, A::RetryLater, false, std::nullopt, std::nullopt, v},
      {"api 502", err::Api{502, "", "HTTP 502: <html>", std::nullopt, v}, A::RetryLater, false, std::nullopt,
       std::nullopt, v},
      {"api 503 keeps code and wait", err::Api{503, "BUSY", "忙", 2000, v}, A::RetryLater, false, "BUSY", 2000, v},
      {"api 504", err::Api{504, "", "HTTP 504", std::nullopt, v}, A::RetryLater, false, std::nullopt, std::nullopt, v},
      {"api 429 rate limited", err::Api{429, "RATE_LIMITED", "慢点", 1000, v}, A::RetryLater, false, "RATE_LIMITED",
       1000, v},
      {"api 429 whose code gives up", err::Api{429, "QUOTA_EXCEEDED", "q", std::nullopt, v}, A::GiveUp, false,
       "QUOTA_EXCEEDED", std::nullopt, v},
      {"api read 503", err::Api{503, "", "HTTP 503", std::nullopt}, A::RetryLater, true, std::nullopt, std::nullopt,
       std::nullopt},
      {"research 429", err::Research{429, 42901, "m", false, std::nullopt, ErrorHint::None, v}, A::RetryLater, false,
       "42901", std::nullopt, v},
      {"research 500", err::Research{500, 50000, "m", false, std::nullopt, ErrorHint::None, v}, A::RetryLater, false,
       "50000", std::nullopt, v},
      {"research 502", err::Research{502, 50201, "m", false, std::nullopt, ErrorHint::None, v}, A::RetryLater, false,
       "50201", std::nullopt, v},
      {"research 503", err::Research{503, 50301, "m", false, 3000, ErrorHint::None, v}, A::RetryLater, false, "50301",
       3000, v},
      {"research 504", err::Research{504, 50401, "m", false, std::nullopt, ErrorHint::None, v}, A::RetryLater, false,
       "50401", std::nullopt, v},
      // The guardrail's advice assumes a refusal, which a 503 cannot promise.
      {"research 503 of a hinted code", err::Research{503, 40906, "m", false, std::nullopt, ErrorHint::DeleteGuardrail, v},
       A::CheckExisting, false, "40906", std::nullopt, v},
      {"research read 503", err::Research{503, 50301, "m", true, std::nullopt, ErrorHint::None}, A::RetryLater, true,
       "50301", std::nullopt, std::nullopt},
      {"research write 200", err::Research{200, 50001, "m", false, std::nullopt, ErrorHint::None}, A::RetryLater, true,
       "50001", std::nullopt, std::nullopt},
  };
  for (const UnknownCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ErrorReport r = error_report(c.error);
    EXPECT_EQ(r.kind, ErrorKind::Api);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.retryable, c.retryable);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.retryAfterMs, c.retry_after_ms);
    // Every row carries a status, which the expected remediation text quotes.
    ASSERT_TRUE(r.status);
    if (c.verify) {
      EXPECT_EQ(r.remediation, answered_unknown(std::to_string(*r.status), *c.verify));
    } else {
      EXPECT_FALSE(r.remediation);
    }
    // A second call must give an equal report.
    EXPECT_EQ(error_report(c.error), r);
  }
}

// Expected report of a non-HTTP error; code and remediation record only presence, and exit is the
// process exit code.
struct VariantCase {
  const char* name;
  CliError error;
  ErrorKind kind;
  ErrorAction action;
  std::string message;
  std::optional<bool> retryable;
  bool code;
  bool remediation;
  int exit;
};

TEST(ErrorReport, EachVariant) {
  // None of these carry a status or retry delay; retryable is absent for argument,
  // missing-credential and internal errors. Exit codes follow the action: fix params 2, fix auth
  // 3, retry later 5, internal 6, check existing 7, not permitted 8.
  const VariantCase cases[] = {
      {"args", err::Args{"坏参数"}, ErrorKind::Args, A::FixParams, "坏参数", std::nullopt, false, false, 2},
      {"missing", err::MissingCredentials{}, ErrorKind::Config, A::FixAuth, "缺少 credentials", std::nullopt, false,
       true, 3},
      {"identity", err::IdentityRequired{{"a"}}, ErrorKind::Config, A::FixAuth, "存在可用身份，但尚未选择默认身份",
       false, true, true, 3},
      {"network", err::Network{"timeout"}, ErrorKind::Network, A::RetryLater, "timeout", true, false, false, 5},
      {"write", err::WriteNetwork{"reset", "brx gift list"}, ErrorKind::Network, A::CheckExisting, "reset", false,
       false, true, 7},
      {"readonly", err::ReadOnly{}, ErrorKind::Config, A::NotPermitted,
       "当前 brx 身份或本机策略处于只读模式，写/触发类操作一律拒绝；请求未发出", false, false, true, 8},
      {"internal", err::Internal{"boom"}, ErrorKind::Internal, A::Internal, "boom", std::nullopt, false, false, 6},
      {"upgrade", err::UpgradeFailed{"brew", "brew upgrade brx", "exit 1"}, ErrorKind::Subprocess, A::RetryLater,
       "exit 1", true, false, true, 5},
  };
  for (const VariantCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ErrorReport r = error_report(c.error);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.retryable, c.retryable);
    EXPECT_EQ(r.code.has_value(), c.code);
    EXPECT_EQ(r.remediation.has_value(), c.remediation);
    EXPECT_FALSE(r.status.has_value());
    EXPECT_FALSE(r.retryAfterMs.has_value());
    EXPECT_EQ(brx::exit_code(r), c.exit);
    EXPECT_EQ(error_report(c.error), r);  // no side effects: the same error gives the same report
  }
}

TEST(ErrorReport, ExitCodesFollowActionOrder) {
  // Action texts in enum order; the exit code is 2 plus the action's position, e.g. not_permitted
  // at position 6 gives 8.
  const char* texts[] = {"fix_params", "fix_auth", "give_up", "retry_later", "internal", "check_existing",
                         "not_permitted"};
  for (int i = 0; i < 7; ++i) {
    ErrorReport r;
    r.action = static_cast<ErrorAction>(i);
    EXPECT_EQ(brx::exit_code(r), 2 + i);
    EXPECT_EQ(brx::action_text(r.action), texts[i]);
  }
  // Kind texts in enum order.
  const char* kinds[] = {"args", "config", "api", "network", "internal", "subprocess"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(brx::kind_text(static_cast<ErrorKind>(i)), kinds[i]);
}

TEST(ErrorReportRemediation, IdentityRequiredListsNamesInOrder) {
  // Names are listed as given, a non-ASCII one included.
  const ErrorReport r = error_report(err::IdentityRequired{{"alpha", "beta", "测试"}});
  EXPECT_EQ(r.code, "IDENTITY_REQUIRED");
  const brx::json::Value expected = {
      {"howTo", "先运行 `brx auth use <identity>` 选择默认身份，再重试原命令"},
      {"identities", {"alpha", "beta", "测试"}},
      {"requiresUserChoice", true},
  };
  EXPECT_EQ(r.remediation, expected);
}

TEST(ErrorReportRemediation, TemplatesInsertFieldsUnchanged) {
  // Fields that look like placeholders must not be expanded again.
  const ErrorReport w = error_report(err::WriteNetwork{"reset", "brx x {} {code}"});
  // The verify command's braces appear verbatim in both howTo and verifyWith.
  const brx::json::Value r4 = {
      {"howTo",
       "写请求结果未知（可能已落库）。先跑 `brx x {} {code}` 查证：确认没写进去才可重来一次；已写进去就往下走，别重复触发。"},
      {"verifyWith", "brx x {} {code}"},
  };
  EXPECT_EQ(w.remediation, r4);

  // A tool name of {} is inserted once as text and not expanded further; the upgrade remediation
  // carries howTo only.
  const ErrorReport u = error_report(err::UpgradeFailed{"{}", "brew upgrade brx", "failed"});
  const brx::json::Value r9 = {
      {"howTo",
       "`brx update` 执行的 {} 命令没成功。重跑一次通常安全（这步没有幂等顾虑，不是业务写）；若持续失败，直接手动跑 "
       "`brew upgrade brx`看完整报错，或参考 README 重装。"},
  };
  EXPECT_EQ(u.remediation, r9);

  const ErrorReport b = error_report(err::UpgradeFailed{"scoop", "scoop update brx", "failed"});
  // Another tool name lands in the same place at the start of the text.
  EXPECT_EQ(b.remediation->at("howTo").get<std::string>().rfind("`brx update` 执行的 scoop 命令没成功。", 0), 0u);
}

TEST(ErrorReportRemediation, FixedTexts) {
  // Missing credentials and payment trouble are compared as whole fixed texts; for read-only only
  // the note count and the second note are checked.
  const brx::json::Value r1 = {
      {"howTo",
       "没 key 就去Borealix开放平台生成，然后用 `brx auth add <identity> --read-only|--allow-write` 从 stdin 保存，"
       "再运行 `brx auth use <identity>`"},
      {"notes", {"同一台机器可保存多个账户和不同权限的 Key", "勿多设备共享；每日 5 个 IP 上限"}},
  };
  EXPECT_EQ(error_report(err::MissingCredentials{}).remediation, r1);
  const brx::json::Value r3 = {
      {"howTo", "账户余额不足或扣费被拒：去Borealix开放平台充值后再重试触发"},
      {"notes", {"这不是配额超限（非 0 点重置）；充值即可恢复", "别自动重试触发——触发即扣费"}},
  };
  // A 402 with no code gets the payment remediation.
  EXPECT_EQ(error_report(err::Api{402, "", "pay", std::nullopt}).remediation, r3);
  const auto r8 = error_report(err::ReadOnly{}).remediation;
  ASSERT_TRUE(r8);
  EXPECT_EQ(r8->at("notes").size(), 3u);
  EXPECT_EQ(r8->at("notes").at(1), "重试没有意义，结果永远一样");
}

TEST(DisplayText, EachVariant) {
  // Display text is short and apart from the report message: API and research errors show only
  // their status or code, e.g. research code -40100 shows as research error -40100, and braces in
  // a message are kept as written.
  const std::pair<CliError, std::string> cases[] = {
      {err::Args{"名称非法"}, "名称非法"},
      {err::MissingCredentials{}, "缺少 credentials"},
      {err::IdentityRequired{{"a"}}, "未选择默认身份"},
      {err::Api{503, "X", "t", 5}, "api error 503"},
      {err::Research{200, -40100, "m", true, std::nullopt, ErrorHint::None}, "research error -40100"},
      {err::Network{"timed out {}"}, "network error: timed out {}"},
      {err::WriteNetwork{"reset", "brx gift list"}, "network error (write, outcome unknown): reset"},
      {err::ReadOnly{}, "read-only mode: write refused"},
      {err::Internal{"boom"}, "internal error: boom"},
      {err::UpgradeFailed{"pipx", "pipx upgrade brx", "exit 2"}, "upgrade via pipx failed: exit 2"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(brx::display_text(e), text);
}

}  // namespace
