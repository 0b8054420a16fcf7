/*
 * Maps each CliError alternative to the ErrorReport an agent reads. error_report visits the
 * variant and picks kind and action, through api_decision for platform answers and research_action
 * for business codes. It then attaches remediation objects that remediation and fill build from
 * the constant Remedy texts. kind_text and action_text index fixed tables by enum position,
 * exit_code derives the process status from the action, and display_text gives a short English
 * text for embedding elsewhere.
 */
#include "error/error_report.hpp"

#include "util/overloaded.hpp"
#include "util/text.hpp"

#include <array>
#include <initializer_list>
#include <string>
#include <utility>

namespace brx {
namespace {

// Indexed by enum value, so each entry's position must match its enumerator in ErrorKind (six) and
// ErrorAction (seven).
constexpr std::array<std::string_view, 6> kKindTexts{"args", "config", "api", "network", "internal", "subprocess"};
constexpr std::array<std::string_view, 7> kActionTexts{"fix_params",    "fix_auth",      "give_up",      "retry_later",
                                                       "internal",      "check_existing", "not_permitted"};

// Replaces each "{}" of the template, in order, by the next field, unchanged. The
// texts hold other braces and the fields come from outside, so no formatting
// function ever sees either of them as a format string.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> fields) {
  // Example: fill("HTTP {} then `{}`", {"503", "brx x"}) gives "HTTP 503 then `brx x`". A surplus
  // "{}" stays literal once the fields run out, and surplus fields are dropped.
  std::string out;
  auto field = fields.begin();
  std::size_t from = 0;
  for (std::size_t at; field != fields.end() && (at = tmpl.find("{}", from)) != std::string_view::npos; ++field) {
    out.append(tmpl.substr(from, at - from)).append(*field);
    // The search continues in the template, never in out, so a field that itself contains "{}" is
    // never replaced.
    from = at + 2;
  }
  out.append(tmpl.substr(from));
  return out;
}

// One set of remediation texts: "howTo" (a template when the error carries fields) and up to three "notes".
struct Remedy {
  std::string_view how_to;
  // Unused slots stay empty views, which remediation leaves out of the notes array.
  std::array<std::string_view, 3> notes{};
};

constexpr Remedy kMissingCredentials{
    "没 key 就去Borealix开放平台生成，然后用 `brx auth add <identity> --read-only|--allow-write` 从 stdin 保存，再运行 "
    "`brx auth use <identity>`",
    {"同一台机器可保存多个账户和不同权限的 Key", "勿多设备共享；每日 5 个 IP 上限"}};

constexpr Remedy kIdentityRequired{"先运行 `brx auth use <identity>` 选择默认身份，再重试原命令"};

constexpr Remedy kPaymentRequired{
    "账户余额不足或扣费被拒：去Borealix开放平台充值后再重试触发",
    {"这不是配额超限（非 0 点重置）；充值即可恢复", "别自动重试触发——触发即扣费"}};

constexpr Remedy kWriteOutcomeUnknown{
    "写请求结果未知（可能已落库）。先跑 `{}` 查证：确认没写进去才可重来一次；已写进去就往下走，别重复触发。"};

// The platform did answer, but with a status that cannot tell whether it took the write.
constexpr Remedy kWriteAnsweredUnknown{
    "平台对写请求回了 HTTP {}，但这次写仍可能已被受理（可能已落库）。先跑 `{}` "
    "查证：确认没写进去才可重来一次；已写进去就往下走，别重复触发。"};

constexpr Remedy kResultNotWritten{
    "写请求已被平台接受，只是结果没能输出。先跑 `{}` 找到这次写入的结果，别重复触发。"};

constexpr Remedy kDeleteGuardrail{
    "这是可越过的软护栏，不是死角：先按下面查证，确认无误后带 `--force` 重发同一条命令",
    {"先查证再 force：用 `brx mining runs --route <code>` / `brx experiment list` 看那次执行是不是真的还在跑",
     "force 是不可逆物理删除，按技能约定要先问人——别自己决定加上它重试",
     "`factor-routes delete --dry-run` 可以先预告将删什么，它不绕过本护栏，但能让人看清代价"}};

constexpr Remedy kGiftClaimBusy{
    "同一个码的另一次领取正在进行中（并发抢名额）。退避几秒后重发同一条命令即可——领取是幂等的，本次没有落库、也没有占掉名额。",
    {"重发前可用 `brx gift preview <gift_code>` 看 already_claimed 是否已变成 true",
     "已领取成功的话再 claim 会原样回放上次结果，不会重复拷贝策略"}};

constexpr Remedy kGiftClaimExhausted{
    "这个赠予码的领取名额已经被别人领完了，重发没有意义。回去找赠予方，请他确认名额或另发一个新码。",
    {"没有任何开关可以越过名额；这不是可越过的软护栏，跟删除类命令的护栏不是一回事",
     "先跑 `brx gift preview <gift_code>` 看 remaining_claims 与 already_claimed，确认是名额用尽而不是自己其实已经领过（领过会原样回放，不是报错）"}};

constexpr Remedy kReadOnly{
    "当前 brx 身份或这台机器被人为设成只读，所有写/触发类操作都不会执行。停下来把情况交给你的人，由他决定要不要做这次写——不要尝试绕过：自行切换身份、换命令写法、改环境变量、绕开本工具直接访问平台，都属于绕过。",
    {"请求没有发出，平台侧没有任何变化，不需要查证", "重试没有意义，结果永远一样",
     "是否切换到可写身份或调整机器策略，只能由人明确决定，不该由 agent 代劳"}};

constexpr Remedy kUpgradeFailed{
    "`brx update` 执行的 {} 命令没成功。重跑一次通常安全（这步没有幂等顾虑，不是业务写）；若持续失败，直接手动跑 `{}`看完整报错，或参考 "
    "README 重装。"};

// Research errors get hints only for the codes a handler knows how to explain.
struct HintedRemedy {
  ErrorHint hint;
  std::int64_t code;
  const Remedy* remedy;
  std::string_view why;  // empty: no "why" member
};

// Code 40907 appears under two hints with different meanings, so a lookup must match both the hint
// and the code.
constexpr std::array<HintedRemedy, 4> kHintedRemedies{{
    {ErrorHint::DeleteGuardrail, 40906, &kDeleteGuardrail,
     "后端看到目标目录最近有写入，怀疑还有任务在跑（它只是猜——挖掘/探索不由后端触发，它查不到权威运行态）"},
    {ErrorHint::DeleteGuardrail, 40907, &kDeleteGuardrail,
     "这条路线名下还有因子。因子不会被级联删除，但删掉路线后它们会变成孤儿，路线名回落显示为 route_code"},
    {ErrorHint::GiftClaim, 40908, &kGiftClaimBusy, {}},
    {ErrorHint::GiftClaim, 40907, &kGiftClaimExhausted, {}},
}};

// Builds {"howTo":..., "notes":[...]}, leaving out "notes" when every slot is empty. For example,
// kIdentityRequired yields only "howTo".
json::Value remediation(const Remedy& r, std::initializer_list<std::string_view> fields = {}) {
  json::Value obj = json::Value::object();
  obj["howTo"] = fill(r.how_to, fields);
  json::Value notes = json::Value::array();
  for (std::string_view n : r.notes) {
    if (!n.empty()) notes.push_back(std::string(n));
  }
  if (!notes.empty()) obj["notes"] = std::move(notes);
  return obj;
}

std::optional<json::Value> research_remediation(const err::Research& e) {
  for (const HintedRemedy& h : kHintedRemedies) {
    // The first entry matching both hint and code wins. A Research error with no matching entry
    // gets no remediation at all.
    if (h.hint != e.hint || h.code != e.code) continue;
    json::Value obj = remediation(*h.remedy);
    if (!h.why.empty()) obj["why"] = std::string(h.why);
    return obj;
  }
  return std::nullopt;
}

struct Decision {
  ErrorAction action;
  bool retryable;
};

// Platform codes name the cause more precisely than the status, so they are looked at first.
Decision api_decision(std::uint16_t status, std::string_view code) {
  using enum ErrorAction;
  // Because codes are checked first, status 403 with QUOTA_EXCEEDED gives GiveUp rather than
  // FixAuth, and status 429 with INVALID_API_KEY gives FixAuth.
  if (code == "RATE_LIMITED") return {RetryLater, true};
  if (code == "QUOTA_EXCEEDED" || code == "TOO_MANY_IPS") return {GiveUp, false};
  for (std::string_view auth : {"MISSING_API_KEY", "INVALID_API_KEY", "INSUFFICIENT_SCOPE", "IP_NOT_ALLOWED"}) {
    if (code == auth) return {FixAuth, false};
  }
  switch (status) {
    case 400: case 404: case 413: case 422: return {FixParams, false};
    case 401: case 403: return {FixAuth, false};
    case 402: return {GiveUp, false};
    case 409: return {CheckExisting, false};
    case 429: return {RetryLater, true};
    default: break;
  }
  // Any other status, such as 418 or 302, falls to Internal and is not retryable.
  if (status >= 500 && status <= 599) return {RetryLater, true};
  return {Internal, false};
}

// Business codes are an HTTP status followed by two digits; only 40909 (a busy
// resource) is worth repeating among the 409s.
ErrorAction research_action(std::int64_t code, bool is_read) {
  using enum ErrorAction;
  // Checked before the switch, because 40909 / 100 is 409, which would otherwise give
  // CheckExisting.
  if (code == 40909) return RetryLater;
  switch (code / 100) {  // truncates toward zero, so negative codes never match
    case 400: case 404: case 413: return FixParams;
    case 401: case 403: return FixAuth;
    case 402: return GiveUp;
    case 409: return CheckExisting;
    // A 422-class code is worth retrying on a read but means bad parameters on a write.
    case 422: return is_read ? RetryLater : FixParams;
    case 429: return RetryLater;
    default: break;
  }
  // For example, 50301 gives RetryLater, while 12345 (class 123) gives Internal.
  return code >= 50000 && code <= 59999 ? RetryLater : Internal;
}

// A write answered 429 or 5xx: the action stays as its status and code give it, but
// sending it again is not safe until the check shows it did not land.
void outcome_unknown(ErrorReport& r, std::uint16_t status, const std::string& verify_with) {
  // Forced false even when the action is RetryLater, and any remediation set earlier is replaced.
  // "verifyWith" repeats the command as its own member so that it can be read without parsing the
  // text.
  r.retryable = false;
  r.remediation = remediation(kWriteAnsweredUnknown, {std::to_string(status), verify_with});
  (*r.remediation)["verifyWith"] = verify_with;
}

// Leaves status, code, retryable, retryAfterMs and remediation absent; each handler fills in only
// what applies.
ErrorReport make(ErrorKind kind, ErrorAction action, std::string message) {
  ErrorReport r;
  r.kind = kind;
  r.action = action;
  r.message = std::move(message);
  return r;
}

}  // namespace

std::string_view kind_text(ErrorKind kind) { return kKindTexts[static_cast<std::size_t>(kind)]; }
std::string_view action_text(ErrorAction action) { return kActionTexts[static_cast<std::size_t>(action)]; }

// For example, FixParams gives 2, RetryLater gives 5 and NotPermitted gives 8.
int exit_code(const ErrorReport& report) { return 2 + static_cast<int>(report.action); }

ErrorReport error_report(const CliError& e) {
  using K = ErrorKind;
  using A = ErrorAction;
  return std::visit(
      Overloaded{
          [](const err::Args& x) { return make(K::Args, A::FixParams, x.message); },
          [](const err::MissingCredentials& x) {
            // The message names the identity only when its token holds a control character; both
            // cases get the same remediation.
            ErrorReport r = make(K::Config, A::FixAuth,
                                 x.unsendable ? "身份 " + text::debug_quote(*x.unsendable) +
                                                    " 保存的 token 含有控制字符，放不进请求头，请求未发出；请从 stdin "
                                                    "重新保存这个身份的 token"
                                              : std::string("缺少 credentials"));
            r.remediation = remediation(kMissingCredentials);
            return r;
          },
          [](const err::IdentityRequired& x) {
            // The identity names go into the remediation, so the agent can put the choice to its
            // user instead of choosing.
            ErrorReport r = make(K::Config, A::FixAuth, "存在可用身份，但尚未选择默认身份");
            r.code = "IDENTITY_REQUIRED";
            r.retryable = false;
            r.remediation = remediation(kIdentityRequired);
            (*r.remediation)["identities"] = x.identities;
            (*r.remediation)["requiresUserChoice"] = true;
            return r;
          },
          [](const err::Api& x) {
            const Decision d = api_decision(x.status, x.code);
            // The platform's title becomes the message; an empty code is left out rather than
            // written as "".
            ErrorReport r = make(K::Api, d.action, x.title);
            r.status = x.status;
            if (!x.code.empty()) r.code = x.code;
            r.retryable = d.retryable;
            r.retryAfterMs = x.retry_after_ms;
            // Payment trouble shows in the status whatever code came with it.
            if (x.status == 402) r.remediation = remediation(kPaymentRequired);
            // When verify_with is set, outcome_unknown overwrites the payment remediation assigned
            // just above.
            if (x.verify_with) outcome_unknown(r, x.status, *x.verify_with);
            return r;
          },
          [](const err::Research& x) {
            // The code is always written as a decimal string, and retryable is true only for
            // RetryLater.
            ErrorReport r = make(K::Api, research_action(x.code, x.is_read), x.msg);
            r.status = x.http_status;
            r.code = std::to_string(x.code);
            r.retryable = r.action == A::RetryLater;
            r.retryAfterMs = x.retry_after_ms;
            // Not knowing whether the write landed outweighs what a hinted code would explain:
            // a guardrail's or a claim's advice assumes the platform refused, which this answer cannot say.
            if (x.verify_with) {
              outcome_unknown(r, x.http_status, *x.verify_with);
            } else {
              r.remediation = research_remediation(x);
            }
            return r;
          },
          [](const err::Network& x) {
            // Network is the failure that the write path reports as WriteNetwork, so only this one
            // is marked retryable.
            ErrorReport r = make(K::Network, A::RetryLater, x.message);
            r.retryable = true;
            return r;
          },
          [](const err::WriteNetwork& x) {
            // Not retryable: the request may have landed, so the verify command comes first.
            ErrorReport r = make(K::Network, A::CheckExisting, x.msg);
            r.retryable = false;
            r.remediation = remediation(kWriteOutcomeUnknown, {x.verify_with});
            (*r.remediation)["verifyWith"] = x.verify_with;
            return r;
          },
          [](const err::ReadOnly&) {
            // Nothing was sent, so neither a retry nor a check is offered.
            ErrorReport r = make(K::Config, A::NotPermitted,
                                 "当前 brx 身份或本机策略处于只读模式，写/触发类操作一律拒绝；请求未发出");
            r.retryable = false;
            r.remediation = remediation(kReadOnly);
            return r;
          },
          [](const err::Internal& x) { return make(K::Internal, A::Internal, x.message); },
          [](const err::UpgradeFailed& x) {
            // The channel and command fill the two "{}" of kUpgradeFailed in that order.
            ErrorReport r = make(K::Subprocess, A::RetryLater, x.message);
            r.retryable = true;
            r.remediation = remediation(kUpgradeFailed, {x.channel, x.command});
            return r;
          },
          [](const err::OutputFailed& x) {
            // A local change stands whatever became of its result; nothing is to be looked up.
            if (!x.done.empty()) {
              // A recorded local change takes precedence over verify_with, since nothing on the
              // platform needs checking.
              return make(K::Internal, A::Internal, x.done + "，但结果未能写到标准输出: " + x.reason);
            }
            // Nothing was written, so the failure is a plain internal error without remediation.
            if (x.verify_with.empty()) return make(K::Internal, A::Internal, "结果未能写到标准输出: " + x.reason);
            ErrorReport r =
                make(K::Internal, A::CheckExisting, "写请求已被平台接受，但结果未能写到标准输出: " + x.reason);
            r.retryable = false;
            // The verify command fills the template and is also exposed as "verifyWith".
            r.remediation = remediation(kResultNotWritten, {x.verify_with});
            (*r.remediation)["verifyWith"] = x.verify_with;
            return r;
          },
      },
      e.v);
}

// Short English texts without remediation; fill keeps braces inside the fields from being treated
// as placeholders.
std::string display_text(const CliError& e) {
  return std::visit(
      Overloaded{
          [](const err::Args& x) { return x.message; },
          [](const err::MissingCredentials&) { return std::string("缺少 credentials"); },
          [](const err::IdentityRequired&) { return std::string("未选择默认身份"); },
          [](const err::Api& x) { return fill("api error {}", {std::to_string(x.status)}); },
          [](const err::Research& x) { return fill("research error {}", {std::to_string(x.code)}); },
          [](const err::Network& x) { return fill("network error: {}", {x.message}); },
          [](const err::WriteNetwork& x) { return fill("network error (write, outcome unknown): {}", {x.msg}); },
          [](const err::ReadOnly&) { return std::string("read-only mode: write refused"); },
          [](const err::Internal& x) { return fill("internal error: {}", {x.message}); },
          [](const err::UpgradeFailed& x) { return fill("upgrade via {} failed: {}", {x.channel, x.message}); },
          [](const err::OutputFailed& x) { return fill("result not written to standard output: {}", {x.reason}); },
      },
      e.v);
}

}  // namespace brx
